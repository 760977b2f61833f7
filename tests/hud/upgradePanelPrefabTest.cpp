/*
 * Loads the upgrade panel from the game's own data and checks that it fits the behaviour that
 * drives it: references hold the right widgets, buttons name the operation they call, taps buy,
 * and long texts fit. The tests that run the panel change the hero state, step frames so that the
 * screen copies it into its widgets, then read those widgets. They start with two frames because
 * the screen spends its first one finding the hero state and fills the panel from the second on.
 */
#include "hud/UpgradeBehavior.hpp"
#include "platform/core/world.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/balance.hpp"
#include "upgradePanelFixture.hpp"

#include <gtest/gtest.h>
#include <string>

namespace vigil {
namespace {

using U = UpgradeBehavior;

// Members are initialised in the order they are declared. The base has set the data directory by
// the time `root` is loaded, and `screen` is read out of `root`, so `root` has to stay above it.
struct UpgradePanelPrefab : test::PanelPrefab {
    SceneObject& root = place("upgrade_panel");
    U& screen = *root.get<U>();
};

TEST_F(UpgradePanelPrefab, EveryFieldHoldsTheRightKindOfWidget) {
    // Pointers to members let one loop visit the references by field. The ASSERT comes first
    // because the next line goes through the reference and would dereference null on an unset one.
    for (Ref U::*label : {&U::strLvl, &U::agiLvl, &U::hpLvl, &U::spLvl, &U::strCost, &U::agiCost, &U::hpCost,
                          &U::spCost, &U::healLvl, &U::healEffect, &U::healCost, &U::ddamageLvl, &U::ddamageEffect,
                          &U::ddamageCost, &U::swordLvl, &U::swordCost, &U::swordCostDisabled}) {
        ASSERT_TRUE(screen.*label);
        EXPECT_NE((screen.*label)->get<TextLabel>(), nullptr) << (screen.*label)->path();
    }
    struct Buy {
        Ref U::*button;
        Ref U::*twin;
        const char* op;
    };
    // For each item: its live button, the greyed twin drawn in its place, and the operation the
    // live button must carry.
    const Buy buys[] = {{&U::strButton, &U::strDisableButton, "increaseStr"},
                        {&U::agiButton, &U::agiDisableButton, "increaseAgi"},
                        {&U::hpButton, &U::hpDisableButton, "increaseHp"},
                        {&U::spButton, &U::spDisableButton, "increaseSp"},
                        {&U::healButton, &U::healDisableButton, "increaseHeal"},
                        {&U::ddamageButton, &U::ddamageDisableButton, "increaseDdamage"},
                        {&U::swordButton, &U::swordDisableButton, "increaseSword"}};
    for (const Buy& b : buys) {
        ASSERT_TRUE(screen.*b.button);
        ASSERT_TRUE(screen.*b.twin);
        const auto* button = (screen.*b.button)->get<Button>();
        ASSERT_NE(button, nullptr) << b.op;
        EXPECT_EQ(button->op, b.op);
        // The target has to be this instance's root. One left pointing at the prefab it was
        // instantiated from would fail here.
        EXPECT_EQ(button->target.get(), &root) << b.op;
        EXPECT_EQ((screen.*b.twin)->get<Button>(), nullptr) << "a greyed twin buys nothing: " << b.op;
        EXPECT_TRUE((screen.*b.twin)->activeSelf()) << "shown from the start: " << b.op;
    }
    for (Ref U::*meter : {&U::strMeter, &U::agiMeter, &U::hpMeter, &U::spMeter}) {
        ASSERT_TRUE(screen.*meter);
        EXPECT_NE((screen.*meter)->get<UiRect>(), nullptr);
        EXPECT_EQ((screen.*meter)->get<UiRect>()->pivotX, 0) << "grows from its left end";
    }
    EXPECT_EQ(screen.swordCost->parent(), screen.swordButton.get()) << "the price is written on the button";
    EXPECT_EQ(screen.swordCostDisabled->parent(), screen.swordDisableButton.get());
    auto* pictures = screen.swordImg->get<RandomSprite>();
    ASSERT_NE(pictures, nullptr);
    EXPECT_EQ(pictures->sprites.size(), static_cast<std::size_t>(hv.swordMaxLvl) + 1)
        << "one per level from 0 to the cap";
    EXPECT_EQ(pictures->currentSprite, 0) << "never a random sword";
    for (const std::string& name : pictures->sprites) EXPECT_NE(art().find(name), nullptr) << name;
    expectPicturesExist(root);
}

TEST_F(UpgradePanelPrefab, TheBuffReadoutsSitWhereTheSkillsWindowLooksThemUp) {
    t.frames(2);
    // A running timer is what shows an indicator, so both are on when their paths are looked up.
    hv.speedTimer = hv.autoTimer = 30;
    t.frames(1);
    // The lookup goes by object names from the root down, so renaming or moving one object on the
    // path breaks it even though the references in `screen` still hold.
    SceneObject* speed = w.find("KnightIngameUpgrade/main/bottom/DoubleSpeedActiveBtn/doubleSpeed_txt");
    SceneObject* autoAttack = w.find("KnightIngameUpgrade/main/bottom/AutoAtkActiveBtn/autoAttack_txt");
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(autoAttack, nullptr);
    EXPECT_EQ(speed->parent(), screen.DoubleSpeedActiveBtn.get());
    EXPECT_EQ(autoAttack->parent(), screen.AutoAttackActiveBtn.get());
}

TEST_F(UpgradePanelPrefab, EachBuyButtonOnScreenBuysItsItem) {
    // A button and the state that proves its purchase. A skill's first purchase sets its active
    // flag and leaves its level alone, so those two rows look at the flag.
    struct Row {
        const char* path;
        std::function<bool()> bought;
    };
    const Row rows[] = {
        {"main/StrButton", [&] { return hv.strLvl == 1; }},
        {"main/AgiButton", [&] { return hv.agiLvl == 1; }},
        {"main/HpButton", [&] { return hv.hpLvl == 1; }},
        {"main/SpButton", [&] { return hv.spLvl == 1; }},
        {"main/HealButton", [&] { return hv.skillHealActive; }},
        {"main/DdamageButton", [&] { return hv.skillDoubleDamageActive; }},
        {"main/SwordButton", [&] { return hv.swordLvl == 1; }},
    };
    // One balance pays for all seven purchases, so no button may go grey before its turn.
    coins(100000);
    t.frames(2);
    for (const Row& r : rows) {
        SceneObject& button = at(root, r.path);
        ASSERT_TRUE(button.activeInHierarchy()) << r.path;
        // `tap` also runs the frame that delivers the press, so the result can be read straight
        // after it.
        tap(button);
        EXPECT_TRUE(r.bought()) << r.path;
    }
    EXPECT_EQ(click.plays(), 7);
    const Balance& b = t.balance();
    // Four attributes from level 0, two skill unlocks at level 1 and the sword from level 0: each
    // row is charged exactly once.
    EXPECT_EQ(hv.current_coins, 100000 - 4 * b.attributePrice(0) - 2 * b.skillUnlockPrice(1) - b.swordPrice(0));
}

// At its cap an item has no price to show: its price line reads MAX, and the sword, whose price
// lines sit on its buttons, keeps its greyed button reading MAX.
TEST_F(UpgradePanelPrefab, EveryItemAtItsCapReadsMaxWhereItsPriceStood) {
    hv.strLvl = hv.agiLvl = hv.hpLvl = hv.spLvl = 99;
    hv.skillHealActive = hv.skillDoubleDamageActive = true;
    hv.skillHealLvl = hv.skillDoubleDamageLvl = 99;
    hv.swordLvl = 9;
    // With as many coins as the game allows, the cap is the only reason left for an item not to be
    // sold.
    coins(HeroVariables::kCoinCap);
    t.frames(2);
    for (const char* cost : {"main/StrCost", "main/AgiCost", "main/HpCost", "main/SpCost", "main/HealCost",
                             "main/DdamageCost", "main/SwordDisableButton/SwordCostDisabled"}) {
        EXPECT_EQ(at(root, cost).get<TextLabel>()->text, "MAX") << cost;
        // This asks that the parents are active too, which matters for the sword's line, a child
        // of its greyed button.
        EXPECT_TRUE(at(root, cost).activeInHierarchy()) << cost;
    }
    for (const char* buy : {"main/StrButton", "main/HealButton", "main/SwordButton"})
        EXPECT_FALSE(at(root, buy).activeSelf()) << buy;
    EXPECT_FALSE(at(root, "main/StrDisableButton").activeSelf()) << "nothing greyed out to buy";
}

TEST_F(UpgradePanelPrefab, TheLongestTextsFitOnOneLine) {
    // A path is listed again where its line has more than one long form, since each text is
    // measured on its own.
    const struct {
        const char* path;
        const char* text;
    } rows[] = {
        {"main/Coins_txt", "99999999"}, // the coin cap
        {"main/Hint", "AGI RAISES CRITS. SP FEEDS SKILLS."},
        {"main/StrLvl", "STR LVL 999"}, // the figures a level line writes out in full
        {"main/AgiLvl", "AGI LVL 999"},
        {"main/HpLvl", "HP LVL 999"},
        {"main/SpLvl", "SP LVL 999"},
        {"main/StrCost", "COST: 999999999"},
        {"main/SpCost", "COST: 999999999"},
        {"main/HealLvl", "LOCKED"},
        {"main/DdamageLvl", "LVL 9999"},
        {"main/HealLvl", "LVL 9999"},
        {"main/HealEffect", "HEAL: +99999"},
        {"main/DdamageEffect", "2x DAMAGE EFFECT"},
        {"main/DdamageEffect", "DAMAGE: +99999"},
        {"main/HealCost", "COST: 2147483647"}, // an unlock has no cap
        {"main/SwordLvl", "LVL 9999"},
        {"main/SwordButton/SwordCost", "COST: 999999999"},
        {"main/SwordDisableButton/SwordCostDisabled", "COST: 999999999"},
        {"main/bottom/DoubleSpeedActiveBtn/doubleSpeed_txt", "2X SPEED: 04:59"},
        {"main/bottom/AutoAtkActiveBtn/autoAttack_txt", "AUTO ATTACK: 04:59"},
    };
    // The text is measured against the label's width and not written to the label, so no hero
    // state has to be set up to produce it.
    for (const auto& r : rows) EXPECT_TRUE(fitsOneLine(at(root, r.path), r.text));
}

} // namespace
} // namespace vigil
