/*
 * Exercises HeroVariables, the hero's in-memory state, against the key-value store that persists
 * it. The fixture supplies a hero hv, its store and a test engine t; a test seeds fields or keys,
 * calls a method or advances frames, then compares fields with stored values. The two sides can
 * differ on purpose: a continue copies the store into fields, purchases and rewards write back,
 * and the frame step clamps attribute levels in memory without touching their stored values.
 * current_coins is the balance, while coins is the readout that trails it. Tables that need an
 * untouched hero build a new TestEngine per row.
 */
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroFixture.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

namespace vigil {
namespace {

using test::copyStore;
using test::expectFreshHero;
using test::expectInitialRecord;
using test::FakeProgressBar;
using test::HeroTest;
using test::kInitialInts;
using test::kMax;
using test::kMin;

// --- the initial record and the "tag" protocol ---------------------------------------------------

TEST_F(HeroTest, NewGameThenContinueLeavesTheInitialRecordMarkedValid) {
    // A well-played save, so every key of the record must really be rewritten.
    store.setInt("tag", 1);
    // Shifting each value by 77 makes it differ from the initial one, so a key that the new game
    // failed to rewrite would keep the shifted value and fail the comparison.
    for (const auto& [key, value] : kInitialInts) store.setInt(key, value + 77);
    store.setString("currentStage", "scene_9");
    // The fields are dirtied as well, because a new game has to reset the hero in memory and not
    // just the store.
    hv.skillHealActive = hv.skillDoubleDamageActive = true;
    hv.firstTime = false;

    hv.StartNewGame();
    expectInitialRecord(store, 0);
    expectFreshHero(hv);
    EXPECT_FALSE(hv.activeGameTimer) << "new game does not start the game timer";
    EXPECT_EQ(t.log.lines().back(), "info: Data cleared");

    // The first continue after a new game raises tag from 0 to 1 and leaves the rest of the record
    // at its initial values.
    hv.ContinueGame();
    expectInitialRecord(store, 1);
    expectFreshHero(hv);
    EXPECT_TRUE(hv.activeGameTimer);
}

// The scene data may give the hero a base damage; the store only ever holds 0 for it. A new
// game keeps the in-memory value, and so must the continue that completes it from "tag" 0,
// while a continue of a valid save reads the stored one.
TEST_F(HeroTest, TheSceneDataBaseDamageOutlivesANewGameAndItsContinue) {
    const Balance& b = t.balance();
    hv.defaultDamage = 40;
    hv.StartNewGame();
    // The arguments of damage are strength level, sword level and base damage, so this is a hero
    // with no levels and a base of 40.
    EXPECT_EQ(hv.damage, b.damage(0, 0, 40));
    hv.ContinueGame();
    EXPECT_EQ(hv.defaultDamage, 40);
    EXPECT_EQ(hv.damage, b.damage(0, 0, 40));

    hv.ContinueGame(); // "tag" is 1 now: the full load
    // The full load replaces the 40 in memory with the stored 0, and damage is recomputed inside
    // the same call, with no frame in between.
    EXPECT_EQ(hv.defaultDamage, 0);
    EXPECT_EQ(hv.damage, b.damage(0, 0, 0));
}

// A new game leaves tag at 0 whatever it was before. A continue without a tag starts from the
// initial record, so the hero gets 0 coins in spite of the stored 500. With tag 0 or 1 it loads
// the 500 and ends with tag 1. With 7 it loads nothing and leaves both the tag and the coins
// alone, yet still starts the timer.
TEST_F(HeroTest, TagDecidesWhatNewGameAndContinueDo) {
    struct Case {
        const char* name;
        // Empty means that the key is not written at all. A continue tells that apart from a
        // stored 0: the "absent" row ends with 0 coins, the "0" row with 500.
        std::optional<std::int32_t> tag;
        bool newGame;
        std::int32_t tagAfter;
        std::int32_t coinsAfter; // 0 = initial record, 500 = the save, 7 = left in memory
    };
    const Case cases[] = {
        {"absent, new game", std::nullopt, true, 0, 0},
        {"absent, continue", std::nullopt, false, 1, 0},
        {"0, new game", 0, true, 0, 0},
        {"0, continue", 0, false, 1, 500},
        {"1, new game", 1, true, 0, 0},
        {"1, continue", 1, false, 1, 500},
        {"7, new game", 7, true, 0, 0},
        {"7, continue", 7, false, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEngine e;
        auto& h = e.make<HeroVariables>("HeroVariables", "HeroVariables");
        if (c.tag) e.store.setInt("tag", *c.tag);
        e.store.setInt("currentCoins", 500);
        e.store.setInt("stageNum", 4);
        // 7 matches neither the stored 500 nor the initial 0, so the coins after the call tell
        // which of the three outcomes took place.
        h.coins = h.current_coins = 7;

        c.newGame ? h.StartNewGame() : h.ContinueGame();
        EXPECT_EQ(e.store.getInt("tag"), c.tagAfter);
        EXPECT_EQ(h.current_coins, c.coinsAfter);
        EXPECT_EQ(h.coins, c.coinsAfter);
        EXPECT_EQ(h.activeGameTimer, !c.newGame) << "continue starts the timer, whatever it loads";
    }
}

// Plays between a new game and its continue, while tag is still 0. The balance goes from 0 to 50
// with the reward, then loses 30 for strength and 10 for the heal skill, which leaves the 10
// checked below. If the continue wrote the initial record again at tag 0, this progress would be
// lost.
TEST_F(HeroTest, ContinueAfterNewGameKeepsWhatWasRecordedMeanwhile) {
    hv.StartNewGame();
    // The road through the cutscene: its dialogue sets the flag, then some play before the
    // scene that continues the game.
    store.setInt("cutscene", 1);
    store.setInt("sp", 4);
    // The reward sets the readout to the old balance, which is 0, so without the frames that
    // follow the purchase of 30 would be refused.
    hv.giveReward(50);
    t.frames(50); // the readout rolls up to the balance, which purchases are judged against
    hv.increaseStrenght(30);
    hv.increaseSkillHeal(10, false);
    hv.startAutoBuffTime();

    const Balance& b = t.balance();
    // Shared by both heroes, so that a continue after a restart and one within the same session
    // are held to the same result.
    auto expectKept = [&b](Store& s, const HeroVariables& h) {
        EXPECT_EQ(s.getInt("tag"), 1);
        EXPECT_EQ(s.getInt("cutscene"), 1) << "the cutscene would play a second time";
        EXPECT_EQ(s.getInt("currentCoins"), 10);
        EXPECT_EQ(s.getInt("strLvl"), 1);
        EXPECT_EQ(s.getInt("skillHealActive"), 1);
        EXPECT_EQ(s.getInt("kill_count"), 1);
        EXPECT_EQ(s.getInt("sp"), 4);
        EXPECT_EQ(s.getInt("autoTimer"), b.buffs.autoSeconds);
        EXPECT_EQ(h.current_coins, 10);
        EXPECT_EQ(h.strLvl, 1);
        EXPECT_TRUE(h.skillHealActive);
        EXPECT_EQ(h.autoTimer, b.buffs.autoSeconds);
        EXPECT_EQ(h.damage, b.damage(1, 0, 0));
    };

    // The application closed before the continue: a fresh hero must find it all in the store.
    test::TestEngine restarted;
    // The copy has to be taken before hv continues: it then still holds tag 0, and the fresh hero
    // goes through the same completion as hv does later.
    copyStore(store, restarted.store);
    auto& fresh = restarted.make<HeroVariables>("HeroVariables", "HeroVariables");
    fresh.ContinueGame();
    expectKept(restarted.store, fresh);

    hv.ContinueGame();
    expectKept(store, hv);
}

TEST_F(HeroTest, ContinueLoadsFlagsAndFirstTimeOnlyFromValuesItKnows) {
    struct Case {
        std::int32_t stored;
        bool before, after;
    };
    // A stored 1 sets firstTime and a stored 0 clears it. 5 is neither, so the field keeps what it
    // had, which is tried from both true and false.
    for (const Case c : {Case{1, false, true}, Case{0, true, false}, Case{5, true, true}, Case{5, false, false}}) {
        SCOPED_TRACE(c.stored);
        store.setInt("tag", 1);
        store.setInt("firstTime", c.stored);
        hv.firstTime = c.before;
        hv.ContinueGame();
        EXPECT_EQ(hv.firstTime, c.after);
    }

    // Skill flags only ever turn on from a load.
    store.setInt("skillHealActive", 0);
    store.setInt("skillDoubleDamageActive", 1);
    // The heal flag disagrees with its stored 0 and stays on, while the damage flag is turned on
    // by its stored 1.
    hv.skillHealActive = true;
    hv.ContinueGame();
    EXPECT_TRUE(hv.skillHealActive);
    EXPECT_TRUE(hv.skillDoubleDamageActive);
}

// --- derived values and the per-frame step -------------------------------------------------------

// Every frame the hero state takes its damage and critical bonus from the balance's curves (their
// figures and caps: tests/state/balanceTest.cpp), whatever the levels.
TEST_F(HeroTest, DerivedDamageAndCriticalFollowTheBalanceEveryFrame) {
    struct Case {
        std::int32_t str, agi, sword, base;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {10, 0, 1, 0},
        {99, 0, 9, 0},
        {0, 99, 0, 0},
        {0, 0, 200, 0},
        {0, 0, -5, 0},
        {0, 0, 0, 99997},
        {317, 0, 0, 0},
        {0, 46341, 0, 0},
        {kMax, kMax, kMax, 0},
        {kMax, 0, kMax, kMin}, // the sum stays huge even after the most
                               // negative base
        {0, 0, 0, -100},
    };
    // Expected values come from the engine's own Balance, so the table checks that the hero feeds
    // the right inputs to the curves, and retuning the curves does not break it.
    const Balance& b = t.balance();
    hv.strMax = hv.agiMax = kMax; // let the levels through the clamp
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "str " << c.str << " agi " << c.agi << " sword " << c.sword << " base " << c.base);
        hv.strLvl = c.str;
        hv.agiLvl = c.agi;
        hv.swordLvl = c.sword;
        hv.defaultDamage = c.base;
        // Assigning the levels does not change damage or critDamage by itself; the next frame
        // derives both from the fields.
        t.frames(1);
        EXPECT_EQ(hv.damage, b.damage(c.str, c.sword, c.base));
        EXPECT_EQ(hv.critDamage, b.criticalBonus(c.agi));
    }
}

// ContinueGame derives damage and critical bonus itself, from the levels exactly as stored.
// Agility at kMin therefore yields a critDamage of kMax until the first frame clamps the level.
TEST_F(HeroTest, LoadRecomputesFromTamperedLevelsBeforeAnyFrame) {
    store.setInt("tag", 1);
    store.setInt("strLvl", kMin);
    store.setInt("agiLvl", kMin);
    store.setInt("swordLvl", kMax);
    hv.ContinueGame();
    EXPECT_EQ(hv.damage, 99999);
    EXPECT_EQ(hv.critDamage, kMax);

    t.frames(1); // the clamp pulls the attributes to 0; the sword is not clamped
    EXPECT_EQ(hv.strLvl, 0);
    EXPECT_EQ(hv.swordLvl, kMax);
    // Strength is 0 by now, but the sword level at kMax is enough to hold damage at 99999.
    EXPECT_EQ(hv.damage, 99999);
    // The bonus already belongs to agility 0 after a single frame, so within a frame the clamp has
    // to run before the derived values are computed. In the other order this would still be kMax.
    EXPECT_EQ(hv.critDamage, t.balance().criticalBonus(0));
}

TEST_F(HeroTest, AttributesAreClampedOnTheNextFrameButNotInTheStore) {
    using Level = std::int32_t HeroVariables::*;
    // GCC 12 with UBSan calls through a member pointer on the wrong object when the object is the
    // fixture's reference member, so the tables below go through a local reference.
    HeroVariables& h = hv;
    const Level levels[] = {&HeroVariables::strLvl, &HeroVariables::agiLvl, &HeroVariables::hpLvl,
                            &HeroVariables::spLvl};
    for (Level level : levels) {
        // A fresh hero's maximum is 99: 120 drops to 99 and -4 rises to 0, while both bounds and
        // the 50 between them pass unchanged.
        for (const auto& [in, out] :
             {std::pair{120, 99}, std::pair{-4, 0}, std::pair{99, 99}, std::pair{0, 0}, std::pair{50, 50}}) {
            h.*level = in;
            t.frames(1);
            EXPECT_EQ(h.*level, out) << in;
        }
    }
    hv.hpMax = 10;
    hv.hpLvl = 11;
    hv.swordLvl = 200;
    hv.skillHealLvl = hv.skillDoubleDamageLvl = 500;
    // Out of range on purpose: the clamp works on the fields, so the frame must not write a
    // corrected level over this one.
    store.setInt("strLvl", 120);
    t.frames(1);
    EXPECT_EQ(hv.hpLvl, 10) << "the maximum comes from the field, not a constant";
    EXPECT_EQ(hv.swordLvl, 200);
    // 500 + 500: neither of the skill levels has been cut.
    EXPECT_EQ(hv.skillHealLvl + hv.skillDoubleDamageLvl, 1000);
    EXPECT_EQ(store.getInt("strLvl"), 120);
}

// A timer of 1 or 299 turns its flag on at the next frame and a timer of 0 turns it off. The
// second half swaps the two timers, so each flag is seen both on and off, and a flag tied to the
// wrong timer would fail.
TEST_F(HeroTest, BuffFlagsFollowTheTimersEachFrame) {
    hv.speedTimer = 1;
    hv.autoTimer = 0;
    t.frames(1);
    EXPECT_TRUE(hv.speedMultiplier);
    EXPECT_FALSE(hv.autoAttack);
    hv.speedTimer = 0;
    hv.autoTimer = 299;
    t.frames(1);
    EXPECT_FALSE(hv.speedMultiplier);
    EXPECT_TRUE(hv.autoAttack);
}

TEST_F(HeroTest, TheBackKeyIsLeftToThePauseMenu) {
    t.frames(3);
    t.engine->input.queueKey(Key::Escape);
    t.frames(1);
    EXPECT_FALSE(t.app.quitRequested()) << "the pause asks first; its QUIT quits";
}

// --- rewards -------------------------------------------------------------------------------------

TEST_F(HeroTest, RewardJumpsTheReadoutThenRollsUp) {
    // setBalance takes the readout first and the balance second, so the readout lags at 50 while
    // 80 is owned. The reward moves the readout to the old balance, 80, and raises the balance to
    // 90.
    setBalance(50, 80);
    hv.giveReward(10);
    EXPECT_EQ(hv.coins, 80);
    EXPECT_EQ(hv.current_coins, 90);
    EXPECT_EQ(store.getInt("currentCoins"), 90);
    EXPECT_EQ(store.getInt("kill_count"), 1);
    // The readout gains one coin per frame: 5 frames bring it from 80 to 85. Of the next 20 it
    // needs 5, then it rests at 90 and does not overshoot.
    t.frames(5);
    EXPECT_EQ(hv.coins, 85);
    t.frames(20);
    EXPECT_EQ(hv.coins, 90);
}

TEST_F(HeroTest, RewardsAreCappedAndCountKillsOnlyFromGiveReward) {
    struct Case {
        std::int32_t balance, reward, after;
    };
    // 99999990 + 5000 is cut to 99999999. A negative reward deducts, so 100 - 30 gives 70, and
    // kMin - 1 stays at kMin instead of wrapping round.
    const Case cases[] = {
        {99999990, 5000, 99999999}, {99999999, 1, 99999999}, {0, kMax, 99999999}, {100, -30, 70}, {kMin, -1, kMin}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.balance);
        setBalance(0, c.balance);
        hv.giveReward(c.reward);
        EXPECT_EQ(hv.current_coins, c.after);
        EXPECT_EQ(store.getInt("currentCoins"), c.after);
    }
    // The rows share one hero and one store, so the five calls add up; capped and negative rewards
    // count as kills too.
    EXPECT_EQ(store.getInt("kill_count"), 5);

