#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace vigil {

class HeroVariables;

/// The upgrade screen between fights: seven purchases paid in coins, one level at a time. It
/// prices everything itself from the hero's levels every frame, writes the texts and meters and
/// decides which buy buttons show; the hero state only checks the coins and deducts.
class UpgradeBehavior : public Behavior {
public:
    static void describe(ClassBuilder<UpgradeBehavior>& c);

    Ref variables; // "HeroVariables", looked up while not set

    // Attributes: level line, price line, buy button, its greyed twin, level meter.
    Ref strLvl, agiLvl, hpLvl, spLvl;
    Ref strCost, agiCost, hpCost, spCost;
    Ref strButton, agiButton, hpButton, spButton;
    Ref strDisableButton, agiDisableButton, hpDisableButton, spDisableButton;
    Ref strMeter, agiMeter, hpMeter, spMeter;

    // Skills.
    Ref healLvl, healEffect, healCost;
    Ref healButton, healDisableButton;
    Ref ddamageLvl, ddamageEffect, ddamageCost;
    Ref ddamageButton, ddamageDisableButton;

    // The sword.
    Ref swordLvl, swordCost, swordCostDisabled;
    Ref swordImg; // carries RandomSprite with one picture per level from 0 to the cap
    Ref swordButton, swordDisableButton;

    // Buff indicators of the bottom row, and the clocks on them: written from the buff timers
    // while a buff runs, so the screen shows the time left wherever it is opened.
    Ref DoubleSpeedActiveBtn, AutoAttackActiveBtn;
    Ref doubleSpeed_txt, autoAttack_txt;

    void update() override;

    // Bound to the buy buttons.
    void increaseStr();
    void increaseAgi();
    void increaseHp();
    void increaseSp();
    void increaseHeal();
    void increaseDdamage();
    void increaseSword();

private:
    HeroVariables* hero();
    void showAttribute(std::int32_t coins, std::int32_t level, std::int32_t cap, const char* prefix, const Ref& lvl,
                       const Ref& cost, const Ref& button, const Ref& disabled, const Ref& meter);
    void showSkill(std::int32_t coins, bool unlocked, std::int32_t level, std::int32_t cap, bool heal);
    void showSword(const HeroVariables& hv);

    // The sword picture last asked of swordImg: asking again every frame would repeat the
    // picture list's warning every frame for a level the list has no picture for.
    std::optional<std::int32_t> shownSword_;
    // The seconds last written on the two buff clocks.
    std::optional<std::int32_t> shownSpeed_, shownAuto_;
    // What the rows were last written from, and whether this frame writes them again.
    std::optional<std::array<std::int32_t, 17>> labelled_;
    bool relabel_ = true;
};

} // namespace vigil
