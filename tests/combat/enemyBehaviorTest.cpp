/*
 * Checks an enemy from its set-up to its respawn: values scaled by level, the strike cycle, the
 * shared bars, hits and kills, and the speed buff. A test changes the enemy or the hero state,
 * lets frames run, then reads the result from the knight's HP, the bar widgets, the pool's
 * children or the log. Contact follows position: an enemy moved onto the knight touches him after
 * a step, and one moved back to x 500 lets go. Set-up runs in an enemy's first frame, so the tests
 * let a step pass before they engage it.
 */
#include "combat/enemyArena.hpp"
#include "combat/patrolBehavior.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vigil {
namespace {

using test::ArenaTest;
using test::EnemyTemplate;

// These two are used as levels in the table below, where the enemy must still agree with the
// balance at either end of the type.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// --- level scaling and the strike interval -------------------------------------------------------

// An enemy's values are its template's plus the balance's curves of its level (their figures:
// tests/state/balanceTest.cpp); the demon alone keeps its template's, but pays by its level too.
TEST_F(ArenaTest, LevelScalesHpSpDamageAndRewardsExceptForTheDemon) {
    struct Case {
        const char* tag;
        std::int32_t lvl;
        bool scaled;
    };
    const Case cases[] = {
        {"wasp", 0, true},      {"wasp", 3, true},        {"wasp", 10, true},      {"wasp", 50, true},
        {"bossBlob", 10, true}, {"bossDemon", 30, false}, {"BossDemon", 30, true}, // the kind is case-sensitive
        {"wasp", -3, true},     {"wasp", kMax, true},     {"wasp", kMin, true},
    };
    const Balance& b = t.balance();
    // One enemy serves all the cases and no frame runs, so its set-up never interferes; the values
    // come from the direct call in the loop.
    enemyBehavior& e = enemy(); // template 10 HP, 2 SP, 3 damage
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at level " + std::to_string(c.lvl));
        e.tag = c.tag;
        e.lvl = c.lvl;
        // A value no level gives: a recalculation that raised the maxima but forgot to refill HP
        // or SP would leave -7 behind.
        e.hp = e.sp = -7;
        e.recalcHpSpDamageReward();
        // The unscaled branch expects the bare template, 10 HP, 2 SP and 3 damage, while the
        // rewards further down have no such branch.
        const std::int32_t maxHp = c.scaled ? b.enemyMaxHp(10, c.lvl) : 10;
        const std::int32_t maxSp = c.scaled ? b.enemyMaxSp(2, c.lvl) : 2;
        EXPECT_EQ(e.maxHp, maxHp);
        EXPECT_EQ(e.hp, maxHp);
        EXPECT_EQ(e.maxSp, maxSp);
        EXPECT_EQ(e.sp, maxSp);
        EXPECT_EQ(e.strikeDamage(), c.scaled ? b.enemyDamage(3, c.lvl) : 3);
        EXPECT_EQ(e.coinReward(), b.enemyCoins(c.lvl));
        EXPECT_EQ(e.spReward(), b.enemySpReward(c.lvl));
    }
}