    // The kill counter saturates: one more kill at kMax must not wrap to a negative count.
    store.setInt("kill_count", kMax);
    hv.giveReward(1);
    EXPECT_EQ(store.getInt("kill_count"), kMax);

    store.setInt("kill_count", 3);
    // The reward of addReward is at least 499, since 99999500 reaches the cap. It moves the
    // readout to the old balance as giveReward does, but kill_count stays at 3.
    setBalance(0, 99999500);
    hv.addReward();
    EXPECT_EQ(hv.coins, 99999500);
    EXPECT_EQ(hv.current_coins, 99999999);
    EXPECT_EQ(store.getInt("currentCoins"), 99999999);
    EXPECT_EQ(store.getInt("kill_count"), 3);
}

TEST_F(HeroTest, GiveRewardPlaysWhateverTheMiscSourceHolds) {
    SoundSource& misc = makeSource("Misc");
    hv.miscEffects = &misc.object();
    // giveReward does not choose a clip, so the one set here must still be on the source
    // afterwards.
    misc.clip = "swordHit";
    hv.giveReward(1);
    EXPECT_EQ(misc.plays(), 1);
    EXPECT_EQ(misc.clip, "swordHit");
    // Called while effects are still on, so its silence is its own and not due to the switch. The
    // giveReward after it is silent because fxActive is off, which keeps the total at 1.
    hv.addReward();
    hv.fxActive = false;
    hv.giveReward(1);
    EXPECT_EQ(misc.plays(), 1);
}

