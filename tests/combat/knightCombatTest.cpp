/*
 * Checks the knight's side of a fight: HP and SP with their bars, which enemy he faces, the strike
 * and its critical hits, auto attack and the speed buff. Hero levels and buff timers are set in
 * the hero state and picked up by the knight in a later frame, while contacts and strikes take
 * effect within the call. The animator state ties the tests together: 1 is walking, 0 is facing an
 * enemy and 2 is the strike. Expected figures are mostly computed from the loaded balance, so
 * tuning it does not break them.
 */
#include "combat/AnimationBreaker.hpp"
#include "combat/knightScene.hpp"
#include "platform/core/world.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace vigil {
namespace {

using test::KnightScene;

// --- start, maxima and bars ------------------------------------------------------------------------

TEST_F(KnightScene, StartsWithFullHpTheStoredSpAndWalking) {
    const Balance& b = t.balance();
    const std::int32_t maxHp = b.knightMaxHp(7, 0), maxSp = b.knightMaxSp(2, 0);
    ASSERT_GE(maxSp, 2);
    // Stored before the first frame, because the knight reads it when he starts.
    t.store.setInt("sp", 2);
    t.frames(1);
    EXPECT_EQ(knight.hp, maxHp) << "defaultHp 7 at level 0";
    EXPECT_EQ(knight.currentMaxHp(), maxHp);
    EXPECT_EQ(knight.currentMaxSp(), maxSp) << "defaultSp 2 at level 0";
    EXPECT_EQ(knight.sp, 2);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(hpText.text, std::to_string(maxHp) + "/" + std::to_string(maxHp)) << "the HUD objects are found by name";
    EXPECT_EQ(hpBar.width, 75);
    EXPECT_EQ(spText.text, "2/" + std::to_string(maxSp));
    // Multiplied before dividing, as the knight does it in whole numbers; 2 / maxSp first would
    // give 0 for a maximum above 2.
    EXPECT_EQ(spBar.width, 2 * 75 / maxSp);
    EXPECT_EQ(knight.strText.get(), &strText.object());
    EXPECT_EQ(knight.critText.get(), &critText.object());
    EXPECT_EQ(strText.text, "") << "the knight never writes the readouts";
}

// Only the knight's own copy is cut to the maximum. The store keeps the higher number, so starting
// a scene does not overwrite what was saved.
TEST_F(KnightScene, StoredSpAboveTheMaximumIsLoweredOnScreenButNotInTheStore) {
    const std::int32_t maxSp = t.balance().knightMaxSp(2, 0);
    t.store.setInt("sp", maxSp + 47);
    t.frames(1);
    EXPECT_EQ(knight.sp, maxSp);
    EXPECT_EQ(spText.text, std::to_string(maxSp) + "/" + std::to_string(maxSp));
    EXPECT_EQ(t.store.getInt("sp"), maxSp + 47);
}

// The missing key is read as 0 and is not created by the reading.
TEST_F(KnightScene, NoStoredSpStartsAtZero) {
    t.frames(1);
    EXPECT_EQ(knight.sp, 0);
    EXPECT_EQ(spBar.width, 0);
    EXPECT_FALSE(t.store.hasKey("sp"));
}

TEST_F(KnightScene, BarsFollowValueAndMaximum) {
    const Balance& b = t.balance();
    const std::int32_t full = b.knightMaxHp(19, 0), big = b.knightMaxHp(7, 10), base = b.knightMaxHp(7, 0);
    // With a maximum of 75 or less, 1 * 75 / maximum would be at least 1, and the truncation case
    // below would test nothing.
    ASSERT_GT(big, 75) << "a maximum past the bar's width, so that one HP truncates to nothing";
    struct Case {
        std::int32_t defaultHp, hpLvl, hp;
        float width;
        std::int32_t hpAfter;
    };
    // HP above the maximum is brought down, but HP below 1 is not brought up: -3 keeps its value
    // and its text and just draws an empty bar.
    const Case cases[] = {
        {19, 0, full, 75, full},
        {7, 10, 1, 0, 1}, // 75 / the maximum truncates to 0
        {7, 10, big / 2, static_cast<float>(big / 2 * 75 / big), big / 2},
        {7, 10, 2, static_cast<float>(2 * 75 / big), 2},
        {7, 0, base + 22, 75, base}, // a heal above the maximum is lowered before it is drawn
        {7, 0, 0, 0, 0},
        {7, 0, -3, 0, -3}, // below 1 is drawn empty and left alone
    };
    // The knight's start fills his HP, so it has to be over before the cases write their own
    // values.
    t.frames(1);
    for (const Case& c : cases) {
        const std::string text = std::to_string(c.hpAfter) + "/" + std::to_string(b.knightMaxHp(c.defaultHp, c.hpLvl));
        SCOPED_TRACE(text);
        // Default and level change while he is running, and one frame is enough for the new
        // maximum to reach the bar and the limit on HP.
        knight.defaultHp = c.defaultHp;
        hv.hpLvl = c.hpLvl;
        knight.hp = c.hp;
        t.frames(1);
        EXPECT_EQ(hpBar.width, c.width);
        EXPECT_EQ(hpBar.height, 6) << "the height is kept";
        EXPECT_EQ(hpText.text, text);
        EXPECT_EQ(knight.hp, c.hpAfter);
    }
}

// A higher maximum does not heal: the text goes from full to the old value over the new maximum,
// and the bar shrinks to match.
TEST_F(KnightScene, RaisedLevelsRaiseTheMaximaAtOnceButNotHpOrSp) {
    const Balance& b = t.balance();
    const std::int32_t sp = b.knightMaxSp(2, 0), hp = b.knightMaxHp(7, 0);
    t.store.setInt("sp", sp);
    t.frames(1);
    hv.hpLvl = 10;
    hv.spLvl = 4;
    t.frames(1);
    EXPECT_EQ(hpText.text, std::to_string(hp) + "/" + std::to_string(b.knightMaxHp(7, 10)));
    EXPECT_EQ(spText.text, std::to_string(sp) + "/" + std::to_string(b.knightMaxSp(2, 4)));
    EXPECT_EQ(spBar.width, sp * 75 / b.knightMaxSp(2, 4));
}

// The maxima are kept between frames: a balance put in over the old one (a reload) must still
// reach them at the next frame, levels unchanged.
TEST_F(KnightScene, ANewBalanceRaisesTheMaximaAtTheNextFrame) {
    t.frames(1);
    // A copy, so the balance in use stays unchanged until the put below replaces it as a whole.
    Balance raised = t.balance();
    raised.knight.hpByLevel.plus += 1000;
    raised.knight.spByLevel.plus += 10;
    t.engine->gameData.put(raised);
    t.frames(1);
    EXPECT_EQ(knight.currentMaxHp(), raised.knightMaxHp(7, 0));
    EXPECT_EQ(knight.currentMaxSp(), raised.knightMaxSp(2, 0));
}

TEST_F(KnightScene, AMaximumOfZeroFromBrokenSceneDataDrawsAnEmptyBar) {
    // The default is added to the level's share, so the negated share brings the sum to 0. The bar
    // then has to avoid dividing by its maximum.
    knight.defaultHp = -t.balance().knightMaxHp(0, 0); // a maximum of exactly 0
    t.frames(1);
    EXPECT_EQ(hpBar.width, 0);
    EXPECT_EQ(hpText.text, "0/0");
}

// --- contacts and the portrait ---------------------------------------------------------------------

// The portrait comes from the enemy's own template; a kind without one keeps the last portrait
// and says so once.
TEST_F(KnightScene, PortraitIsTheOneTheEnemysTemplateNames) {
    struct Case {
        const char* kind;
        const char* portrait;
        const char* shown;
    };
    // The second "frog" is there for the log: both contacts keep the old picture, but the kind is
    // reported once.
    const Case cases[] = {
        {"bee", "portrait_bee", "portrait_bee"},
        {"slime", "portrait_slime", "portrait_slime"},
        {"frog", "", "before"},
        {"frog", "", "before"},
    };
    t.frames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        enemyBehavior& e = enemy(c.kind);
        e.portrait = c.portrait;
        portraitImage.picture = "before";
        // Contacts are reported by hand here, so the outcome does not depend on positions or on
        // frames passing.
        knight.contactBegin(e.object());
        EXPECT_EQ(portraitImage.picture, c.shown);
        EXPECT_TRUE(knight.range);
        EXPECT_EQ(state(), 0);
        knight.contactEnd(e.object());
        EXPECT_EQ(portraitImage.picture, "portrait0") << "the empty portrait when the contact ends";
        EXPECT_FALSE(knight.range);
        EXPECT_EQ(state(), 1);
    }
    EXPECT_EQ(t.linesWith("\"frog\""), 1) << "one line for the kind, however often it comes";
}

