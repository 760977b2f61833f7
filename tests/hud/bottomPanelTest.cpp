/*
 * Tests the bottom panel's logic on a panel built by hand from bare objects, calling its methods
 * directly and reading the labels, active flags, hero state, store and time scale. Most effects
 * come in one of two ways: at once from a call, or from the panel's steps as frames run, so the
 * tests choose with care when to advance time. The countdown tests hold the central rule that a
 * buff has at most one running sequence, which takes one second off its timer per second of game
 * time and stores the result.
 */
#include "combat/knightBehavior.hpp"
#include "hud/BottomPannelBehavior.hpp"
#include "hud/hudMath.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vigil {
namespace {

using B = BottomPannelBehavior;

// The order of the members is the order of construction: the engine first, then the hero state,
// then the panel. The click sound hangs under the hero state's object.
struct BottomPanel : ::testing::Test {
    test::TestEngine t;
    World& w = t.world();
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SoundSource& click = w.add<SoundSource>(w.create("Effects", &hv.object()), "SoundSource");
    B& panel = t.make<B>("BottomPannelBehavior", "BottomPanel");

    // Fills the panel's references without running a frame, so a test can still set timers that
    // the panel will find when it starts.
    BottomPanel() {
        // Points the hero state at a real sound source, so click.plays() counts the button sounds.
        hv.backgroundEffects = &click.object();
        hv.button = "click";
        for (Ref B::*label : {&B::skill_ddamage, &B::skill_heal, &B::buff_speed, &B::buff_auto, &B::buff_speed_knightUp,
                              &B::buff_auto_knightUp, &B::doubleSpeedNoAdsCost_txt, &B::autoAttackNoAdsCost_txt,
                              &B::doubleSpeedAdsCost_txt, &B::autoAttackAdsCost_txt})
            panel.*label = &w.add<TextLabel>(w.create("label", &panel.object()), "TextLabel").object();
        // Windows and layouts start closed, as in the scene data; everything else starts shown.
        for (Ref B::*closed : {&B::doubleSpeedWindow, &B::autoAttackWindow, &B::doubleSpeedNoAdsPattern,
                               &B::autoAttackNoAdsPattern, &B::doubleSpeedAdsPattern, &B::autoAttackAdsPattern,
                               &B::skillsWindow, &B::finalFightWindow, &B::cancelBtn}) {
            SceneObject& o = w.create("window", &panel.object());
            o.setActive(false);
            panel.*closed = &o;
        }
        // Indicators and skill buttons start shown here, so a later check that one is hidden
        // proves that the panel hid it.
        for (Ref B::*shown :
             {&B::DoubleSpeedActiveBtn, &B::AutoAttackActiveBtn, &B::SkillDdamageBtn, &B::SkillHealBtn,
              &B::doubleSpeedNoAdsPurchaseBtn, &B::autoAttackNoAdsPurchaseBtn, &B::doubleSpeedAdsPurchaseBtn,
              &B::autoAttackAdsPurchaseBtn, &B::finalFightActiveBtn, &B::finalFightDisabledBtn})
            panel.*shown = &w.create("control", &panel.object());
    }