// --- purchases -----------------------------------------------------------------------------------

TEST_F(HeroTest, PurchaseIsJudgedAgainstTheReadout) {
    struct Case {
        const char* name;
        std::int32_t readout, balance, cost;
        bool accepted;
        std::int32_t after;
    };
    // A purchase is accepted when the readout is at least the cost. The cost then comes off the
    // balance and the readout takes the result, so 50 shown and 80 owned with a cost of 50 end at
    // 30 for both. Results saturate: kMax - kMin stays kMax and kMin - 1 stays kMin. With readout
    // kMin and cost kMax a plain 32-bit subtraction would overflow, so the comparison has to be
    // made without it.
    const Case cases[] = {
        {"balance would cover it, readout does not", 50, 80, 60, false, 80},
        {"exactly the readout", 100, 100, 100, true, 0},
        {"deducted from the balance", 50, 80, 50, true, 30},
        {"free", 10, 10, 0, true, 10},
        {"negative cost pays out", 10, 10, -5, true, 15},
        {"negative cost past the top", 10, kMax, kMin, true, kMax},
        {"readout minus cost would wrap", kMin, 0, kMax, false, 0},
        {"balance minus cost past the bottom", 5, kMin, 1, true, kMin},
    };
    // This bar lives in the fixture's world. The rows below run in engines of their own, so their
    // accepted purchases do not reach it and its count is still 0 after the loop.
    FakeProgressBar& bar = makeProgressBar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestEngine e;
        auto& h = e.make<HeroVariables>("HeroVariables", "HeroVariables");
        h.coins = c.readout;
        h.current_coins = c.balance;
        h.increaseStrenght(c.cost);
        EXPECT_EQ(h.current_coins, c.after);
        EXPECT_EQ(h.coins, c.accepted ? c.after : c.readout);
        EXPECT_EQ(h.strLvl, c.accepted ? 1 : 0);
        // A refusal writes no key at all. The value alone could not show that, because getInt
        // gives 0 for a missing key.
        EXPECT_EQ(e.store.hasKey("strLvl"), c.accepted);
        EXPECT_EQ(e.store.hasKey("currentCoins"), c.accepted);
        EXPECT_EQ(e.store.getInt("currentCoins"), c.accepted ? c.after : 0);
    }

    setBalance(20, 20);
    hv.increaseStrenght(30);
    EXPECT_EQ(bar.refreshes, 0) << "a refused purchase refreshes nothing";
    hv.increaseStrenght(5);
    EXPECT_EQ(bar.refreshes, 1);
}

