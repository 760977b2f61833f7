#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

/// On "RewardObject" in the final fight: the lose screen after the knight's death there, and
/// the rebirth, which restarts the stage cycle at "scene_3" with every upgrade kept, at the
/// balance's enemy level and for its reward.
class rewardScreen : public Behavior {
public:
    static void describe(ClassBuilder<rewardScreen>& c);

    static constexpr double kLoseScreenDelay = 1.0;
    static constexpr const char* kRebirthStage = "scene_3";
    static constexpr const char* kAfterRebirthScene = "scene_after_cutscene";

    Ref loseScreen;
    Ref dummyBtn;

    void showRewardScreenAfterDelay();
    void wipeLevelsAndRestartGame();

private:
    Task showRewardScreen();
};

} // namespace vigil