    // Sets the readout and the actual coins together, since a purchase is refused while the
    // readout lags behind the price.
    void coins(std::int32_t n) { hv.coins = hv.current_coins = n; }
    // A buff's price and length are the balance's.
    std::int32_t price(std::int32_t strLvl = 0) const { return t.balance().buffPrice(strLvl); }
    // The length of a newly bought speed buff; the tests count down from it, so a changed balance
    // does not break them.
    std::int32_t fresh() const { return t.balance().buffs.speedSeconds; }
    std::int32_t freshAuto() const { return t.balance().buffs.autoSeconds; }
    // The 0 that ends the prefix is the tens figure of the minutes: 299 seconds gives "2X: 04:59",
    // while 600 replaces it and gives "2X: 10:00".
    static std::string speedClock(std::int32_t s) { return hud::buffClock("2X: 0", s); }
    static const std::string& text(const Ref& r) { return r->get<TextLabel>()->text; }
    // Reads the object's own flag, so a button's state can be checked even while the window around
    // it is closed.
    static bool shown(const Ref& r) { return r->activeSelf(); }
    float timeScale() { return t.engine->clock.timeScale(); }
    /// One second of game time: the countdown's wait ends within it.
    void second() { t.frames(60); }
    /// A buff already counting down at `seconds`, started as a stored buff is on entering a stage.
    void counting(std::int32_t seconds) {
        // The timer must be set before the first frame, because the panel picks up a stored buff
        // when it starts. A failed ASSERT leaves only this helper, not the calling test.
        hv.speedTimer = seconds;
        t.frames(1);
        ASSERT_TRUE(panel.speedCountdownLive());
    }
};

TEST_F(BottomPanel, TheClockReadsLikeAClockWithATwoDigitMinute) {
    struct Row {
        std::int32_t seconds;
        const char* shortText;
        const char* longText;
    };
    // The rows cover the turn of the minute (65 is 1 minute 5, 60 is 01:00), the padded single
    // figures below 10, zero, and 5999, the last value whose minutes fit two figures.
    const Row rows[] = {{299, "2X: 04:59", "2X SPEED: 04:59"},
                        {100, "2X: 01:40", "2X SPEED: 01:40"},
                        {65, "2X: 01:05", "2X SPEED: 01:05"},
                        {60, "2X: 01:00", "2X SPEED: 01:00"},
                        {10, "2X: 00:10", "2X SPEED: 00:10"},
                        {9, "2X: 00:09", "2X SPEED: 00:09"},
                        {0, "2X: 00:00", "2X SPEED: 00:00"},
                        // A buff made longer in balance.json: still two figures of minutes, not "010".
                        {600, "2X: 10:00", "2X SPEED: 10:00"},
                        {5999, "2X: 99:59", "2X SPEED: 99:59"}};
    for (const Row& r : rows) {
        EXPECT_EQ(hud::buffClock("2X: 0", r.seconds), r.shortText);
        EXPECT_EQ(hud::buffClock("2X SPEED: 0", r.seconds), r.longText);
    }
    EXPECT_EQ(hud::buffClock("AUTO ATTACK: 0", 120), "AUTO ATTACK: 02:00");
}

TEST_F(BottomPanel, ABuffWindowShowsThePriceAndTheLayoutAndPausesTheGame) {
    struct Row {
        bool ads;
        std::int32_t coins;
        bool button;
    };
    // One coin short and exactly enough, for each of the two layouts: the price itself must
    // suffice.
    const Row rows[] = {
        {false, price() - 1, false}, {false, price(), true}, {true, price() - 1, false}, {true, price(), true}};
    t.frames(1);
    for (const Row& r : rows) {
        // Puts every row back to closed windows and running time, so the pause checked at its end
        // comes from this row's window.
        panel.closeAllBuffWindows();
        panel.adsAvailable = r.ads;
        coins(r.coins);
        // Both buttons start opposite to the expected state, and no frame runs in the loop, so
        // only the show call can set them right. With one coin short both start shown; the active
        // layout's is hidden and the other stays.
        panel.doubleSpeedAdsPurchaseBtn->setActive(!r.button);
        panel.doubleSpeedNoAdsPurchaseBtn->setActive(!r.button);
        panel.showBuffSpeedWindow();
        EXPECT_TRUE(shown(panel.doubleSpeedWindow));
        EXPECT_TRUE(shown(panel.cancelBtn));
        EXPECT_FALSE(shown(panel.autoAttackWindow)) << "other windows stay as they are";
        EXPECT_EQ(text(panel.doubleSpeedNoAdsCost_txt), "COST: $" + std::to_string(price()));
        EXPECT_EQ(text(panel.doubleSpeedAdsCost_txt), "$" + std::to_string(price()) + " OR FREE WITH A VIDEO")
            << "the video form names it too";
        EXPECT_EQ(shown(panel.doubleSpeedAdsPattern), r.ads);
        EXPECT_EQ(shown(panel.doubleSpeedNoAdsPattern), !r.ads);
        EXPECT_EQ(shown(r.ads ? panel.doubleSpeedAdsPurchaseBtn : panel.doubleSpeedNoAdsPurchaseBtn), r.button)
            << r.coins << " coins, ads " << r.ads;
        EXPECT_EQ(shown(r.ads ? panel.doubleSpeedNoAdsPurchaseBtn : panel.doubleSpeedAdsPurchaseBtn), !r.button)
            << "the other layout's button is left alone";
        EXPECT_EQ(timeScale(), 0);
    }

    // The price follows strLvl, so a new level has to show in the text. Opening this window leaves
    // the speed window open beneath it.
    hv.strLvl = 10;
    panel.showBuffAutoAttakWindow();
    EXPECT_TRUE(shown(panel.autoAttackWindow));
    EXPECT_TRUE(shown(panel.doubleSpeedWindow));
    EXPECT_EQ(text(panel.autoAttackNoAdsCost_txt), "COST: $" + std::to_string(price(10)));
    EXPECT_EQ(text(panel.autoAttackAdsCost_txt), "$" + std::to_string(price(10)) + " OR FREE WITH A VIDEO");
    // The largest level drives the price to its cap of 999999999, which the compact form cuts to
    // $999M rather than rounding up.
    hv.strLvl = std::numeric_limits<std::int32_t>::max();
    panel.showBuffAutoAttakWindow();
    EXPECT_EQ(text(panel.autoAttackAdsCost_txt), "$999M OR FREE WITH A VIDEO") << "the capped price, compact to fit";

    // One call closes both buff windows, the cancel button, the skills window and the final-fight
    // window, and lets time run again.
    panel.closeAllBuffWindows();
    for (const Ref* window : {&panel.doubleSpeedWindow, &panel.autoAttackWindow, &panel.cancelBtn, &panel.skillsWindow,
                              &panel.finalFightWindow})
        EXPECT_FALSE(shown(*window));
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(BottomPanel, BuyingABuffClosesTheWindowAndCountsDownOnceASecond) {
    // The test counts off 60 seconds of the speed buff, so a shorter one would end partway and
    // upset the sums below.
    ASSERT_GT(fresh(), 60);
    // Five coins over the price, so the remainder shows that the price was taken exactly once.
    coins(price() + 5);
    t.frames(1);
    panel.showBuffSpeedWindow();
    panel.activateBuffSpeed();
    EXPECT_EQ(hv.current_coins, 5);
    EXPECT_EQ(hv.speedTimer, fresh());
    EXPECT_FALSE(shown(panel.doubleSpeedWindow));
    EXPECT_FALSE(shown(panel.cancelBtn));
    EXPECT_EQ(timeScale(), 1);
    EXPECT_EQ(click.plays(), 1);
    EXPECT_EQ(text(panel.buff_speed), speedClock(fresh()));
    EXPECT_EQ(text(panel.buff_speed_knightUp), hud::buffClock("2X SPEED: 0", fresh()));

    // The purchase writes the full time at once, and the first second is taken off only after a
    // whole second has passed. Each tick also goes to the store, so a buff can be resumed.
    second();
    EXPECT_EQ(hv.speedTimer, fresh() - 1);
    EXPECT_EQ(t.store.getInt("speedTimer"), fresh() - 1);
    EXPECT_EQ(text(panel.buff_speed), speedClock(fresh() - 1));
    // One second has passed already, and 58 more make 59.
    for (int i = 0; i < 58; ++i) second();
    EXPECT_EQ(hv.speedTimer, fresh() - 59);
    EXPECT_EQ(text(panel.buff_speed_knightUp), hud::buffClock("2X SPEED: 0", fresh() - 59));

    coins(price());
    panel.activateBuffAuto();
    EXPECT_EQ(hv.autoTimer, freshAuto());
    EXPECT_EQ(text(panel.buff_auto), hud::buffClock("AUTO: 0", freshAuto()));
    EXPECT_EQ(text(panel.buff_auto_knightUp), hud::buffClock("AUTO ATTACK: 0", freshAuto()));
    // This is the 60th second for the speed buff but the first for the auto buff, so each timer
    // must have lost its own count.
    second();
    EXPECT_EQ(t.store.getInt("autoTimer"), freshAuto() - 1);
    EXPECT_EQ(hv.speedTimer, fresh() - 60) << "the two countdowns are independent";
}

TEST_F(BottomPanel, AnEndedBuffShowsZeroOnceEndsASecondLaterAndKeepsItsText) {
    // A buff of two seconds takes three to finish: 2 falls to 1, then to 0, and the sequence waits
    // one more second before it ends.
    counting(2);
    EXPECT_EQ(text(panel.buff_speed), "2X: 00:02");
    second();
    EXPECT_EQ(text(panel.buff_speed), "2X: 00:01");
    second();
    EXPECT_EQ(hv.speedTimer, 0);
    EXPECT_EQ(text(panel.buff_speed), "2X: 00:00");
    EXPECT_TRUE(panel.speedCountdownLive()) << "the last run still waits its second";
    second();
    EXPECT_FALSE(panel.speedCountdownLive());
    EXPECT_EQ(t.store.getInt("speedTimer"), 0);
    EXPECT_EQ(w.runningSequences(), 0u);
    // With no sequence left, nothing writes the labels any more, so they must keep their zeros.
    for (int i = 0; i < 3; ++i) second();
    EXPECT_EQ(text(panel.buff_speed), "2X: 00:00");
    EXPECT_EQ(text(panel.buff_speed_knightUp), "2X SPEED: 00:00");
}

TEST_F(BottomPanel, AStoredBuffResumesOnEnteringTheStage) {
    // Set before the first frame, as a loaded save would have it; the speed timer stays 0, so no
    // countdown may start for that buff.
    hv.autoTimer = 120;
    t.frames(1);
    EXPECT_EQ(text(panel.buff_auto), "AUTO: 02:00");
    EXPECT_EQ(text(panel.buff_auto_knightUp), "AUTO ATTACK: 02:00");
    EXPECT_EQ(text(panel.buff_speed), "") << "no speed time was stored";
    EXPECT_FALSE(panel.speedCountdownLive());
    second();
    EXPECT_EQ(hv.autoTimer, 119);
}

TEST_F(BottomPanel, TheSkillsWindowWritesTheReadoutsAndFreezesTheCountdown) {
    panel.showIngameSkillsWindow(); // the readouts are optional: without them only the window opens
    EXPECT_TRUE(shown(panel.skillsWindow));
    panel.hideIngameSkillsWindow();

    // The panel has no fields for these two readouts and reaches them by object name, so the names
    // and nesting must match. The nested calls run from the inside out: KnightIngameUpgrade first,
    // then main, then bottom.
    SceneObject& bottom = w.create("bottom", &w.create("main", &w.create("KnightIngameUpgrade")));
    auto& speedReadout =
        w.add<TextLabel>(w.create("doubleSpeed_txt", &w.create("DoubleSpeedActiveBtn", &bottom)), "TextLabel");
    auto& autoReadout =
        w.add<TextLabel>(w.create("autoAttack_txt", &w.create("AutoAtkActiveBtn", &bottom)), "TextLabel");
    counting(100);
    panel.showIngameSkillsWindow();
    EXPECT_EQ(speedReadout.text, "2X SPEED: 01:40");
    // No auto buff is running, yet its readout is written too, as zero.
    EXPECT_EQ(autoReadout.text, "AUTO ATTACK: 00:00");
    EXPECT_EQ(timeScale(), 0);
    // The countdown waits on game time, so three seconds at time scale 0 must take nothing off the
    // 100.
    t.seconds(3);
    EXPECT_EQ(hv.speedTimer, 100);
    panel.hideIngameSkillsWindow();
    EXPECT_FALSE(shown(panel.skillsWindow));
    EXPECT_EQ(timeScale(), 1);
    second();
    EXPECT_EQ(hv.speedTimer, 99);
}

TEST_F(BottomPanel, BuyingARunningBuffDoesNothingAtAll) {
    counting(120);
    // Coins are at hand, so it is the running buff that stops the purchase and not a lack of
    // money.
    coins(100);
    panel.showBuffSpeedWindow();
    panel.activateBuffSpeed();
    EXPECT_EQ(hv.current_coins, 100);
    // No click, an open window and a standing pause show that the call left before any of its
    // effects, unlike the refused purchase in the next test.
    EXPECT_EQ(click.plays(), 0);
    EXPECT_TRUE(shown(panel.doubleSpeedWindow));
    EXPECT_EQ(timeScale(), 0);
}

TEST_F(BottomPanel, ARefusedPurchaseStillClosesTheWindowAndRunsAOneSecondCountdown) {
    t.frames(1);
    // The actual coins reach the price but the readout is one short, and the purchase goes by the
    // readout: nothing is taken and the timer stays 0.
    hv.current_coins = price();
    hv.coins = price() - 1; // the readout has not rolled up yet
    panel.showBuffSpeedWindow();
    panel.activateBuffSpeed();
    EXPECT_EQ(hv.current_coins, price());
    EXPECT_EQ(hv.speedTimer, 0);
    EXPECT_FALSE(shown(panel.doubleSpeedWindow));
    EXPECT_EQ(click.plays(), 1);
    EXPECT_EQ(text(panel.buff_speed), "2X: 00:00");
    // The countdown was started with nothing on the timer, so it writes 00:00, waits its one
    // second and ends.
    second();
    EXPECT_FALSE(panel.speedCountdownLive());
    EXPECT_EQ(hv.speedTimer, 0);
}

// --- a reset while a countdown of the same buff is live --------------------------------------------

TEST_F(BottomPanel, ARewardWhileTheBuffCountsDownKeepsItsFreshTimer) {
    // The old countdown's next tick falls 1.0 second in. The reward comes at 0.5 and the check at
    // 1.1, so that tick has passed and must not have replaced the fresh time with 119.
    counting(120);
    t.seconds(0.5);
    hv.startSpeedBuffTime(); // what a finished video does first
    panel.speedTimerAfterReward();
    t.seconds(0.6);
    EXPECT_EQ(hv.speedTimer, fresh()) << "the countdown must not write back its own 119";
    EXPECT_EQ(t.store.getInt("speedTimer"), fresh());
    EXPECT_EQ(text(panel.buff_speed), speedClock(fresh()));
    second();
    EXPECT_EQ(hv.speedTimer, fresh() - 1);
    second();
    EXPECT_EQ(hv.speedTimer, fresh() - 2) << "one second a second: a single countdown";
    // Both the old countdown and the reward's start have had their chance to run, and one sequence
    // is left. Two would take off two seconds a second.
    EXPECT_EQ(w.runningSequences(), 1u);
}

TEST_F(BottomPanel, APurchaseInTheLastSecondAfterZeroKeepsItsFreshTimer) {
    // Brings the timer to 0 while the old countdown still waits out its last second, the narrow
    // gap in which the buff can be bought again.
    counting(1);
    second();
    t.frames(1); // the hero state derives the flag in its next step
    ASSERT_EQ(hv.speedTimer, 0);
    ASSERT_FALSE(hv.speedMultiplier) << "the buff is off, so it can be bought again";
    ASSERT_TRUE(panel.speedCountdownLive());
    coins(price());
    panel.activateBuffSpeed();
    EXPECT_EQ(hv.speedTimer, fresh());
    second();
    EXPECT_EQ(hv.speedTimer, fresh()) << "the last run of the old countdown must not end the new buff";
    EXPECT_EQ(t.store.getInt("speedTimer"), fresh());
    EXPECT_EQ(text(panel.buff_speed), speedClock(fresh()));
    // Three seconds after the purchase only two have been counted, because the first one went by
    // with the old countdown's last wait.
    second();
    second();
    EXPECT_EQ(hv.speedTimer, fresh() - 2);
    EXPECT_EQ(w.runningSequences(), 1u);
}

TEST_F(BottomPanel, AnotherStartWhileACountdownRunsAddsNoSecondCountdown) {
    counting(10);
    // Starts the sequence directly, past the checks of a purchase, so the sequence itself has to
    // notice that one is already live.
    panel.startSequence(panel.startBuffSpeedTimer());
    panel.autoTimerAfterReward(); // a different buff: its own countdown
    EXPECT_EQ(w.runningSequences(), 2u);
    // Three seconds take 10 down to 7; two speed countdowns side by side would have left 4.
    for (int i = 0; i < 3; ++i) second();
    EXPECT_EQ(hv.speedTimer, 7);
}

TEST_F(BottomPanel, ACountdownEndedBySwitchingThePanelOffCanStartAgain) {
    counting(50);
    // Switching the object off ends its sequences, and switching it on again does not bring them
    // back.
    panel.object().setActive(false);
    panel.object().setActive(true);
    panel.speedTimerAfterReward(); // the flag is still set: nothing
    // The multiplier flag follows the timer only when the hero state takes its next step, so the
    // zero needs a frame before the start is accepted.
    hv.speedTimer = 0;
    t.frames(1);
    panel.speedTimerAfterReward();
    // The ended countdown must not leave itself marked as live, or this new start would be turned
    // away like the one in the test above.
    EXPECT_TRUE(panel.speedCountdownLive());
    EXPECT_EQ(w.runningSequences(), 1u);
}

// --- the final fight -------------------------------------------------------------------------------

TEST_F(BottomPanel, TheFinalFightOpensFromStageTwenty) {
    struct Row {
        std::int32_t stage;
        bool live;
    };
    // Both sides of the limit at 20, the first stage, and one well past the limit, since the warp
    // stays open after it.
    const Row rows[] = {{1, false}, {19, false}, {20, true}, {35, true}};
    t.frames(1);
    for (const Row& r : rows) {
        hv.currentLvl = r.stage;
        // Opens two other windows first so that closing them can be seen.
        panel.showBuffSpeedWindow();
        panel.showIngameSkillsWindow();
        panel.showFinalFightDialogWindow();
        EXPECT_FALSE(shown(panel.doubleSpeedWindow)) << "the final-fight window closes the others first";
        EXPECT_FALSE(shown(panel.skillsWindow));
        EXPECT_TRUE(shown(panel.finalFightWindow));
        EXPECT_TRUE(shown(panel.cancelBtn));
        EXPECT_EQ(shown(panel.finalFightActiveBtn), r.live) << "stage " << r.stage;
        EXPECT_EQ(shown(panel.finalFightDisabledBtn), !r.live) << "stage " << r.stage;
        // Closing windows lets time run again, so the pause has to be set after the others are
        // closed.
        EXPECT_EQ(timeScale(), 0);
    }
}

TEST_F(BottomPanel, TheWarpRefillsTheKnightsSpAndLoadsTheFinalFight) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vigil_warp_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir / "scenes");
    // The smallest scene the warp can load. The temporary stream is destroyed at the end of the
    // statement, so the file is written out and closed before anything reads it.
    std::ofstream(dir / "scenes" / "scene_final_fight.json") << R"({"objects": [{"name": "Arena"}]})";
    w.setDataDirectory(dir);

