#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

class HeroVariables;

/// The rewarded video of the bottom panel: tells the panel each frame whether a video can be
/// shown, and on a video watched to the end starts the chosen buff for free. The game and the
/// music are paused while the video shows.
class rewardAds : public Behavior {
public:
    static void describe(ClassBuilder<rewardAds>& c);

    static constexpr const char* kPlacement = "rewardedVideo";

    Ref variables; // "HeroVariables", looked up while not set

private:
    bool fistBuff = false; // the video is for 2x speed (else auto attack)

public:
    void update() override;

    void buffSpeedRewarded();
    void buffAttackRewarded();
    void ShowRewardedAd();
    /// How the showing ended: 0 failed, 1 skipped, 2 finished; any other value is ignored.
    void HandleAdResult(std::int32_t result);

private:
    HeroVariables* hero();
};

/// A rewarded video shown for its own sake (supporting the game): it pauses the game while it
/// shows and grants nothing.
class standaloneRewardAds : public Behavior {
public:
    static void describe(ClassBuilder<standaloneRewardAds>& c);

    void ShowRewardedAd();
    void HandleAdResult(std::int32_t result);
};

} // namespace vigil
