#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// The hint on "Tutorial", hidden once by the knight's first strike in the first stage.
class TutorialScreen : public Behavior {
public:
    static void describe(ClassBuilder<TutorialScreen>& c);

    Ref message;

    void hideMessage();

private:
    bool shown = true;
};

} // namespace vigil