    knightBehavior& knight = t.make<knightBehavior>("knightBehavior", "Hero");
    hv.spLvl = 2;
    // The knight takes its first step before its sp is emptied, so the full value seen later can
    // come only from the warp.
    t.frames(1);
    knight.sp = 0;
    hv.currentLvl = 20;
    panel.showFinalFightDialogWindow();
    panel.warpToDemon();
    EXPECT_EQ(timeScale(), 1);
    EXPECT_EQ(knight.sp, knight.currentMaxSp());
    EXPECT_EQ(t.store.getInt("sp"), 2 + 4 + 1);
    // The warp only asks for the scene and the load happens in the next frame. From here on the
    // test uses neither the panel nor the knight, which belong to the scene left behind.
    t.frames(1);
    EXPECT_EQ(w.sceneName(), "scene_final_fight");
    // The hero state must outlive the change of scene, since it carries the progress across.
    EXPECT_NE(w.find("HeroVariables"), nullptr);
    std::filesystem::remove_all(dir);
}

// --- the fixed step --------------------------------------------------------------------------------

TEST_F(BottomPanel, TheFixedStepShowsSkillsSpPricesTheSwordAndTheBuffs) {
    // The constructor leaves arsenal unset, so this test supplies its own, with four pictures for
    // levels 0 to 3.
    SceneObject& arsenal = w.create("Arsenal", &panel.object());
    w.add<Image>(arsenal, "Image").picture = "weapon_0";
    auto& pictures = w.add<RandomSprite>(arsenal, "RandomSprite");
    pictures.sprites = {"weapon_0", "weapon_1", "weapon_2", "weapon_3"};
    pictures.currentSprite = 0;
    panel.arsenal = &arsenal;
    // Differs from every sprite name, so even a switch to the picture of level 0 would be noticed.
    arsenal.get<Image>()->picture = "set by the scene";

    // Only healing is unlocked, so the double-damage button, shown by the fixture, has to be
    // hidden. Its price label is written all the same.
    hv.skillHealActive = true;
    hv.skillHealLvl = 3;
    hv.skillDoubleDamageLvl = std::numeric_limits<std::int32_t>::max();
    t.frames(3);
    EXPECT_TRUE(shown(panel.SkillHealBtn));
    EXPECT_FALSE(shown(panel.SkillDdamageBtn));
    EXPECT_EQ(text(panel.skill_heal), std::to_string(t.balance().healAmount(3)) + "SP");
    EXPECT_EQ(text(panel.skill_ddamage), "99.9KSP") << "the capped price, short: in five figures it runs into the next";
    EXPECT_EQ(arsenal.get<Image>()->picture, "set by the scene") << "level 0 never switches the picture";
    EXPECT_FALSE(shown(panel.DoubleSpeedActiveBtn));

    // Level 3 selects the fourth picture, and a running auto timer lights its own indicator and
    // not the speed one.
    hv.swordLvl = 3;
    hv.autoTimer = 30;
    t.frames(2);
    EXPECT_EQ(arsenal.get<Image>()->picture, "weapon_3");
    EXPECT_TRUE(shown(panel.AutoAttackActiveBtn));
    EXPECT_FALSE(shown(panel.DoubleSpeedActiveBtn));
}

