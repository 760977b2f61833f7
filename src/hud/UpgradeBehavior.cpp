#include "hud/UpgradeBehavior.hpp"

#include "hud/hudMath.hpp"
#include "hud/hudWidgets.hpp"
#include "hud/numberText.hpp"
#include "platform/core/describe.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"

#include <array>
#include <string>

namespace vigil {

using hud::affordable;
using hud::setShown;

namespace {

std::string costLine(std::int32_t price) { return "COST: " + std::to_string(price); }

// At its cap an item has nothing left to sell: its price line says so instead of naming the price
// of a level it cannot have.
constexpr const char* kMaxLine = "MAX";

// Figures the level lines hold at 160 wide after their prefixes: an attribute's "STR LVL " leaves
// room for three in its 44-pixel box, a skill's or the sword's "LVL " for four in 30. Levels stop
// at their caps (99 and 9 unless the scene says otherwise), so only a broken cap reaches past them.
constexpr std::size_t kAttributeLevelFigures = 3;
constexpr std::size_t kLevelFigures = 4;

/// The buy button shows only for an affordable item below its cap; the greyed twin is the scene
/// data's to show, and is only ever taken away, once the item is capped.
void applyButtonRule(bool canPay, bool capped, const Ref& button, const Ref& disabled) {
    setShown(button, canPay && !capped);
    if (capped) setShown(disabled, false);
}

} // namespace

void UpgradeBehavior::describe(ClassBuilder<UpgradeBehavior>& c) {
    using U = UpgradeBehavior;
    c.field("variables", &U::variables);
    c.field("strLvl", &U::strLvl).field("agiLvl", &U::agiLvl).field("hpLvl", &U::hpLvl).field("spLvl", &U::spLvl);
    c.field("strCost", &U::strCost)
        .field("agiCost", &U::agiCost)
        .field("hpCost", &U::hpCost)
        .field("spCost", &U::spCost);
    c.field("strButton", &U::strButton).field("agiButton", &U::agiButton);
    c.field("hpButton", &U::hpButton).field("spButton", &U::spButton);
    c.field("strDisableButton", &U::strDisableButton).field("agiDisableButton", &U::agiDisableButton);
    c.field("hpDisableButton", &U::hpDisableButton).field("spDisableButton", &U::spDisableButton);
    c.field("strMeter", &U::strMeter).field("agiMeter", &U::agiMeter);
    c.field("hpMeter", &U::hpMeter).field("spMeter", &U::spMeter);
    c.field("healLvl", &U::healLvl).field("healEffect", &U::healEffect).field("healCost", &U::healCost);
    c.field("healButton", &U::healButton).field("healDisableButton", &U::healDisableButton);
    c.field("ddamageLvl", &U::ddamageLvl)
        .field("ddamageEffect", &U::ddamageEffect)
        .field("ddamageCost", &U::ddamageCost);
    c.field("ddamageButton", &U::ddamageButton).field("ddamageDisableButton", &U::ddamageDisableButton);
    c.field("swordLvl", &U::swordLvl)
        .field("swordCost", &U::swordCost)
        .field("swordCostDisabled", &U::swordCostDisabled);
    c.field("swordImg", &U::swordImg);
    c.field("swordButton", &U::swordButton).field("swordDisableButton", &U::swordDisableButton);
    c.field("DoubleSpeedActiveBtn", &U::DoubleSpeedActiveBtn).field("AutoAttackActiveBtn", &U::AutoAttackActiveBtn);
    c.field("doubleSpeed_txt", &U::doubleSpeed_txt).field("autoAttack_txt", &U::autoAttack_txt);

    c.op("increaseStr", &U::increaseStr).op("increaseAgi", &U::increaseAgi);
    c.op("increaseHp", &U::increaseHp).op("increaseSp", &U::increaseSp);
    c.op("increaseHeal", &U::increaseHeal).op("increaseDdamage", &U::increaseDdamage);
    c.op("increaseSword", &U::increaseSword);
}

// Returns null when the object is not found or carries no HeroVariables, so callers must test the
// result before use.
HeroVariables* UpgradeBehavior::hero() {
    // A tap can come before the first frame step has found the hero state.
    if (!variables) variables = find("HeroVariables");
    return variables ? variables->get<HeroVariables>() : nullptr;
}

// --- each frame ----------------------------------------------------------------------------------

void UpgradeBehavior::update() {
    if (!variables) {
        variables = find("HeroVariables");
        return; // the texts follow on the next frame
    }
    HeroVariables* hv = hero();
    if (!hv) return;
    const std::int32_t coins = hv->current_coins;
    // Every row is worked out from these alone: its texts and meters are written again only
    // when one of them changed, the buttons (which other screens may switch) every frame.
    const std::array<std::int32_t, 17> inputs{coins,
                                              hv->strLvl,
                                              hv->strMax,
                                              hv->agiLvl,
                                              hv->agiMax,
                                              hv->hpLvl,
                                              hv->hpMax,
                                              hv->spLvl,
                                              hv->spMax,
                                              hv->skillHealActive,
                                              hv->skillHealLvl,
                                              hv->maxHealLvl,
                                              hv->skillDoubleDamageActive,
                                              hv->skillDoubleDamageLvl,
                                              hv->maxDoubleDamageLvl,
                                              hv->swordLvl,
                                              hv->swordMaxLvl};
    relabel_ = !labelled_ || *labelled_ != inputs;
    labelled_ = inputs;

    showAttribute(coins, hv->strLvl, hv->strMax, "STR LVL ", strLvl, strCost, strButton, strDisableButton, strMeter);
    showAttribute(coins, hv->agiLvl, hv->agiMax, "AGI LVL ", agiLvl, agiCost, agiButton, agiDisableButton, agiMeter);
    showAttribute(coins, hv->hpLvl, hv->hpMax, "HP LVL ", hpLvl, hpCost, hpButton, hpDisableButton, hpMeter);
    showAttribute(coins, hv->spLvl, hv->spMax, "SP LVL ", spLvl, spCost, spButton, spDisableButton, spMeter);
    showSkill(coins, hv->skillHealActive, hv->skillHealLvl, hv->maxHealLvl, true);
    showSkill(coins, hv->skillDoubleDamageActive, hv->skillDoubleDamageLvl, hv->maxDoubleDamageLvl, false);
    showSword(*hv);

    setShown(DoubleSpeedActiveBtn, hv->speedMultiplier);
    setShown(AutoAttackActiveBtn, hv->autoAttack);
    // A hidden clock keeps what the panel's countdown last wrote; a shown one is written when
    // its second changes, not every frame, over the text it holds.
    if (hv->speedMultiplier && shownSpeed_ != hv->speedTimer) {
        if (auto* label = doubleSpeed_txt ? doubleSpeed_txt->get<TextLabel>() : nullptr)
            hud::writeBuffClock(label->text, hud::kSpeedLong, hv->speedTimer);
        shownSpeed_ = hv->speedTimer;
    }
    if (hv->autoAttack && shownAuto_ != hv->autoTimer) {
        if (auto* label = autoAttack_txt ? autoAttack_txt->get<TextLabel>() : nullptr)
            hud::writeBuffClock(label->text, hud::kAutoLong, hv->autoTimer);
        shownAuto_ = hv->autoTimer;
    }
}

void UpgradeBehavior::showAttribute(std::int32_t coins, std::int32_t level, std::int32_t cap, const char* prefix,
                                    const Ref& lvl, const Ref& cost, const Ref& button, const Ref& disabled,
                                    const Ref& meter) {
    const std::int32_t price = balanceOf(*this).attributePrice(level);
    const bool capped = level >= cap;
    applyButtonRule(affordable(coins, price), capped, button, disabled);
    if (!relabel_) return;
    setText(lvl, prefix + fittedNumber(level, kAttributeLevelFigures));
    setText(cost, capped ? kMaxLine : costLine(price));
    hud::setWidth(meter, static_cast<float>(hud::meterWidth(level, cap)));
}

void UpgradeBehavior::showSkill(std::int32_t coins, bool unlocked, std::int32_t level, std::int32_t cap, bool heal) {
    const Ref& lvl = heal ? healLvl : ddamageLvl;
    const Ref& effect = heal ? healEffect : ddamageEffect;
    const Ref& cost = heal ? healCost : ddamageCost;
    const Ref& button = heal ? healButton : ddamageButton;
    const Ref& disabled = heal ? healDisableButton : ddamageDisableButton;

    if (!unlocked) {
        const std::int32_t price = balanceOf(*this).skillUnlockPrice(level);
        // A locked skill has no cap to reach, and its greyed twin is left as it is.
        setShown(button, affordable(coins, price));
        if (!relabel_) return;
        setText(lvl, "LOCKED");
        setText(effect, heal ? "HEAL EFFECT" : "2x DAMAGE EFFECT");
        setText(cost, costLine(price));
        return;
    }
    const std::int32_t price = balanceOf(*this).skillLevelPrice(level);
    const bool capped = level >= cap;
    applyButtonRule(affordable(coins, price), capped, button, disabled);
    if (!relabel_) return;
    setText(lvl, "LVL " + fittedNumber(level, kLevelFigures));
    setText(effect, heal ? "HEAL: +" + std::to_string(balanceOf(*this).healAmount(level))
                         : "DAMAGE: +" + std::to_string(balanceOf(*this).doubleDamageShown(level)));
    setText(cost, capped ? kMaxLine : costLine(price));
}

void UpgradeBehavior::showSword(const HeroVariables& hv) {
    const std::int32_t level = hv.swordLvl;
    const std::int32_t price = balanceOf(*this).swordPrice(level);
    const bool capped = level >= hv.swordMaxLvl;
    // The sword's price lines sit on its two buttons: at the cap the greyed one stays to say MAX,
    // where the other items' own price lines say it beside their hidden buttons.
    if (capped) {
        setShown(swordButton, false);
        setShown(swordDisableButton, true);
    } else {
        applyButtonRule(affordable(hv.current_coins, price), false, swordButton, swordDisableButton);
    }
    if (relabel_) {
        setText(swordLvl, "LVL " + fittedNumber(level, kLevelFigures));
        setText(swordCost, capped ? kMaxLine : costLine(price));
        setText(swordCostDisabled, capped ? kMaxLine : costLine(price));
    }
    if (shownSword_ == level || !swordImg) return;
    if (auto* pictures = swordImg->get<RandomSprite>()) {
        pictures->changeSprite(level);
        shownSword_ = level;
    }
}

// --- purchases -----------------------------------------------------------------------------------

// Each handler prices the item exactly as the frame step does and only refuses a balance that
// cannot cover it; the cap is the hidden button's business. The hero state judges the rolling
// coin readout on its own and may still refuse: the button sound plays either way.

void UpgradeBehavior::increaseStr() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const std::int32_t price = balanceOf(*this).attributePrice(hv->strLvl);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseStrenght(price);
    hv->playButtonSfx();
}