TEST_F(HeroTest, EveryLevelPurchaseRaisesAndStoresItsOwnLevel) {
    struct Case {
        void (HeroVariables::*buy)(std::int32_t);
        std::int32_t HeroVariables::*level;
        const char* key;
    };
    // Ties a method to the field and key it must change. The two-entry check in the loop, level
    // plus currentCoins, catches a method that stores a second level as well.
    const Case cases[] = {{&HeroVariables::increaseStrenght, &HeroVariables::strLvl, "strLvl"},
                          {&HeroVariables::increaseAgility, &HeroVariables::agiLvl, "agiLvl"},
                          {&HeroVariables::increaseHp, &HeroVariables::hpLvl, "hpLvl"},
                          {&HeroVariables::increaseSp, &HeroVariables::spLvl, "spLvl"},
                          {&HeroVariables::increaseSwordLvl, &HeroVariables::swordLvl, "swordLvl"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        test::TestEngine e; // no "ProgressBar" here: the refresh is simply skipped
        auto& h = e.make<HeroVariables>("HeroVariables", "HeroVariables");
        h.coins = h.current_coins = 1000;
        h.*c.level = 99; // no maximum applies to a purchase
        (h.*c.buy)(300);
        EXPECT_EQ(h.*c.level, 100);
        EXPECT_EQ(e.store.getInt(c.key), 100);
        EXPECT_EQ(e.store.getInt("currentCoins"), 700);
        EXPECT_EQ(e.store.entries().size(), 2u) << "no other level touched";

        // The level saturates at kMax instead of overflowing. A cost of 0 keeps the purchase
        // affordable, so the unchanged level does not come from a refusal.
        h.*c.level = kMax;
        (h.*c.buy)(0);
        EXPECT_EQ(h.*c.level, kMax);
    }
}

// The second argument tells the purchase whether the skill counts as unlocked already. With false
// it sets and stores the active flag and leaves the level as it is; with true it raises and stores
// the level and leaves the flag as it is.
TEST_F(HeroTest, SkillPurchaseUnlocksFirstThenLevels) {
    FakeProgressBar& bar = makeProgressBar();
    setBalance(100, 100);

    hv.increaseSkillHeal(10, false);
    EXPECT_TRUE(hv.skillHealActive);
    EXPECT_EQ(store.getInt("skillHealActive"), 1);
    EXPECT_EQ(hv.skillHealLvl, 1);
    // The level is already 1 in memory, and the unlock does not store it. Its key appears with the
    // first upgrade, which takes it from 1 to 2.
    EXPECT_FALSE(store.hasKey("skillHealLvl"));

    hv.increaseSkillHeal(10, true);
    EXPECT_EQ(hv.skillHealLvl, 2);
    EXPECT_EQ(store.getInt("skillHealLvl"), 2);

    hv.increaseSkillDamage(10, true); // the caller's flag decides, not the field
    EXPECT_FALSE(hv.skillDoubleDamageActive);
    EXPECT_EQ(hv.skillDoubleDamageLvl, 2);
    EXPECT_EQ(store.getInt("skillDoubleDamageLvl"), 2);

    hv.increaseSkillDamage(10, false);
    EXPECT_TRUE(hv.skillDoubleDamageActive);
    EXPECT_EQ(store.getInt("skillDoubleDamageActive"), 1);
    EXPECT_EQ(hv.skillDoubleDamageLvl, 2);

    // Four accepted purchases at 10 each take 100 down to 60, with one bar refresh for each of
    // them.
    EXPECT_EQ(store.getInt("currentCoins"), 60);
    EXPECT_EQ(bar.refreshes, 4);

    // One coin more than the 60 left, so level and balance stay as they are.
    hv.increaseSkillHeal(61, true);
    EXPECT_EQ(hv.skillHealLvl, 2);
    EXPECT_EQ(hv.current_coins, 60);
}

TEST_F(HeroTest, BuffPurchaseSetsAFreshTimer) {
    FakeProgressBar& bar = makeProgressBar();
    struct Case {
        void (HeroVariables::*buy)(std::int32_t);
        void (HeroVariables::*grant)();
        std::int32_t HeroVariables::*timer;
        const char* key;
    };
    const Case cases[] = {
        {&HeroVariables::buySpeedBuffTime, &HeroVariables::startSpeedBuffTime, &HeroVariables::speedTimer,
         "speedTimer"},
        {&HeroVariables::buyAutoBuffTime, &HeroVariables::startAutoBuffTime, &HeroVariables::autoTimer, "autoTimer"}};
    // The member pointers in the table are applied through this local reference, for the compiler
    // reason given at the clamp test.
    HeroVariables& h = hv; // see the clamp test
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::int32_t fresh =
            c.timer == &HeroVariables::speedTimer ? t.balance().buffs.speedSeconds : t.balance().buffs.autoSeconds;
        // Set again for each row, since hv is shared and the row before left 30. With 50 shown and
        // 80 owned, a cost of 60 is refused although the balance would cover it, and a cost of 50
        // leaves 80 - 50 = 30.
        setBalance(50, 80);
        // Time still left on the timer: a refused purchase keeps the 120, and an accepted one
        // replaces it with the full duration instead of adding to it.
        h.*c.timer = 120;
        (h.*c.buy)(60);
        EXPECT_EQ(h.*c.timer, 120) << "refused on the readout";
        (h.*c.buy)(50);
        EXPECT_EQ(h.*c.timer, fresh);
        EXPECT_EQ(store.getInt(c.key), fresh);
        EXPECT_EQ(hv.coins, 30);
        EXPECT_EQ(store.getInt("currentCoins"), 30);

        // The grant sets and stores the same duration as a purchase but costs nothing, so the
        // balance stays at 30.
        h.*c.timer = 3;
        (h.*c.grant)();
        EXPECT_EQ(h.*c.timer, fresh);
        EXPECT_EQ(store.getInt(c.key), fresh);
        EXPECT_EQ(hv.current_coins, 30);
    }
    // Buying a buff, unlike buying a level or a skill, does not refresh the progress bar.
    EXPECT_EQ(bar.refreshes, 0);
}