// The interval loses a fiftieth of a second per level and stops at 0.1. A line is logged just when
// the floor had to be applied, and it shows the subtraction that fell below it.
TEST_F(ArenaTest, StrikeIntervalShortensWithTheLevelDownToATenthOfASecond) {
    struct Case {
        const char* tag;
        float before;
        std::int32_t lvl;
        float after;
        std::optional<std::string> line;
    };
    // Level 46 takes 46 / 50 = 0.92 from 1 and would leave 0.08, so 0.1 is used and logged. Level
    // 5 takes 0.1 from an interval of 0, which would be negative, with the same outcome. The demon
    // skips the whole calculation, so even level 50 neither shortens its interval nor logs.
    const Case cases[] = {
        {"wasp", 3.0f, 50, 3.0f - 1.0f, std::nullopt},
        {"wasp", 1.0f, 46, 0.1f, "info: 1 - 0.92"},
        // In single precision 1 - 0.9 is 0.10000002, just above the floor.
        {"wasp", 1.0f, 45, 1.0f - 45 / 50.0f, std::nullopt},
        {"wasp", 0.0f, 5, 0.1f, "info: 0 - 0.1"},
        {"wasp", 2.5f, 0, 2.5f, std::nullopt},
        {"bossAlien", 1.0f, 50, 0.1f, "info: 1 - 1"},
        {"bossDemon", 1.0f, 50, 1.0f, std::nullopt},
    };
    enemyBehavior& e = enemy();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at level " + std::to_string(c.lvl));
        // The log grows over all the cases, so each one compares just the lines added since this
        // mark.
        const std::size_t linesBefore = t.log.lines().size();
        e.tag = c.tag;
        e.attackTime = c.before;
        e.manageAttackTime(c.lvl);
        // Exact comparison works because the expected values are computed in single precision too;
        // a double here would miss the level 45 case.
        EXPECT_EQ(e.attackTime, c.after);
        const std::vector<std::string> lines(t.log.lines().begin() + static_cast<std::ptrdiff_t>(linesBefore),
                                             t.log.lines().end());
        EXPECT_EQ(lines, c.line ? std::vector<std::string>{*c.line} : std::vector<std::string>{});
    }
}

// Set-up fills in a missing interval but does not shorten it: at level 10 the shortening would
// take 10 / 50 = 0.2 off and leave 2.8, yet exactly 3 is expected. An interval the template does
// set is kept.
TEST_F(ArenaTest, SetUpComputesTheLevelAndGivesAnUnsetIntervalThreeSeconds) {
    enemyBehavior& unset = enemy({.attackTime = 0}, 10);
    enemyBehavior& set = enemy({.attackTime = 1.5f}, 0);
    t.frames(1);
    EXPECT_EQ(unset.maxHp, 110);
    EXPECT_EQ(unset.hp, 110);
    EXPECT_EQ(unset.attackTime, 3.0f);
    EXPECT_EQ(set.attackTime, 1.5f);
    EXPECT_EQ(unset.pool.get(), &poolObject);
    EXPECT_EQ(unset.hpText.get(), &hpText.object());
}

// --- the strike cycle ----------------------------------------------------------------------------

TEST_F(ArenaTest, EngagedEnemyStrikesEveryIntervalUntilTheContactEnds) {
    // Level 0 still adds to the damage: a template value of 3 strikes for 4, so the knight's HP
    // falls in fours. It adds nothing to HP.
    enemyBehavior& e = enemy({.damage = 3, .attackTime = 1.0f});
    step();
    // Read after the first step, once the knight's own start has filled his HP.
    const std::int32_t full = knight.hp;
    engage(e);
    ASSERT_TRUE(e.engaged());
    t.seconds(0.9);
    EXPECT_EQ(knight.hp, full) << "the first strike waits a whole interval";
    t.seconds(0.2);
    EXPECT_EQ(knight.hp, full - 4);
    EXPECT_EQ(shown("heroNumber"), (std::vector<std::int32_t>{4}));
    t.seconds(1.0);
    EXPECT_EQ(knight.hp, full - 8);

    e.object().setPosition({500, 0, 0});
    step();
    EXPECT_FALSE(e.engaged());
    // The wait already running does not look at the contact again: it lands, and the cycle it
    // would start ends at once.
    t.seconds(1.0);
    EXPECT_EQ(knight.hp, full - 12);
    t.seconds(3);
    EXPECT_EQ(knight.hp, full - 12);
}

// A new touch starts a cycle without looking for one that is still waiting. The first cycle
// survives the short gap because contact is back by the time its strike lands, so it goes on.
TEST_F(ArenaTest, TouchingAgainWhileACycleWaitsRunsTwoCyclesSideBySide) {
    enemyBehavior& e = enemy({.damage = 3, .attackTime = 1.0f});
    step();
    const std::int32_t full = knight.hp;
    engage(e);
    t.seconds(0.5);
    e.object().setPosition({500, 0, 0});
    step();
    engage(e);
    // Strikes near 1.0 s and 1.5 s after the first touch, then each cycle once a second.
    t.seconds(0.5);
    EXPECT_EQ(knight.hp, full - 4);
    t.seconds(0.5);
    EXPECT_EQ(knight.hp, full - 8);
    // Both cycles strike once within this second, 2 * 4 = 8 more, which takes the total from 8 to
    // 16.
    t.seconds(1.0);
    EXPECT_EQ(knight.hp, full - 16);
}

