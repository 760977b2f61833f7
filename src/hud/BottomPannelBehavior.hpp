#pragma once

#include "hud/lastShown.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

class HeroVariables;

/// The row of controls under the fight: sells and counts down the two timed buffs, shows the
/// skill buttons with their SP prices, and opens the skills and final-fight windows. Every window
/// pauses the game while it is open.
class BottomPannelBehavior : public Behavior {
public:
    static void describe(ClassBuilder<BottomPannelBehavior>& c);

    Ref variables; // "HeroVariables", looked up while not set
    Ref arsenal;   // the weapon picture, carrying RandomSprite
    Ref skill_ddamage, skill_heal;
    Ref DoubleSpeedActiveBtn, AutoAttackActiveBtn;
    Ref SkillDdamageBtn, SkillHealBtn;
    Ref buff_speed, buff_auto;
    Ref buff_speed_knightUp, buff_auto_knightUp;
    Ref doubleSpeedWindow, autoAttackWindow;
    Ref doubleSpeedNoAdsPattern, autoAttackNoAdsPattern;
    Ref doubleSpeedAdsPattern, autoAttackAdsPattern;
    Ref doubleSpeedNoAdsCost_txt, autoAttackNoAdsCost_txt;
    /// The video layout's offer line, which names the coin price beside the free video.
    Ref doubleSpeedAdsCost_txt, autoAttackAdsCost_txt;
    Ref doubleSpeedNoAdsPurchaseBtn, autoAttackNoAdsPurchaseBtn;
    Ref doubleSpeedAdsPurchaseBtn, autoAttackAdsPurchaseBtn;
    Ref skillsWindow;
    Ref finalFightWindow;
    Ref finalFightActiveBtn, finalFightDisabledBtn;
    Ref cancelBtn;
    bool adsAvailable = false; // written every frame by the rewarded-video behaviour

private:
    std::int32_t comparison = 0; // the sword level last shown on arsenal

public:
    static constexpr std::int32_t kFinalFightStage = 20;

    void switchedOn() override;
    void start() override;
    void fixedUpdate() override;

    void showBuffSpeedWindow();
    void showBuffAutoAttakWindow();
    void activateBuffSpeed();
    void activateBuffAuto();
    void closeAllBuffWindows();
    void showIngameSkillsWindow();
    void hideIngameSkillsWindow();
    void showFinalFightDialogWindow();
    void warpToDemon();
    void speedTimerAfterReward();
    void autoTimerAfterReward();

    /// The countdowns: one run shows the time left and takes a second off it. At most one
    /// countdown per buff is live; starting another while one runs ends at once, and the live
    /// one takes up whatever the timer was reset to.
    Task startBuffSpeedTimer();
    Task startBuffAutoTimer();

    bool speedCountdownLive() const { return speed_.live; }
    bool autoCountdownLive() const { return auto_.live; }

private:
    enum class BuffKind { Speed, Auto };
    struct Countdown {
        BuffKind kind;
        bool live = false;
    };

    HeroVariables* hero();
    std::int32_t& timerOf(HeroVariables& hv, BuffKind kind) const;
    Task countdown(Countdown& c, bool handedOver);
    void writeClock(BuffKind kind, std::int32_t seconds);
    void showBuffWindow(const Ref& window, const Ref& costText, const Ref& adsCostText, const Ref& adsPattern,
                        const Ref& noAdsPattern, const Ref& adsButton, const Ref& noAdsButton);

    Countdown speed_{BuffKind::Speed};
    Countdown auto_{BuffKind::Auto};
    hud::LastShown<5> shownPrices_; // what the skills' price labels were written from
    hud::LastShown<2> buffPriced_;  // what buffPrice_ was worked out from
    std::int64_t buffPrice_ = 0;
};

} // namespace vigil