// --- stage counters ------------------------------------------------------------------------------

TEST_F(HeroTest, StageCounters) {
    hv.currentLvl = 3;
    // Raises the level in memory without storing it. increaseAndSaveStageNum raises it once more
    // and writes the result, so the level goes 3, 4, 5 and 5 is the first value stored.
    hv.increaseStageNum();
    EXPECT_EQ(hv.currentLvl, 4);
    EXPECT_FALSE(store.hasKey("stageNum"));
    hv.increaseAndSaveStageNum();
    EXPECT_EQ(hv.currentLvl, 5);
    EXPECT_EQ(store.getInt("stageNum"), 5);
    // Like the levels, the stage number stays at kMax instead of wrapping.
    hv.currentLvl = kMax;
    hv.increaseAndSaveStageNum();
    EXPECT_EQ(store.getInt("stageNum"), kMax);

    // After a death the counters are read back as the continue reads them: a tampered enemy
    // level below 0 (negative strikes: enemies that heal) comes back as 0.
    struct Case {
        std::optional<std::int32_t> stageNum;
        std::int32_t mobLvl, currentLvl, loadedMobLvl;
    };
    // A stage number that is missing, 0 or -3 loads as 1, and from 1 upwards it loads as stored.
    // The two rows with a negative mobLvl load it as 0.
    for (const Case c : {Case{std::nullopt, 0, 1, 0}, Case{0, 2, 1, 2}, Case{-3, 2, 1, 2}, Case{1, 4, 1, 4},
                         Case{5, 7, 5, 7}, Case{4, -20, 4, 0}, Case{kMax, kMin, kMax, 0}}) {
        test::TestEngine e;
        auto& h = e.make<HeroVariables>("HeroVariables", "HeroVariables");
        if (c.stageNum) e.store.setInt("stageNum", *c.stageNum);
        // A mobLvl of 0 leaves the key out, so the first row also covers a missing one.
        if (c.mobLvl) e.store.setInt("mobLvl", c.mobLvl);
        // 9 is not an expected result in this table, so a counter that was not read back would
        // show.
        h.currentLvl = h.mobLvl = 9;
        h.resetStageNumAndMobLvl();
        EXPECT_EQ(h.currentLvl, c.currentLvl);
        EXPECT_EQ(h.mobLvl, c.loadedMobLvl);
        EXPECT_EQ(e.store.getInt("mobLvl"), c.mobLvl) << "the store keeps its value until a write";
    }
}