TEST_F(ArenaTest, DeadKnightOrDeadEnemyEndsTheCycle) {
    enemyBehavior& e = enemy({.attackTime = 1.0f});
    step();
    const std::int32_t full = knight.hp;
    engage(e);
    knight.death = true;
    t.seconds(1.2);
    EXPECT_EQ(knight.hp, full);
    // The enemy still touches him here, so being alive again is not enough to restart the cycle;
    // that takes a new contact.
    knight.death = false;
    t.seconds(2);
    EXPECT_EQ(knight.hp, full) << "the cycle ended with the strike that found him dead";

    // A new touch starts a new cycle; a kill in the middle of its wait cancels the strike.
    e.object().setPosition({500, 0, 0});
    step();
    engage(e);
    t.seconds(0.5);
    e.dealDamage(1000);
    ASSERT_FALSE(e.object().activeSelf());
    t.seconds(2);
    EXPECT_EQ(knight.hp, full);
}

// --- the shared bars -----------------------------------------------------------------------------

TEST_F(ArenaTest, EngagedEnemyDrawsTheSharedBarsEveryFixedStep) {
    struct Case {
        std::int32_t hp, maxHp;
        float width;
        const char* text;
    };
    // The width is hp * 75 / maxHp in whole numbers: 7 of 10 gives 525 / 10 = 52, and 1 of 100
    // gives 0. Negative HP and a maximum of 0 draw an empty bar, while HP above the maximum is not
    // capped, so 20 of 10 gives 150. The text shows the raw values in every case.
    const Case cases[] = {
        {10, 10, 75, "10/10"}, {7, 10, 52, "7/10"},    {1, 100, 0, "1/100"}, {0, 10, 0, "0/10"},
        {-5, 10, 0, "-5/10"},  {20, 10, 150, "20/10"}, {1, 0, 0, "1/0"},
    };
    enemyBehavior& e = enemy({.hp = 10, .sp = 4});
    step();
    // A width that no drawing in this test would produce, so an unwanted write by the distant
    // enemy is noticed.
    hpBar.width = spBar.width = 33;
    step();
    EXPECT_EQ(hpBar.width, 33) << "an enemy on its way leaves the bars alone";
    engage(e);
    EXPECT_EQ(spBar.width, 75);
    EXPECT_EQ(spText.text, "4/4");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Written straight into the fields, without a hit, so 0 and -5 can be drawn with the enemy
        // still in play.
        e.hp = c.hp;
        e.maxHp = c.maxHp;
        step();
        EXPECT_EQ(hpBar.width, c.width);
        EXPECT_EQ(hpBar.height, 6);
        EXPECT_EQ(hpText.text, c.text);
    }
}

TEST_F(ArenaTest, TwoEngagedEnemiesStrikeOnTheirOwnCyclesAndTheLaterOneOwnsTheBars) {
    enemyBehavior& first = enemy({.hp = 10, .damage = 3, .attackTime = 1.0f});
    enemyBehavior& second = enemy({.hp = 40, .damage = 10, .attackTime = 1.5f});
    step();
    const std::int32_t full = knight.hp;
    // Only moved, not stepped: both enemies begin their contact in the step that engage() runs for
    // the second one, so their cycles start together.
    first.object().setPosition(heroObject.position());
    engage(second);
    t.seconds(1.1);
    EXPECT_EQ(knight.hp, full - 4);
    // At about 1.6 s the second enemy has struck once for 10 + 1 = 11, and the first one's next
    // strike, due at 2 s, is still to come.
    t.seconds(0.5);
    EXPECT_EQ(knight.hp, full - 4 - 11);
    EXPECT_EQ(hpText.text, "40/40");
}

// --- taking damage -------------------------------------------------------------------------------