TEST_F(KnightScene, OnlyEnemiesEngageHim) {
    t.frames(1);
    SceneObject& rock = w.create("Rock");
    knight.contactBegin(rock);
    EXPECT_FALSE(knight.range);
    // Now there is a real contact that the rock's end could wrongly clear.
    knight.contactBegin(enemy("slime").object());
    knight.contactEnd(rock);
    EXPECT_TRUE(knight.range) << "a contact with something else ending changes nothing";
}

TEST_F(KnightScene, AnEnemyThatTouchesEngagesHimAndOneSwitchedOffLetsHimWalkOn) {
    enemyBehavior& e = enemy("bee", 4);
    e.portrait = "portrait_bee";
    settle();
    EXPECT_TRUE(knight.range);
    EXPECT_EQ(knight.currentEnemy(), &e.object());
    EXPECT_EQ(state(), 0);
    EXPECT_EQ(portraitImage.picture, "portrait_bee");

    // No frame follows, so the contact's end has to reach the knight inside this call, and the
    // target, pose and portrait with it.
    e.object().setActive(false);
    EXPECT_FALSE(knight.range) << "switching the enemy off ends the contact at once";
    EXPECT_EQ(knight.currentEnemy(), nullptr);
    EXPECT_EQ(state(), 1);
    EXPECT_EQ(portraitImage.picture, "portrait0");
}