// --- the game timer ------------------------------------------------------------------------------

TEST_F(HeroTest, GameTimerCountsWholeSecondsOfGameTime) {
    store.setInt("tag", 1);
    store.setInt("gametime", 100);
    hv.ContinueGame();
    // 60 frames make one second of game time, so the count moves on the 60th frame and not on the
    // 59th; a part of a second is not stored.
    t.frames(59);
    EXPECT_EQ(store.getInt("gametime"), 100);
    t.frames(1);
    EXPECT_EQ(store.getInt("gametime"), 101);
    t.seconds(2);
    EXPECT_EQ(store.getInt("gametime"), 103);

    // At time scale 0 the wait for the next second does not advance, however long the frames run.
    // Back at 1 the count goes on from 103 to 104.
    t.engine->clock.setTimeScale(0);
    t.seconds(5);
    EXPECT_EQ(store.getInt("gametime"), 103) << "a pause is not play time";
    t.engine->clock.setTimeScale(1);
    t.seconds(1);
    EXPECT_EQ(store.getInt("gametime"), 104);

    hv.StartGameTimer(); // already running: no second count beside it
    // A continue asks for the timer as well, while one is already running. A second count beside
    // it would make these 2 seconds add at least 4, where 104 has to become 106.
    hv.ContinueGame();
    t.seconds(2);
    EXPECT_EQ(store.getInt("gametime"), 106);

    hv.StartNewGame(); // the count restarts from the new record, and keeps running
    t.seconds(1);
    EXPECT_EQ(store.getInt("gametime"), 1);
}