TEST(EnemyHit, HitThatLeavesHpShowsItsNumberDebrisAndTheHitState) {
    struct Case {
        const char* name;
        const char* debrisKind; // the template's
        void (*hit)(enemyBehavior&, std::int32_t);
        const char* number;
        const char* debris;
        int strife;
    };
    // The debris comes from the template's own field: the tag is "slime" in every case, yet
    // "blood" gives blood. A kind that is not known, such as "mud", falls back to blood. Just the
    // two magic hits add the strife effect.
    const Case cases[] = {
        {"regular", "blood", [](enemyBehavior& e, std::int32_t d) { e.dealDamage(d); }, "regularNumber", "bloodBits",
         0},
        {"critical", "slime", [](enemyBehavior& e, std::int32_t d) { e.dealCriticalDamage(d); }, "criticalNumber",
         "slimeBits", 0},
        {"magic", "blood", [](enemyBehavior& e, std::int32_t d) { e.dealMagicDamage(d, 3); }, "magicNumber",
         "bloodBits", 1},
        {"magic for all", "slime", [](enemyBehavior& e, std::int32_t d) { e.dealMagicDoubleDamageForAll(d, 1); },
         "magicNumber", "slimeBits", 1},
        {"unknown kind of debris", "mud", [](enemyBehavior& e, std::int32_t d) { e.dealDamage(d); }, "regularNumber",
         "bloodBits", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new arena for each case, because the checks count the pool's children and those would
        // add up from one case to the next.
        test::Arena a;
        enemyBehavior& e = a.enemy({.tag = "slime", .hp = 10, .debris = c.debrisKind}); // the kind's name says nothing
        a.step();
        c.hit(e, 9);
        EXPECT_EQ(e.hp, 1) << "one less than the HP left leaves 1";
        EXPECT_EQ(e.object().get<Animator>()->getInteger("AnimState"), 1);
        EXPECT_EQ(a.shown(c.number), (std::vector<std::int32_t>{9}));
        // Adding up the three kinds shows that the hit made one number in total, not a second one
        // of another kind.
        EXPECT_EQ(a.shown("regularNumber").size() + a.shown("criticalNumber").size() + a.shown("magicNumber").size(),
                  1u);
        EXPECT_GE(a.made(c.debris), 1);
        EXPECT_EQ(a.made(std::string(c.debris) == "slimeBits" ? "bloodBits" : "slimeBits"), 0);
        EXPECT_EQ(a.made("doubleStrife"), c.strife);
        EXPECT_EQ(a.made("explosionFx"), 0);
        EXPECT_FALSE(e.dead());
        e.resetAnimation();
        EXPECT_EQ(e.object().get<Animator>()->getInteger("AnimState"), 0);
    }
}

TEST(EnemyHit, KillZeroesTheBarsPaysAndHandsTheEnemyToThePool) {
    struct Case {
        const char* name;
        bool magic;
        void (*hit)(enemyBehavior&, std::int32_t);
    };
    const Case cases[] = {
        {"regular", false, [](enemyBehavior& e, std::int32_t d) { e.dealDamage(d); }},
        {"critical", false, [](enemyBehavior& e, std::int32_t d) { e.dealCriticalDamage(d); }},
        {"magic", true, [](enemyBehavior& e, std::int32_t d) { e.dealMagicDamage(d, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Arena a;
        const Balance& b = a.t.balance();
        // The template's 10 HP come to 110 at level 10, so the killing hit has to be worked out
        // from the scaled maximum.
        const std::int32_t hp = b.enemyMaxHp(10, 10), sp = b.enemyMaxSp(2, 10);
        enemyBehavior& e = a.enemy({.hp = 10, .sp = 2}, 10);
        a.step();
        a.engage(e);
        a.hv.coins = a.hv.current_coins = 100;
        a.hpBar.width = a.spBar.width = 40;

        // No frame runs between the hit and the checks, so the bars, rewards, pool entry and end
        // of contact all have to be finished inside this call.
        c.hit(e, hp);
        EXPECT_EQ(e.hp, 0) << "exactly the HP left kills";
        EXPECT_EQ(e.sp, 0);
        EXPECT_TRUE(e.dead());
        EXPECT_EQ(a.hpBar.width, 0);
        EXPECT_EQ(a.hpBar.height, 6);
        EXPECT_EQ(a.spBar.width, 0);
        EXPECT_EQ(a.hpText.text, "0/" + std::to_string(hp));
        EXPECT_EQ(a.spText.text, "0/" + std::to_string(sp));
        EXPECT_EQ(a.made("explosionFx"), 1);
        EXPECT_GE(a.made("coinFx"), 1);
        EXPECT_EQ(a.hv.current_coins, 100 + b.enemyCoins(10));
        EXPECT_EQ(a.t.store.getInt("kill_count"), 1);
        // The knight has no stored SP and starts at 0, so what he holds now is the reward alone,
        // cut to his maximum.
        EXPECT_EQ(a.knight.sp, c.magic ? 0 : std::min(b.enemySpReward(10), a.knight.currentMaxSp()))
            << "the skill pays no SP";
        EXPECT_EQ(a.shake.shakeDuration, 0.5f);
        EXPECT_FALSE(e.object().activeSelf());
        ASSERT_EQ(a.pool.enemyPool.size(), 1u);
        EXPECT_EQ(a.pool.enemyPool[0].get(), &e.object());
        EXPECT_EQ(a.pool.magicBatchPending(), c.magic);
        EXPECT_FALSE(a.knight.range) << "switching the enemy off ended the contact";
    }
}

TEST_F(ArenaTest, RespawnClearsTheKillAndRestoresTheValuesOfTheLevel) {
    enemyBehavior& e = enemy({.hp = 10}, 2);
    step();
    engage(e);
    e.dealDamage(50);
    ASSERT_TRUE(e.dead());
    // The level has to be set before the respawn, which recalculates the maxima from it and
    // refills HP and SP.
    e.lvl = 3;
    e.respawnEnemy();
    EXPECT_FALSE(e.dead());
    EXPECT_FALSE(e.engaged());
    EXPECT_EQ(e.hp, t.balance().enemyMaxHp(10, 3));
    EXPECT_EQ(e.sp, t.balance().enemyMaxSp(2, 3));
}

// --- the 2x-speed buff ---------------------------------------------------------------------------

TEST_F(ArenaTest, SpeedBuffDoublesApproachAndAnimationAndTravelsThroughThePool) {
    // The enemy remembers that it is doubled, so the buff changes the speed once when it begins
    // and once when it ends. That mark stays with it in the pool, which is why a return after the
    // buff halves the speed instead of keeping 10.
    enemyBehavior& e = enemy();
    auto& patrol = w.add<patrolBehavior>(e.object(), "patrolBehavior");
    patrol.speed = 5;
    auto& anim = *e.object().get<Animator>();
    step();

    hv.speedTimer = 299;
    step();
    EXPECT_EQ(patrol.speed, 10);
    EXPECT_EQ(anim.speed, 2.0f);
    step();
    EXPECT_EQ(patrol.speed, 10) << "doubled once, not every step";
    hv.speedTimer = 0;
    step();
    EXPECT_EQ(patrol.speed, 5);
    EXPECT_EQ(anim.speed, 1.0f);

    // Killed during the buff, back after it: halved on its first step out of the pool.
    hv.speedTimer = 299;
    step();
    e.dealDamage(1000);
    hv.speedTimer = 0;
    step();
    EXPECT_EQ(patrol.speed, 10) << "no steps while it waits in the pool";
    pool.spawnRandomEnemyFromPool(spawnMarker, 72, 0);
    step();
    EXPECT_EQ(patrol.speed, 5);
    EXPECT_FALSE(e.speedDoubled());
}

// Doubling gives an even number, so a speed left alone comes back exactly. The loss appears when
// the speed changes during the buff: 7 / 2 gives 3.
TEST_F(ArenaTest, SpeedBuffHalvesAnOddSpeedByIntegerDivision) {
    enemyBehavior& e = enemy();
    auto& patrol = w.add<patrolBehavior>(e.object(), "patrolBehavior");
    hv.speedTimer = 299;
    step();
    patrol.speed = 7;
    hv.speedTimer = 0;
    step();
    EXPECT_EQ(patrol.speed, 3);
}

} // namespace
} // namespace vigil