// A crowd: a quick enemy reaches him while a slow one is still on its way, or the other way round;
// whichever contact ends first, the one still touching him (and striking him) is his target, and
// he walks only once none is left.
TEST_F(KnightScene, WhileAnyEnemyStillTouchesHimHeFightsIt) {
    // Both orders are needed: when the first to arrive leaves, the target must stay as it is, and
    // when the last one leaves, it must go back to the earlier enemy.
    for (const bool firstLeavesFirst : {true, false}) {
        SCOPED_TRACE(firstLeavesFirst ? "the first to arrive leaves first" : "the last to arrive leaves first");
        enemyBehavior& first = enemy("slime", 4);
        first.portrait = "portrait_slime";
        settle();
        enemyBehavior& second = enemy("wasp", 5);
        second.portrait = "portrait_wasp";
        t.frames(2);
        EXPECT_EQ(knight.currentEnemy(), &second.object()) << "the contact that began last";

        enemyBehavior& leaving = firstLeavesFirst ? first : second;
        enemyBehavior& staying = firstLeavesFirst ? second : first;
        leaving.object().setActive(false);
        EXPECT_TRUE(knight.range);
        EXPECT_EQ(knight.currentEnemy(), &staying.object());
        EXPECT_EQ(state(), 0);
        EXPECT_EQ(portraitImage.picture, firstLeavesFirst ? "portrait_wasp" : "portrait_slime")
            << "the one he now fights";
        const std::int32_t hp = staying.hp;
        knight.regularAttack();
        EXPECT_LT(staying.hp, hp) << "he strikes back at the enemy still striking him";
        // The end of a contact does not interrupt a running strike, so if the state stayed at 2 he
        // would not start walking when the last enemy goes.
        heroAnimator.setInteger("AnimState", 0); // the strike's end, which has no clip here

        staying.object().setActive(false);
        EXPECT_FALSE(knight.range);
        EXPECT_EQ(knight.currentEnemy(), nullptr);
        EXPECT_TRUE(knight.touching().empty());
        // Both enemies are removed and a frame passes, so the second round starts with nothing of
        // the first left in the scene.
        w.destroy(first.object());
        w.destroy(second.object());
        t.frames(1);
    }
}

