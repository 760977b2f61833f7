#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// Shows a dialog box a moment after its scene starts.
class dialogDelayer : public Behavior {
public:
    static void describe(ClassBuilder<dialogDelayer>& c);

    static constexpr double kDelay = 1.5;

    Ref dialog;
    Ref textbox;
    Ref button;

    void start() override;

    Task showDialog();
};

} // namespace vigil
