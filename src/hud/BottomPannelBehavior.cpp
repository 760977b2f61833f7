#include "hud/BottomPannelBehavior.hpp"

#include "combat/knightBehavior.hpp"
#include "hud/hudMath.hpp"
#include "hud/hudWidgets.hpp"
#include "hud/numberText.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/store/store.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <string>

namespace vigil {

using hud::kAutoLong;
using hud::kAutoShort;
using hud::kSpeedLong;
using hud::kSpeedShort;
using hud::setShown;

namespace {

constexpr const char* kSpeedReadout = "KnightIngameUpgrade/main/bottom/DoubleSpeedActiveBtn/doubleSpeed_txt";
constexpr const char* kAutoReadout = "KnightIngameUpgrade/main/bottom/AutoAtkActiveBtn/autoAttack_txt";
// Figures of the coin price the video's 116-pixel offer line holds in decimal at 160 wide.
constexpr std::size_t kAdsOfferFigures = 8;

} // namespace

void BottomPannelBehavior::describe(ClassBuilder<BottomPannelBehavior>& c) {
    using B = BottomPannelBehavior;
    c.field("variables", &B::variables).field("arsenal", &B::arsenal);
    c.field("skill_ddamage", &B::skill_ddamage).field("skill_heal", &B::skill_heal);
    c.field("DoubleSpeedActiveBtn", &B::DoubleSpeedActiveBtn).field("AutoAttackActiveBtn", &B::AutoAttackActiveBtn);
    c.field("SkillDdamageBtn", &B::SkillDdamageBtn).field("SkillHealBtn", &B::SkillHealBtn);
    c.field("buff_speed", &B::buff_speed).field("buff_auto", &B::buff_auto);
    c.field("buff_speed_knightUp", &B::buff_speed_knightUp).field("buff_auto_knightUp", &B::buff_auto_knightUp);
    c.field("doubleSpeedWindow", &B::doubleSpeedWindow).field("autoAttackWindow", &B::autoAttackWindow);
    c.field("doubleSpeedNoAdsPattern", &B::doubleSpeedNoAdsPattern)
        .field("autoAttackNoAdsPattern", &B::autoAttackNoAdsPattern);
    c.field("doubleSpeedAdsPattern", &B::doubleSpeedAdsPattern).field("autoAttackAdsPattern", &B::autoAttackAdsPattern);
    c.field("doubleSpeedNoAdsCost_txt", &B::doubleSpeedNoAdsCost_txt);
    c.field("autoAttackNoAdsCost_txt", &B::autoAttackNoAdsCost_txt);
    c.field("doubleSpeedAdsCost_txt", &B::doubleSpeedAdsCost_txt)
        .field("autoAttackAdsCost_txt", &B::autoAttackAdsCost_txt);
    c.field("doubleSpeedNoAdsPurchaseBtn", &B::doubleSpeedNoAdsPurchaseBtn);
    c.field("autoAttackNoAdsPurchaseBtn", &B::autoAttackNoAdsPurchaseBtn);
    c.field("doubleSpeedAdsPurchaseBtn", &B::doubleSpeedAdsPurchaseBtn);
    c.field("autoAttackAdsPurchaseBtn", &B::autoAttackAdsPurchaseBtn);
    c.field("skillsWindow", &B::skillsWindow).field("finalFightWindow", &B::finalFightWindow);
    c.field("finalFightActiveBtn", &B::finalFightActiveBtn).field("finalFightDisabledBtn", &B::finalFightDisabledBtn);
    c.field("cancelBtn", &B::cancelBtn).field("adsAvailable", &B::adsAvailable);

    c.op("showBuffSpeedWindow", &B::showBuffSpeedWindow).op("showBuffAutoAttakWindow", &B::showBuffAutoAttakWindow);
    c.op("activateBuffSpeed", &B::activateBuffSpeed).op("activateBuffAuto", &B::activateBuffAuto);
    c.op("closeAllBuffWindows", &B::closeAllBuffWindows);
    c.op("showIngameSkillsWindow", &B::showIngameSkillsWindow).op("hideIngameSkillsWindow", &B::hideIngameSkillsWindow);
    c.op("showFinalFightDialogWindow", &B::showFinalFightDialogWindow).op("warpToDemon", &B::warpToDemon);
    c.op("speedTimerAfterReward", &B::speedTimerAfterReward).op("autoTimerAfterReward", &B::autoTimerAfterReward);
}

// Resolved through `variables` on each call, so callers have to expect null while the reference is
// unset or its object has no HeroVariables.
HeroVariables* BottomPannelBehavior::hero() { return variables ? variables->get<HeroVariables>() : nullptr; }

// Returns a reference into HeroVariables: an assignment in countdown changes the shared timer, not
// a copy.
std::int32_t& BottomPannelBehavior::timerOf(HeroVariables& hv, BuffKind kind) const {
    return kind == BuffKind::Speed ? hv.speedTimer : hv.autoTimer;
}

// --- steps ---------------------------------------------------------------------------------------

void BottomPannelBehavior::switchedOn() {
    // Switching the panel off ended its countdowns without letting them say so.
    speed_.live = false;
    // With live left true, the next start of a countdown would return at once and the buff's clock
    // would stand still.
    auto_.live = false;
}

void BottomPannelBehavior::start() {
    if (!variables) variables = find("HeroVariables");
    HeroVariables* hv = hero();
    if (!hv) return;
    // Buffs carry over scene loads and restarts with the time they had left.
    if (hv->speedTimer >= 1) startSequence(startBuffSpeedTimer());
    // A timer at 0 starts nothing. The two buffs are tested apart because both can be running.
    if (hv->autoTimer >= 1) startSequence(startBuffAutoTimer());
}

namespace {
// Figures the skill buttons' price labels hold beside "SP" at 160 wide with a gap between the
// two: "99999SP" fills its 28 pixels and runs into its neighbour's ("99999SP99999SP"), so five
// figures take the short form ("99.9KSP"); every price of a level up to 99 (9802) is plain.
constexpr std::size_t kSpPriceFigures = 4;

std::string spPriceText(std::int64_t price) { return fittedNumber(price, kSpPriceFigures) + "SP"; }
} // namespace

void BottomPannelBehavior::fixedUpdate() {
    HeroVariables* hv = hero();
    const auto revision = static_cast<std::int64_t>(balanceRevision(*this));
    if (!variables) {
        variables = find("HeroVariables");
        hv = hero();
    } else if (hv) {
        setShown(SkillHealBtn, hv->skillHealActive);
        setShown(SkillDdamageBtn, hv->skillDoubleDamageActive);
        // Only this panel writes the skills' prices: priced and written again when a level, the
        // balance or a label changed.
        if (shownPrices_.changed({hv->skillDoubleDamageLvl, hv->skillHealLvl, revision, hud::identity(skill_ddamage),
                                  hud::identity(skill_heal)})) {
            const Balance& rules = balanceOf(*this);
            setText(skill_ddamage, spPriceText(rules.doubleDamageSp(hv->skillDoubleDamageLvl)));
            setText(skill_heal, spPriceText(rules.healAmount(hv->skillHealLvl)));
        }
        if (hv->swordLvl != comparison) {
            comparison = hv->swordLvl;
            if (arsenal)
                if (auto* pictures = arsenal->get<RandomSprite>()) pictures->changeSprite(comparison);
        }
        setShown(DoubleSpeedActiveBtn, hv->speedMultiplier);
        setShown(AutoAttackActiveBtn, hv->autoAttack);
    }
    if (!hv) return;
    if (buffPriced_.changed({hv->strLvl, revision})) buffPrice_ = balanceOf(*this).buffPriceUncapped(hv->strLvl);
    const bool canPay = hud::affordable(hv->current_coins, buffPrice_);
    setShown(adsAvailable ? doubleSpeedAdsPurchaseBtn : doubleSpeedNoAdsPurchaseBtn, canPay);
    setShown(adsAvailable ? autoAttackAdsPurchaseBtn : autoAttackNoAdsPurchaseBtn, canPay);
}

// --- buff windows --------------------------------------------------------------------------------

void BottomPannelBehavior::showBuffWindow(const Ref& window, const Ref& costText, const Ref& adsCostText,
                                          const Ref& adsPattern, const Ref& noAdsPattern, const Ref& adsButton,
                                          const Ref& noAdsButton) {
    setShown(cancelBtn, true);
    setShown(window, true);
    HeroVariables* hv = hero();
    const std::int32_t price = balanceOf(*this).buffPrice(hv ? hv->strLvl : 0);
    setText(costText, "COST: $" + std::to_string(price));
    // Both ways to buy show what they cost: the video's offer line names the coin price too.
    setText(adsCostText, "$" + fittedNumber(price, kAdsOfferFigures) + " OR FREE WITH A VIDEO");
    setShown(adsPattern, false);
    setShown(noAdsPattern, false);
    setShown(adsAvailable ? adsPattern : noAdsPattern, true);
    setShown(adsAvailable ? adsButton : noAdsButton, hv && hud::affordable(hv->current_coins, price));
    clock().setTimeScale(0);
}

void BottomPannelBehavior::showBuffSpeedWindow() {
    showBuffWindow(doubleSpeedWindow, doubleSpeedNoAdsCost_txt, doubleSpeedAdsCost_txt, doubleSpeedAdsPattern,
                   doubleSpeedNoAdsPattern, doubleSpeedAdsPurchaseBtn, doubleSpeedNoAdsPurchaseBtn);
}

void BottomPannelBehavior::showBuffAutoAttakWindow() {
    showBuffWindow(autoAttackWindow, autoAttackNoAdsCost_txt, autoAttackAdsCost_txt, autoAttackAdsPattern,
                   autoAttackNoAdsPattern, autoAttackAdsPurchaseBtn, autoAttackNoAdsPurchaseBtn);
}

void BottomPannelBehavior::activateBuffSpeed() {
    HeroVariables* hv = hero();
    if (!hv || hv->speedMultiplier) return;
    hv->buySpeedBuffTime(balanceOf(*this).buffPrice(hv->strLvl));
    // Even a refused purchase closes the window and runs a countdown, which finds 0 and ends.
    closeAllBuffWindows();
    startSequence(startBuffSpeedTimer());
    hv->playButtonSfx();
}

void BottomPannelBehavior::activateBuffAuto() {
    HeroVariables* hv = hero();
    if (!hv || hv->autoAttack) return;
    hv->buyAutoBuffTime(balanceOf(*this).buffPrice(hv->strLvl));
    closeAllBuffWindows();
    startSequence(startBuffAutoTimer());
    hv->playButtonSfx();
}

// Starts the countdown but grants no time: the rewarded seconds have to be in speedTimer already.
// With a timer of 0 the run shows 0, waits a second and ends.
void BottomPannelBehavior::speedTimerAfterReward() {
    HeroVariables* hv = hero();
    if (hv && !hv->speedMultiplier) startSequence(startBuffSpeedTimer());
}

void BottomPannelBehavior::autoTimerAfterReward() {
    HeroVariables* hv = hero();
    if (hv && !hv->autoAttack) startSequence(startBuffAutoTimer());
}

void BottomPannelBehavior::closeAllBuffWindows() {
    setShown(doubleSpeedWindow, false);
    setShown(autoAttackWindow, false);
    setShown(cancelBtn, false);
    setShown(skillsWindow, false);
    setShown(finalFightWindow, false);
    // Happens even if no window was open. A caller that wants time held has to set 0 after this
    // call, as showFinalFightDialogWindow does.
    clock().setTimeScale(1);
}

// --- skills and final-fight windows --------------------------------------------------------------

void BottomPannelBehavior::showIngameSkillsWindow() {
    setShown(skillsWindow, true);
    // Searches by name instead of using hero(), so the readouts do not depend on `variables` being
    // set.
    SceneObject* found = find("HeroVariables");
    if (auto* hv = found ? found->get<HeroVariables>() : nullptr) {
        setText(find(kSpeedReadout), hud::buffClock(kSpeedLong, hv->speedTimer));
        setText(find(kAutoReadout), hud::buffClock(kAutoLong, hv->autoTimer));
    }
    clock().setTimeScale(0);
}

void BottomPannelBehavior::hideIngameSkillsWindow() {
    setShown(skillsWindow, false);
    clock().setTimeScale(1);
}

void BottomPannelBehavior::showFinalFightDialogWindow() {
    SceneObject* found = find("HeroVariables");
    auto* hv = found ? found->get<HeroVariables>() : nullptr;
    // The stage equal to kFinalFightStage already counts as open. Without hero variables the
    // answer is false, and the dialog comes up with its disabled button.
    const bool open = hv && hv->currentLvl >= kFinalFightStage;
    // Has to come first: it also hides cancelBtn and finalFightWindow, which are shown next.
    closeAllBuffWindows();
    setShown(cancelBtn, true);
    setShown(finalFightWindow, true);
    setShown(finalFightDisabledBtn, !open);
    setShown(finalFightActiveBtn, open);
    clock().setTimeScale(0);
}

void BottomPannelBehavior::warpToDemon() {
    if (!claimSceneExit()) return;
    clock().setTimeScale(1);
    if (SceneObject* knight = find("Hero"))
        if (auto* k = knight->get<knightBehavior>()) k->restoreSp();
    loadScene("scene_final_fight");
}

// --- countdowns ----------------------------------------------------------------------------------

Task BottomPannelBehavior::startBuffSpeedTimer() { return countdown(speed_, false); }

// Passing false marks a fresh start, which gives way to a countdown already live; only countdown
// itself passes true.
Task BottomPannelBehavior::startBuffAutoTimer() { return countdown(auto_, false); }

namespace {
// The clocks are rewritten every second of a buff; written in place, the long ones (past the
// small-string size) keep their storage.
void writeClockInto(const Ref& holder, std::string_view prefix, std::int32_t seconds) {
    if (auto* label = holder ? holder->get<TextLabel>() : nullptr) hud::writeBuffClock(label->text, prefix, seconds);
}
} // namespace

// Each buff's time is written to two labels, one with the short prefix and one with the long. A
// missing label is skipped without holding back the other.
void BottomPannelBehavior::writeClock(BuffKind kind, std::int32_t seconds) {
    if (kind == BuffKind::Speed) {
        writeClockInto(buff_speed, kSpeedShort, seconds);
        writeClockInto(buff_speed_knightUp, kSpeedLong, seconds);
    } else {
        writeClockInto(buff_auto, kAutoShort, seconds);
        writeClockInto(buff_auto_knightUp, kAutoLong, seconds);
    }
}

// One run is one second of the buff. A purchase or a reward may reset the timer to a fresh 299
// while a run waits (even in the last second, after 00:00, when the buff flag is already clear).
// Writing back this run's own decremented copy would throw that away, and a second countdown
// beside this one would take two seconds off every second. So a buff has one countdown at most,
// and after its wait a run reads the timer again: if someone else wrote it meanwhile, their
// value stands untouched and the next run counts on from it.
Task BottomPannelBehavior::countdown(Countdown& c, bool handedOver) {
    // A handed-over run finds live already true, set by the run before it, and must not be turned
    // away by that flag. Keeping it true across the handover also shuts out a fresh start in
    // between.
    if (!handedOver) {
        if (c.live) co_return;
        c.live = true;
    }
    const BuffKind kind = c.kind;
    HeroVariables* hv = hero();
    if (!hv) {
        c.live = false;
        co_return;
    }
    // Shown now and compared after the wait, this value tells whether someone else wrote the timer
    // in the meantime.
    const std::int32_t seen = timerOf(*hv, kind);
    writeClock(kind, seen);

    co_await wait(1.0);

    // Fetched again because the hero's object may have gone during the wait; no pointer or
    // reference from before it is used afterwards.
    hv = hero();
    if (!hv) {
        c.live = false;
        co_return;
    }
    std::int32_t& timer = timerOf(*hv, kind);
    if (timer == seen) {
        // A timer of 2 shows 2, 1 and 0 for one wait each. The run that saw 0 gets -1 here, stores
        // 0 and ends, so the countdown takes one wait more than the timer's number. The
        // subtraction is done in 64 bits so that even the lowest 32-bit value cannot overflow.
        const std::int64_t left = std::int64_t{seen} - 1;
        if (left < 0) {
            timer = 0;
            store().setInt(kind == BuffKind::Speed ? progressKey::speedTimer : progressKey::autoTimer, 0);
            c.live = false;
            co_return;
        }
        timer = static_cast<std::int32_t>(left);
        // Memory and save are lowered together, so the stored timer follows the running one second
        // by second.
        store().setInt(kind == BuffKind::Speed ? progressKey::speedTimer : progressKey::autoTimer, timer);
    }
    // The next second is a new sequence on the same Countdown; it is also started when the timer
    // was rewritten during the wait, and then shows the new value.
    startSequence(countdown(c, true));
}

} // namespace vigil