// The kill ends the contact inside the strike that made it: the strike pose still shows, and the
// strike's own end sets him walking.
TEST_F(KnightScene, TheKillingBlowShowsTheStrikeAndItsEndSetsHimWalking) {
    // Added so that the test can call the end of the strike itself, at a moment it chooses.
    auto& breaker = w.add<AnimationBreaker>(heroObject, "AnimationBreaker");
    // The enemy has a single hit point, so the first strike is sure to kill it.
    enemyBehavior& foe = enemy("slime", 4, 1);
    settle();
    ASSERT_TRUE(knight.range);
    knight.regularAttack();
    EXPECT_FALSE(foe.object().activeSelf()) << "killed";
    EXPECT_FALSE(knight.range);
    EXPECT_EQ(state(), 2) << "the strike is not cut short by the contact's end";
    // The end of the strike looks at the contact again. The kill has already ended it, so he walks
    // instead of facing an enemy.
    breaker.ExitKnightsBasicAttackEffect();
    EXPECT_EQ(state(), 1);
}

// --- the ordinary strike ---------------------------------------------------------------------------

TEST_F(KnightScene, AStrikeIntoTheAirPlaysEverythingAndHarmsNobody) {
    // The sword's animator state is one above its level, so level 3 shows as state 4.
    hv.swordLvl = 3;
    enemyBehavior& far = enemy("slime");
    t.frames(1);
    knight.regularAttack();
    EXPECT_EQ(state(), 2);
    EXPECT_EQ(swordAnimator.getInteger("AnimState"), 4);
    EXPECT_EQ(taken("slash"), 1);
    EXPECT_EQ(swordSounds.clip, "sword");
    EXPECT_EQ(swordSounds.plays(), 1);
    EXPECT_EQ(far.hp, 100000);
}

// The strike draws two numbers and is critical when they are equal, which happens about once in
// `sides` strikes. The test predicts each outcome with a second generator started from the same
// seed.
TEST_F(KnightScene, AStrikeIsCriticalExactlyWhenTwoThrowsOfADieAgree) {
    const Balance& rules = t.balance();
    hv.strLvl = 2;
    hv.agiLvl = 3;
    const std::int32_t damage = rules.damage(2, 0, 0), critical = damage + rules.criticalBonus(3);
    const std::int32_t sides = rules.knight.criticalOneIn;
    enemyBehavior& e = enemy("stone", 4);
    settle();
    ASSERT_TRUE(knight.range);

    int criticals = 0;
    for (std::uint64_t seed = 1; seed <= 120; ++seed) {
        // Both generators start from the same seed, so their draws match only while the two throws
        // are the first numbers a strike takes. A draw added before them would break the
        // prediction.
        t.engine->random.reseed(seed);
        Random mirror(seed);
        const std::int32_t a = mirror.range(0, sides);
        const std::int32_t b = mirror.range(0, sides);
        const std::int32_t before = e.hp;
        knight.regularAttack();
        EXPECT_EQ(before - e.hp, a == b ? critical : damage) << "seed " << seed;
        if (a == b) ++criticals;
    }
    // Wide limits, from a quarter of the expected count to twice that. With 10 sides, for example,
    // 12 criticals are expected and 4 to 23 pass. They catch a rule that is hardly ever or nearly
    // always met, which the comparison per seed would not show.
    const int likely = 120 / sides; // one strike in `sides`
    EXPECT_GT(criticals, likely / 4);
    EXPECT_LT(criticals, likely * 2);
    EXPECT_EQ(taken("slash"), 120) << "no cooldown: every call strikes";
}

TEST_F(KnightScene, ADeadKnightDoesNotStrike) {
    enemyBehavior& e = enemy("slime", 4);
    settle();
    knight.death = true;
    knight.regularAttack();
    EXPECT_EQ(e.hp, 100000);
    EXPECT_EQ(taken("slash"), 0);
    EXPECT_EQ(swordSounds.plays(), 0);
    EXPECT_EQ(state(), 0);
}

// Hiding the hint comes before the check for death, so a dead knight's strike still hides it
// although it does nothing else.
TEST_F(KnightScene, TheFirstStrikeOfTheFirstStageHidesTheTutorialHintEvenWhenDead) {
    t.frames(1);
    knight.regularAttack();
    EXPECT_TRUE(message.activeSelf()) << "not in scene_1";

    details.currentSceneName = "scene_1";
    knight.death = true;
    knight.regularAttack();
    EXPECT_FALSE(message.activeSelf());
}