TEST_F(HeroTest, StopLetsTheCurrentSecondFinish) {
    hv.StartGameTimer();
    t.seconds(0.5);
    // Stopping clears the flag at once but does not cancel the second under way: half a second
    // later it completes and stores 1. No further second begins after that.
    hv.StopGameTimer();
    EXPECT_FALSE(hv.activeGameTimer);
    t.seconds(0.5);
    EXPECT_EQ(store.getInt("gametime"), 1);
    t.seconds(3);
    EXPECT_EQ(store.getInt("gametime"), 1);

    // Restarted while a stopped second is still under way: the old wait counts its second and
    // ends, and only the new one carries on.
    hv.StartGameTimer();
    t.seconds(0.5);
    hv.StopGameTimer();
    hv.StartGameTimer();
    // In these 3 seconds the stopped wait completes its own second after 0.5, and the new one
    // completes three. With the 1 already stored that makes 1 + 1 + 3 = 5.
    t.seconds(3);
    EXPECT_EQ(store.getInt("gametime"), 5);
}

// --- sounds and the field table ------------------------------------------------------------------

TEST_F(HeroTest, EffectSoundsPutTheirClipOnTheirSource) {
    SoundSource& background = makeSource("Background");
    SoundSource& misc = makeSource("Misc");
    SoundSource& special = makeSource("Special");
    hv.backgroundEffects = &background.object();
    hv.miscEffects = &misc.object();
    hv.specialEffects = &special.object();
    hv.button = "button";
    hv.coinsFx = "coins";
    hv.damageFx = "damage";
    hv.deathFx = "death";
    hv.swordFx = "sword";
    hv.swingFx = "swing";
    hv.healFx = "heal";
    hv.thudFx = "thud";

    struct Case {
        void (HeroVariables::*play)();
        SoundSource* source;
        const char* clip;
    };
    // Button, coins, damage and death share the background source, and swing, heal and thud share
    // the special one, so a sound has to replace the clip that another left there.
    const Case cases[] = {
        {&HeroVariables::playButtonSfx, &background, "button"}, {&HeroVariables::playCoinsFx, &background, "coins"},
        {&HeroVariables::playDamageFx, &background, "damage"},  {&HeroVariables::playDeathFx, &background, "death"},
        {&HeroVariables::playSwordFx, &misc, "sword"},          {&HeroVariables::playSwingFx, &special, "swing"},
        {&HeroVariables::playHealFx, &special, "heal"},         {&HeroVariables::playThudFx, &special, "thud"}};
    HeroVariables& h = hv; // see the clamp test
    for (bool fx : {true, false}) {
        hv.fxActive = fx;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.clip);
            // Because sources are shared between sounds, plays are compared as a difference from
            // this count and not as a total.
            const int before = c.source->plays();
            // Overwritten first, so that the clip found afterwards must come from this call and
            // not from an earlier round.
            c.source->clip = "old";
            (h.*c.play)();
            EXPECT_EQ(c.source->clip, c.clip) << "the clip goes on even with effects off";
            EXPECT_EQ(c.source->plays(), before + (fx ? 1 : 0));
        }
    }
}