// The prices are kept between steps: a balance put in over the old one (a reload) must still
// reach the SP labels and the buy buttons at the next step, levels and coins unchanged.
TEST_F(BottomPanel, ANewBalanceRepricesTheSkillsAndTheBuffsAtTheNextStep) {
    hv.skillHealLvl = 2;
    hv.skillDoubleDamageLvl = 2;
    // Exactly the old price, so a rise of one coin is enough to hide the purchase buttons.
    coins(price());
    t.frames(3);
    ASSERT_TRUE(shown(panel.doubleSpeedNoAdsPurchaseBtn));
    // Changes a copy and puts it in whole. The expected texts are worked out from that copy, so
    // they hold only if the panel drops its kept prices.
    Balance dearer = t.balance();
    dearer.skills.heal.plus += 7;
    dearer.skills.doubleDamageSp.plus += 9;
    dearer.prices.buff.plus += 1;
    t.engine->gameData.put(dearer);
    t.frames(3);
    EXPECT_EQ(text(panel.skill_heal), std::to_string(dearer.healAmount(2)) + "SP");
    EXPECT_EQ(text(panel.skill_ddamage), std::to_string(dearer.doubleDamageSp(2)) + "SP");
    EXPECT_FALSE(shown(panel.doubleSpeedNoAdsPurchaseBtn)) << "one coin short of the new price";
    EXPECT_FALSE(shown(panel.autoAttackNoAdsPurchaseBtn));
}

