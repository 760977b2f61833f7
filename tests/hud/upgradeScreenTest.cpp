/*
 * Drives the upgrade screen on a hand-built panel and checks what it shows and what its buy
 * handlers do. Data flows two ways: each frame after the first copies levels, prices and buff
 * timers from the hero state into labels, meters, pictures and button visibility, while a handler
 * checks the coins and changes the hero state directly. A test that changes state therefore has to
 * run a frame before it reads a widget, but can read levels, coins and the click sound's play
 * count right after a handler. Expected prices come from the balance, so retuning them leaves most
 * checks valid.
 */
#include "hud/UpgradeBehavior.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vigil {
namespace {

// Holds the hero state, a sound source that counts purchases heard, and a panel with a separate
// object behind each reference, so that a value written to the wrong field shows up in a test.
struct UpgradeScreen : ::testing::Test {
    test::TestEngine t;
    World& w = t.world();
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SoundSource& click = w.add<SoundSource>(w.create("Effects", &hv.object()), "SoundSource");
    UpgradeBehavior& screen = t.make<UpgradeBehavior>("UpgradeBehavior", "UpgradePanel");
    RandomSprite* swordPictures = nullptr;

    UpgradeScreen() {
        hv.backgroundEffects = &click.object();
        hv.button = "click";
        using U = UpgradeBehavior;
        for (Ref U::*label :
             {&U::strLvl, &U::agiLvl, &U::hpLvl, &U::spLvl, &U::strCost, &U::agiCost, &U::hpCost, &U::spCost,
              &U::healLvl, &U::healEffect, &U::healCost, &U::ddamageLvl, &U::ddamageEffect, &U::ddamageCost,
              &U::swordLvl, &U::swordCost, &U::swordCostDisabled, &U::doubleSpeed_txt, &U::autoAttack_txt})
            screen.*label = &w.add<TextLabel>(w.create("label", &screen.object()), "TextLabel").object();
        // These carry no Button component. The tests only read whether they are active, and call
        // the handlers themselves.
        for (Ref U::*button :
             {&U::strButton, &U::agiButton, &U::hpButton, &U::spButton, &U::healButton, &U::ddamageButton,
              &U::swordButton, &U::strDisableButton, &U::agiDisableButton, &U::hpDisableButton, &U::spDisableButton,
              &U::healDisableButton, &U::ddamageDisableButton, &U::swordDisableButton, &U::DoubleSpeedActiveBtn,
              &U::AutoAttackActiveBtn})
            screen.*button = &w.create("button", &screen.object());
        for (Ref U::*meter : {&U::strMeter, &U::agiMeter, &U::hpMeter, &U::spMeter}) {
            auto& rect = w.add<UiRect>(w.create("meter", &screen.object()), "UiRect");
            // 50 is neither an empty meter (0) nor a full one (94), so a test can tell whether the
            // screen has written the width yet.
            rect.width = 50;
            rect.height = 3;
            screen.*meter = &rect.object();
        }
        SceneObject& img = w.create("SwordImg", &screen.object());
        w.add<Image>(img, "Image").picture = "sword_level_0";
        swordPictures = &w.add<RandomSprite>(img, "RandomSprite");
        // Ten pictures, for levels 0 to 9; a level beyond that has none.
        for (int i = 0; i <= 9; ++i) swordPictures->sprites.push_back("sword_level_" + std::to_string(i));
        swordPictures->currentSprite = 0;
        screen.swordImg = &img;
    }

