#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// The save at a glance beside the title's CONTINUE: the stage it stands at and its coins, read
/// from the store each frame (a restored save shows at once) and never written. Shown only for a
/// save that CONTINUE would carry on and that holds progress: a first run or a fresh new game
/// has nothing to sum up.
class SaveSummary : public Behavior {
public:
    static void describe(ClassBuilder<SaveSummary>& c);

    Ref panel;     // what shows or hides with the summary
    Ref stage_txt; // "STAGE 7"
    Ref coins_txt; // "$1234"

    void update() override;
};

} // namespace vigil