void UpgradeBehavior::increaseAgi() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const std::int32_t price = balanceOf(*this).attributePrice(hv->agiLvl);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseAgility(price);
    hv->playButtonSfx();
}

void UpgradeBehavior::increaseHp() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const std::int32_t price = balanceOf(*this).attributePrice(hv->hpLvl);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseHp(price);
    hv->playButtonSfx();
}

void UpgradeBehavior::increaseSp() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const std::int32_t price = balanceOf(*this).attributePrice(hv->spLvl);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseSp(price);
    hv->playButtonSfx();
}

void UpgradeBehavior::increaseHeal() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const bool unlocked = hv->skillHealActive;
    const std::int32_t price = unlocked ? balanceOf(*this).skillLevelPrice(hv->skillHealLvl)
                                        : balanceOf(*this).skillUnlockPrice(hv->skillHealLvl);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseSkillHeal(price, unlocked);
    hv->playButtonSfx();
}

void UpgradeBehavior::increaseDdamage() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const bool unlocked = hv->skillDoubleDamageActive;
    const std::int32_t level = hv->skillDoubleDamageLvl;
    const std::int32_t price =
        unlocked ? balanceOf(*this).skillLevelPrice(level) : balanceOf(*this).skillUnlockPrice(level);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseSkillDamage(price, unlocked);
    hv->playButtonSfx();
}

void UpgradeBehavior::increaseSword() {
    HeroVariables* hv = hero();
    if (!hv) return;
    const std::int32_t price = balanceOf(*this).swordPrice(hv->swordLvl);
    if (!affordable(hv->current_coins, price)) return;
    hv->increaseSwordLvl(price);
    hv->playButtonSfx();
}

} // namespace vigil