    // `current_coins` is the balance and `coins` the readout that rolls towards it. A purchase
    // needs both to cover the price, so tests that are not about the rolling set them together.
    void coins(std::int32_t n) { hv.coins = hv.current_coins = n; }
    static const std::string& text(const Ref& r) { return r->get<TextLabel>()->text; }
    static bool shown(const Ref& r) { return r->activeSelf(); }
    static float width(const Ref& r) { return r->get<UiRect>()->width; }
    const std::string& swordPicture() const { return screen.swordImg->get<Image>()->picture; }
    int warnings() const { return t.warnings(); }
    // The prices and effects are the balance's; the screen's part is where they show.
    const Balance& b = t.balance();
    static std::string cost(std::int64_t price) { return "COST: " + std::to_string(price); }
};

TEST_F(UpgradeScreen, TheFirstFrameOnlyFindsTheHeroState) {
    t.frames(1);
    EXPECT_EQ(screen.variables.get(), &hv.object());
    EXPECT_EQ(text(screen.strLvl), "");
    // Still the fixture's width: the first frame has written nothing to the panel.
    EXPECT_EQ(width(screen.strMeter), 50);
    t.frames(1);
    EXPECT_EQ(text(screen.strLvl), "STR LVL 0");
}

TEST_F(UpgradeScreen, ANewGameShowsLevelZeroLockedSkillsAndTheFirstSword) {
    t.frames(2);
    const struct {
        const Ref& lvl;
        const char* level;
    } attributes[] = {{screen.strLvl, "STR LVL 0"},
                      {screen.agiLvl, "AGI LVL 0"},
                      {screen.hpLvl, "HP LVL 0"},
                      {screen.spLvl, "SP LVL 0"}};
    for (const auto& a : attributes) EXPECT_EQ(text(a.lvl), a.level);
    for (const Ref* line : {&screen.strCost, &screen.agiCost, &screen.hpCost, &screen.spCost})
        EXPECT_EQ(text(*line), cost(b.attributePrice(0)));
    for (const Ref* meter : {&screen.strMeter, &screen.agiMeter, &screen.hpMeter, &screen.spMeter}) {
        EXPECT_EQ(width(*meter), 0);
        EXPECT_EQ((*meter)->get<UiRect>()->height, 3) << "only the width is the screen's";
    }
    EXPECT_EQ(text(screen.healLvl), "LOCKED");
    EXPECT_EQ(text(screen.healEffect), "HEAL EFFECT");
    EXPECT_EQ(text(screen.healCost), cost(b.skillUnlockPrice(1)));
    EXPECT_EQ(text(screen.ddamageLvl), "LOCKED");
    EXPECT_EQ(text(screen.ddamageEffect), "2x DAMAGE EFFECT");
    EXPECT_EQ(text(screen.ddamageCost), cost(b.skillUnlockPrice(1)));
    EXPECT_EQ(text(screen.swordLvl), "LVL 0");
    EXPECT_EQ(text(screen.swordCost), cost(b.swordPrice(0)));
    EXPECT_EQ(text(screen.swordCostDisabled), cost(b.swordPrice(0)));
    EXPECT_EQ(swordPicture(), "sword_level_0");
    for (const Ref* button : {&screen.strButton, &screen.healButton, &screen.ddamageButton, &screen.swordButton})
        EXPECT_FALSE(shown(*button)) << "nothing is affordable with no coins";
    for (const Ref* d : {&screen.strDisableButton, &screen.healDisableButton, &screen.swordDisableButton})
        EXPECT_TRUE(shown(*d)) << "the greyed twins stay as the scene data left them";
}

TEST_F(UpgradeScreen, BuyButtonsFollowAffordabilityAndTheCap) {
    // `twinBefore` is the greyed twin's state going in and `twin` its state after the frames.
    // Below the cap the two must match, because the screen leaves the twin alone there; at the cap
    // it is switched off.
    struct Row {
        std::int32_t coins, level;
        bool twinBefore;
        bool button, twin;
    };
    // Strength: its first level's price buys level 1; at the cap of 99 nothing buys one more.
    const std::int32_t first = b.attributePrice(0), past = b.attributePrice(99);
    // The rows sit on either side of each limit: one coin short and exactly enough, with the twin
    // on and off. At level 99 the button stays hidden even with `past` coins, which would cover
    // the price the balance gives for one more level.
    const Row rows[] = {
        {first - 1, 0, true, false, true},
        {first, 0, true, true, true},
        {first, 0, false, true, false},
        {first - 1, 0, false, false, false},
        {past - 1, 99, true, false, false},
        {past, 99, true, false, false},
        {b.attributePrice(98), 98, true, true, true},
    };
    for (const Row& r : rows) {
        coins(r.coins);
        hv.strLvl = r.level;
        // Starts as the opposite of the expected result, so a screen that never touches the button
        // fails the row.
        screen.strButton->setActive(!r.button);
        screen.strDisableButton->setActive(r.twinBefore);
        t.frames(2);
        EXPECT_EQ(shown(screen.strButton), r.button) << r.coins << " coins, level " << r.level;
        EXPECT_EQ(shown(screen.strDisableButton), r.twin) << r.coins << " coins, level " << r.level;
    }
    // The last row left the level at 98: 98 * 94 / 99 is 93.05, cut to 93. Only the cap itself
    // gives the full 94.
    EXPECT_EQ(width(screen.strMeter), 93) << "level 98 of 99";
    EXPECT_EQ(text(screen.strCost), cost(b.attributePrice(98)));
    hv.strLvl = 99;
    t.frames(1);
    EXPECT_EQ(width(screen.strMeter), 94);
    EXPECT_EQ(text(screen.strCost), "MAX") << "no price for a level past the cap";
}

TEST_F(UpgradeScreen, EachHandlerBuysItsOwnItemAtTheShownPrice) {
    using U = UpgradeBehavior;
    // A handler, the level it may raise and the price it must take. The lambdas capture nothing,
    // so they convert to plain function pointers.
    struct Row {
        void (*handler)(U&);
        std::int32_t HeroVariables::*level;
        std::int32_t price; // at level 3
    };
    const Row rows[] = {{[](U& u) { u.increaseStr(); }, &HeroVariables::strLvl, b.attributePrice(3)},
                        {[](U& u) { u.increaseAgi(); }, &HeroVariables::agiLvl, b.attributePrice(3)},
                        {[](U& u) { u.increaseHp(); }, &HeroVariables::hpLvl, b.attributePrice(3)},
                        {[](U& u) { u.increaseSp(); }, &HeroVariables::spLvl, b.attributePrice(3)},
                        {[](U& u) { u.increaseSword(); }, &HeroVariables::swordLvl, b.swordPrice(3)}};
    // The sum covers either price, whichever of the two is larger.
    const std::int32_t wallet = b.swordPrice(3) + b.attributePrice(3);
    for (const Row& r : rows) {
        // Reset for every row, because the row before raised one level and spent coins.
        hv.strLvl = hv.agiLvl = hv.hpLvl = hv.spLvl = hv.swordLvl = 3;
        coins(wallet);
        const int plays = click.plays();
        // No frame has run in this test, so the handlers have to work before the screen's first
        // frame has looked up the hero state.
        r.handler(screen);
        EXPECT_EQ(hv.*r.level, 4);
        EXPECT_EQ(hv.current_coins, wallet - r.price);
        EXPECT_EQ(click.plays(), plays + 1);
        // Five items at level 3 add up to 15, so one purchase must give 16. A handler that also
        // raised a second item would give 17.
        const std::int32_t levels = hv.strLvl + hv.agiLvl + hv.hpLvl + hv.spLvl + hv.swordLvl;
        EXPECT_EQ(levels, 16) << "one level of one item only";
    }
}

TEST_F(UpgradeScreen, CoinsExactlyAtThePriceBuyAndOneShortDoNothingAtAll) {
    coins(b.attributePrice(0) - 1);
    screen.increaseStr();
    EXPECT_EQ(hv.strLvl, 0);
    EXPECT_EQ(click.plays(), 0) << "no sound for a balance that cannot cover the price";
    coins(b.attributePrice(0));
    screen.increaseStr();
    EXPECT_EQ(hv.strLvl, 1);
    EXPECT_EQ(hv.current_coins, 0);
    // The new level reaches the store within the handler; no frame runs in between.
    EXPECT_EQ(t.store.getInt("strLvl"), 1);
}

TEST_F(UpgradeScreen, ARefusalByTheRollingReadoutStillPlaysTheSound) {
    // The balance covers the price while the readout is one coin short. The balance decides
    // whether the click is heard, and the readout can still refuse the purchase after that,
    // leaving level and coins untouched.
    hv.current_coins = b.attributePrice(0);
    hv.coins = hv.current_coins - 1; // still rolling up towards the balance
    screen.increaseStr();
    EXPECT_EQ(hv.strLvl, 0);
    EXPECT_EQ(hv.current_coins, b.attributePrice(0));
    EXPECT_EQ(click.plays(), 1);
}

TEST_F(UpgradeScreen, ASkillIsUnlockedFirstAndThenLevelled) {
    // Exactly two unlocks, so the balance must end at 0.
    coins(b.skillUnlockPrice(1) * 2);
    t.frames(2);
    EXPECT_TRUE(shown(screen.healButton));
    screen.increaseHeal();
    screen.increaseDdamage();
    EXPECT_TRUE(hv.skillHealActive);
    EXPECT_TRUE(hv.skillDoubleDamageActive);
    EXPECT_EQ(hv.skillHealLvl, 1) << "the unlock leaves the level as it was";
    EXPECT_EQ(hv.current_coins, 0);
    // The handlers changed only the hero state; the labels follow with this frame.
    t.frames(1);
    EXPECT_EQ(text(screen.healLvl), "LVL 1");
    EXPECT_EQ(text(screen.healCost), cost(b.skillLevelPrice(1)));
    EXPECT_EQ(text(screen.healEffect), "HEAL: +" + std::to_string(b.healAmount(1)));
    EXPECT_EQ(text(screen.ddamageLvl), "LVL 1");
    EXPECT_EQ(text(screen.ddamageCost), cost(b.skillLevelPrice(1)));
    EXPECT_EQ(text(screen.ddamageEffect), "DAMAGE: +" + std::to_string(b.doubleDamageShown(1)));
    // The unlocks spent everything, so the next level is out of reach and the button goes off
    // again.
    EXPECT_FALSE(shown(screen.healButton));

    // From here the price is the level price, no longer the unlock price, and it raises only the
    // skill that was bought.
    coins(b.skillLevelPrice(1));
    screen.increaseDdamage();
    EXPECT_EQ(hv.skillDoubleDamageLvl, 2);
    EXPECT_EQ(hv.skillHealLvl, 1);
    t.frames(1);
    EXPECT_EQ(text(screen.ddamageEffect), "DAMAGE: +" + std::to_string(b.doubleDamageShown(2)));
    EXPECT_EQ(text(screen.ddamageCost), cost(b.skillLevelPrice(2)));
}

TEST_F(UpgradeScreen, ALockedSkillIgnoresItsCapAndTwin) {
    hv.maxHealLvl = 1; // level 1 would count as capped once unlocked
    // Active beforehand, so the checks below can tell a twin left alone while locked from one
    // switched off at the cap.
    screen.healDisableButton->setActive(true);
    coins(b.skillUnlockPrice(1));
    t.frames(2);
    EXPECT_TRUE(shown(screen.healButton));
    EXPECT_TRUE(shown(screen.healDisableButton));
    screen.increaseHeal();
    t.frames(1);
    EXPECT_FALSE(shown(screen.healButton));
    EXPECT_FALSE(shown(screen.healDisableButton)) << "unlocked at its cap";
}

TEST_F(UpgradeScreen, TheSwordAtItsCapShowsItsGreyedButtonReadingMaxAndItsLastPicture) {
    hv.swordLvl = 9;
    coins(1000000);
    // Switched off first, so the screen itself has to turn it back on at the cap.
    screen.swordDisableButton->setActive(false);
    t.frames(2);
    EXPECT_FALSE(shown(screen.swordButton));
    EXPECT_TRUE(shown(screen.swordDisableButton)) << "its price lines sit on its buttons: the greyed one says MAX";
    EXPECT_EQ(text(screen.swordCostDisabled), "MAX");
    EXPECT_EQ(text(screen.swordCost), "MAX");
    EXPECT_EQ(swordPicture(), "sword_level_9");
    EXPECT_EQ(text(screen.swordLvl), "LVL 9");
    // The coins are still 1000000, so dropping below the cap is enough to bring back the button,
    // the price and the matching picture.
    hv.swordLvl = 4;
    t.frames(1);
    EXPECT_EQ(swordPicture(), "sword_level_4");
    EXPECT_TRUE(shown(screen.swordButton));
    EXPECT_EQ(text(screen.swordCost), cost(b.swordPrice(4)));
}

TEST_F(UpgradeScreen, ATamperedSaveShowsCappedValuesAndWarnsOnceForAMissingPicture) {
    constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();
    hv.swordLvl = kHuge - 1; // a step below caps as huge: priced, capped at the price cap
    hv.swordMaxLvl = kHuge;
    hv.skillHealActive = true;
    hv.skillHealLvl = kHuge - 1;
    hv.maxHealLvl = kHuge;
    // The unlock price of a locked skill is not held to 999999999 like the others; at this level
    // it shows as the largest 32-bit value.
    hv.skillDoubleDamageLvl = kHuge; // still locked
    coins(HeroVariables::kCoinCap);
    // The first frame only finds the hero state, so four frames look for the missing picture. A
    // warning on each would make the count below 4.
    t.frames(5);
    EXPECT_EQ(text(screen.swordCost), "COST: 999999999");
    EXPECT_EQ(text(screen.healCost), "COST: 999999999");
    EXPECT_EQ(text(screen.healEffect), "HEAL: +99999");
    EXPECT_EQ(text(screen.ddamageCost), "COST: 2147483647");
    // The price shown is 999999999, while the coin cap is 99999999, so even a full purse is short.
    EXPECT_FALSE(shown(screen.swordButton)) << "a capped price is still past the coin cap";
    EXPECT_FALSE(shown(screen.ddamageButton));
    // The fixture's picture stays, since the sprite list ends at level 9.
    EXPECT_EQ(swordPicture(), "sword_level_0") << "no picture for that level";
    EXPECT_EQ(warnings(), 1);

    // Called directly although the buttons are hidden: the handlers check the price themselves,
    // and with the balance too small they make no sound either.
    screen.increaseSword();
    screen.increaseDdamage();
    EXPECT_EQ(hv.current_coins, HeroVariables::kCoinCap);
    EXPECT_EQ(click.plays(), 0);
}

TEST_F(UpgradeScreen, BuffIndicatorsFollowTheBuffsAndShowTheTimeLeft) {
    // 120 seconds must read as 02:00, in minutes and seconds with two digits each.
    hv.speedTimer = 120;
    t.frames(2);
    EXPECT_TRUE(shown(screen.DoubleSpeedActiveBtn));
    EXPECT_FALSE(shown(screen.AutoAttackActiveBtn));
    EXPECT_EQ(text(screen.doubleSpeed_txt), "2X SPEED: 02:00");
    EXPECT_EQ(text(screen.autoAttack_txt), "") << "a buff that is off leaves its clock alone";
    hv.speedTimer = 0;
    hv.autoTimer = 5;
    t.frames(1);
    EXPECT_FALSE(shown(screen.DoubleSpeedActiveBtn));
    EXPECT_TRUE(shown(screen.AutoAttackActiveBtn));
    EXPECT_EQ(text(screen.doubleSpeed_txt), "2X SPEED: 02:00") << "kept for the countdown's last word";
    EXPECT_EQ(text(screen.autoAttack_txt), "AUTO ATTACK: 00:05");
    // The indicator is already on, so this checks that the clock is rewritten on later frames and
    // not only when the buff starts.
    hv.autoTimer = 4; // the countdown's second
    t.frames(1);
    EXPECT_EQ(text(screen.autoAttack_txt), "AUTO ATTACK: 00:04");
}

} // namespace
} // namespace vigil