TEST_F(HeroTest, SceneDataAndControlsReachEveryFieldAndOperation) {
    const ClassInfo& info = hv.classInfo();
    // A member left out of the class's table still compiles, and the lack shows only when it is
    // looked up by name, as is done here.
    for (const char* name : {"savedGame",
                             "soundActive",
                             "fxActive",
                             "coins",
                             "current_coins",
                             "defaultDamage",
                             "critDamage",
                             "damage",
                             "strLvl",
                             "strMax",
                             "agiLvl",
                             "agiMax",
                             "hpLvl",
                             "hpMax",
                             "spLvl",
                             "spMax",
                             "swordLvl",
                             "swordMaxLvl",
                             "mobLvl",
                             "currentLvl",
                             "skillDoubleDamageActive",
                             "skillHealActive",
                             "skillHealLvl",
                             "maxHealLvl",
                             "skillDoubleDamageLvl",
                             "maxDoubleDamageLvl",
                             "firstTime",
                             "bgPlaying",
                             "speedMultiplier",
                             "speedTimer",
                             "autoAttack",
                             "autoTimer",
                             "activeGameTimer",
                             "backgroundMusic",
                             "backgroundEffects",
                             "miscEffects",
                             "specialEffects",
                             "button",
                             "coinsFx",
                             "damageFx",
                             "deathFx",
                             "swordFx",
                             "swingFx",
                             "healFx",
                             "thudFx",
                             "ads",
                             "intro",
                             "hills",
                             "skyTemple",
                             "castle",
                             "cave",
                             "forest",
                             "space",
                             "cutscene"})
        EXPECT_NE(info.field(name), nullptr) << name;
    EXPECT_EQ(info.field("gameTimer"), nullptr) << "private";

    for (const char* name :
         {"StartNewGame", "ContinueGame", "StartGameTimer", "StopGameTimer", "addReward", "startSpeedBuffTime",
          "startAutoBuffTime", "increaseAndSaveStageNum", "increaseStageNum", "resetStageNumAndMobLvl", "playButtonSfx",
          "playCoinsFx", "playDamageFx", "playDeathFx", "playSwordFx", "playSwingFx", "playHealFx", "playThudFx"})
        EXPECT_NE(info.op(name), nullptr) << name;

    // The one-integer operations as a buy button would call them.
    setBalance(10, 10);
    // The 10 coins cover the seven purchases at 1 each, so none is refused for lack of money.
    // giveReward takes its 1 as the amount to add.
    for (const char* name : {"increaseStrenght", "increaseAgility", "increaseHp", "increaseSp", "increaseSwordLvl",
                             "buySpeedBuffTime", "buyAutoBuffTime", "giveReward"})
        EXPECT_TRUE(t.world().invoke(hv.object(), name, std::int32_t{1})) << name;
    // Five level purchases, each taking its own level from 0 to 1.
    EXPECT_EQ(hv.strLvl + hv.agiLvl + hv.hpLvl + hv.spLvl + hv.swordLvl, 5);
    // Both buffs must have been set to their full duration for the sums to match.
    EXPECT_EQ(hv.speedTimer + hv.autoTimer, t.balance().buffs.speedSeconds + t.balance().buffs.autoSeconds);
}

} // namespace
} // namespace vigil