TEST_F(KnightScene, ATutorialWithoutAMessageIsLeftAlone) {
    details.currentSceneName = "scene_1";
    // An empty reference: the strike has to skip the hint and still play its effect.
    tutorial.message = Ref{};
    t.frames(1);
    knight.regularAttack();
    EXPECT_EQ(taken("slash"), 1);
}

// --- auto attack -----------------------------------------------------------------------------------

TEST_F(KnightScene, AutoAttackStrikesEveryFifteenHundredthsWhileEngaged) {
    enemy("worm", 4);
    settle();
    hv.autoTimer = 299;
    t.frames(1);
    EXPECT_TRUE(knight.autoAttackRunning());
    EXPECT_EQ(taken("slash"), 1) << "the first strike comes in the frame the buff is noticed";

    t.seconds(1.5);
    // One strike came at once and 1.5 / 0.15 = 10 more are due, so 11 is the most a single chain
    // can reach; 10 allows for a tick that falls just past the end. A chain started in every frame
    // would go far beyond that.
    const int strikes = taken("slash");
    EXPECT_GE(strikes, 10);
    EXPECT_LE(strikes, 11) << "one chain only, however many frames notice the buff";

    t.engine->clock.setTimeScale(0);
    t.seconds(1);
    EXPECT_EQ(taken("slash"), strikes) << "paused with the game";
}

// The chain starts with the buff, not with the contact. Without an enemy its ticks go on but do
// not strike, so nothing has to start it again when one arrives.
TEST_F(KnightScene, AutoAttackWhileWalkingOnlyChecks) {
    t.frames(1);
    hv.autoTimer = 299;
    t.seconds(1);
    EXPECT_TRUE(knight.autoAttackRunning());
    EXPECT_EQ(taken("slash"), 0);

    enemy("bee", 4);
    t.frames(2);
    // Longer than one interval of 0.15 s, so at least one tick falls after the contact began.
    t.seconds(0.2);
    EXPECT_GE(taken("slash"), 1) << "the chain strikes once an enemy touches him";
}

TEST_F(KnightScene, AutoAttackEndingRunsOneMoreTickAndALaterBuffStartsAFreshChain) {
    enemy("worm", 4);
    settle();
    hv.autoTimer = 299;
    t.frames(1);
    hv.autoTimer = 0;
    t.frames(1);
    EXPECT_TRUE(knight.autoAttackRunning()) << "until the next tick finds the buff off";
    // Time for the pending tick, which finds the buff off and ends the chain.
    t.seconds(0.2);
    EXPECT_FALSE(knight.autoAttackRunning());
    // Counted after the chain has ended, so the test does not depend on whether that last tick
    // struck.
    const int strikes = taken("slash");
    t.seconds(1);
    EXPECT_EQ(taken("slash"), strikes);

    hv.autoTimer = 299;
    t.frames(1);
    EXPECT_TRUE(knight.autoAttackRunning());
    // Exactly one more: the new chain strikes in its first frame, and nothing of the old one
    // strikes beside it.
    EXPECT_EQ(taken("slash"), strikes + 1);
}

// --- 2x speed --------------------------------------------------------------------------------------

TEST_F(KnightScene, TheSpeedBuffDoublesTheAnimationAndGivesBackTheExactSpeed) {
    // Set before the first frame and not a round number, so a return to a fixed 1.0 would be
    // noticed.
    heroAnimator.speed = 0.7f;
    t.frames(1);
    // Two rounds, so an error left by the first would carry into the second; the final comparison
    // is exact for that reason.
    for (int round = 0; round < 2; ++round) {
        hv.speedTimer = 299;
        t.frames(2);
        EXPECT_TRUE(knight.speedDouble);
        EXPECT_FLOAT_EQ(heroAnimator.speed, 1.4f);
        hv.speedTimer = 0;
        t.frames(2);
        EXPECT_FALSE(knight.speedDouble);
    }
    EXPECT_EQ(heroAnimator.speed, 0.7f);
}

} // namespace
} // namespace vigil