TEST_F(BottomPanel, TheFixedStepShowsTheActiveLayoutsPurchaseButtonsByTheUncappedPrice) {
    struct Row {
        bool ads;
        std::int32_t strLvl, coins;
        bool button;
    };
    const Row rows[] = {{false, 0, price(0) - 1, false},
                        {false, 0, price(0), true},
                        {true, 1, price(1), true},
                        {true, 1, price(1) - 1, false},
                        // Capped at 999999999 for the window, but past the coin cap either way.
                        {false, std::numeric_limits<std::int32_t>::max(), HeroVariables::kCoinCap, false}};
    for (const Row& r : rows) {
        panel.adsAvailable = r.ads;
        // Level and maximum move together, so the level is never above its own maximum.
        hv.strLvl = hv.strMax = r.strLvl;
        coins(r.coins);
        const Ref& other = r.ads ? panel.doubleSpeedNoAdsPurchaseBtn : panel.doubleSpeedAdsPurchaseBtn;
        // The inactive layout's button starts opposite to the expected state and must stay so. In
        // the first row, one coin short, it is shown and remains shown while the active one is
        // hidden.
        other->setActive(!r.button);
        t.frames(3);
        EXPECT_EQ(shown(r.ads ? panel.doubleSpeedAdsPurchaseBtn : panel.doubleSpeedNoAdsPurchaseBtn), r.button)
            << r.strLvl << "/" << r.coins;
        // Both buffs share one price, so the auto button must agree with the speed button in every
        // row.
        EXPECT_EQ(shown(r.ads ? panel.autoAttackAdsPurchaseBtn : panel.autoAttackNoAdsPurchaseBtn), r.button);
        EXPECT_EQ(shown(other), !r.button) << "left alone";
    }
}

} // namespace
} // namespace vigil
