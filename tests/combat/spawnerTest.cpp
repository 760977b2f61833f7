/*
 * Runs the enemy spawner inside a test arena and checks how it fills a stage: the opening line-up,
 * the replacements after kills, the rise in level and the arrival of the boss. Two paths lead to
 * new enemies. An ordinary kill replaces the enemy at once from the pool, while skill kills are
 * gathered there and answered a moment later by one batch of fresh copies. Both paths share the
 * spawner's count, quota and level counter, so tests set these by hand to reach a late point
 * quickly. The spawner reads its templates and starting level in its first frame, so scene data
 * must be set before that frame runs.
 */
#include "combat/enemyArena.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace vigil {
namespace {

using test::Arena;
using test::ArenaTest;
using test::EnemyTemplate;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The order matters: the line-up places the kinds from left to right in list order, and the
// opening test compares both tags and positions against it.
std::vector<Ref> fourKinds(Arena& a) {
    return {a.enemyTemplate({.tag = "butterfly"}), a.enemyTemplate({.tag = "wasp"}), a.enemyTemplate({.tag = "bee"}),
            a.enemyTemplate({.tag = "worm"})};
}

// Keeps the order of the list, so one comparison of the result checks which enemies are there, how
// many there are and in what order they were placed.
std::vector<std::string> tagsOf(const std::vector<enemyBehavior*>& enemies) {
    std::vector<std::string> tags;
    for (const auto* e : enemies) tags.push_back(e->tag);
    return tags;
}

// --- the quota and the level step ----------------------------------------------------------------

// The curves themselves are the balance's (tests/state/balanceTest.cpp); the spawner takes them at
// its start and follows the level every frame.
TEST_F(ArenaTest, StartAddsTheCarriedLevelToTheScenesAndSetsTheQuota) {
    const Balance& rules = t.balance();
    hv.mobLvl = 3;
    EnemySpawner& s = spawner({});
    // The scene's own level, set before the first frame because the start adds the carried one to
    // it: 2 + 3 = 5.
    s.mobsLvl = 2;
    t.frames(1);
    EXPECT_EQ(s.mobsLvl, 5);
    EXPECT_EQ(s.nextLvlVal, rules.levelStep(5));
    EXPECT_EQ(s.mobsPerStage, rules.stageQuota(5, rules.levelStep(5)));
    // Changed behind the spawner's back after its start, so a step worked out only once would
    // still be the one for level 5.
    s.mobsLvl = 3;
    t.frames(1);
    EXPECT_EQ(s.nextLvlVal, rules.levelStep(3)) << "the step follows the level every frame";
}

// --- filling the stage ---------------------------------------------------------------------------

TEST_F(ArenaTest, OpeningLinesUpOneOfEachKindAndKillsAreReplacedFromThePool) {
    ProgressbarBehavior& bar = progressBar();
    EnemySpawner& s = spawner(fourKinds(*this));
    t.frames(1);

    const std::vector<enemyBehavior*> opening = liveEnemies();
    ASSERT_EQ(opening.size(), 4u);
    EXPECT_EQ(tagsOf(opening), (std::vector<std::string>{"butterfly", "wasp", "bee", "worm"}));
    // With a spacing of 72 the four stand at x = 300, 372, 444 and 516.
    for (std::size_t i = 0; i < opening.size(); ++i) {
        EXPECT_EQ(opening[i]->object().position(), (Vec3{300.0f + 72.0f * static_cast<float>(i), 10, 0}));
        EXPECT_EQ(opening[i]->lvl, 0);
    }
    EXPECT_EQ(spy.target.get(), &opening[3]->object()) << "the marker follows the enemy placed last";
    const Balance& b = t.balance();
    const std::int32_t step = b.levelStep(0);
    EXPECT_EQ(s.enemyCount, 4);
    EXPECT_EQ(s.upgradeCounter, 4);
    EXPECT_EQ(s.mobsPerStage, b.stageQuota(0, step));
    EXPECT_EQ(s.nextLvlVal, step);
    // The opening four must stay below the step, or the loop would have no placement that leaves
    // the level alone.
    ASSERT_GT(step, 4);
    ASSERT_GT(s.mobsPerStage, step + 1) << "the level rises before the boss is due";

    // Placements 5 up to the step only count; the next goes above the step and raises the level.
    for (int placement = 5; placement <= step + 1; ++placement) {
        SCOPED_TRACE(placement);
        // The only enemy waiting in the pool is the one just killed, so it is the one back.
        enemyBehavior* victim = liveEnemies().front();
        // The damage far exceeds the health, and the kill, the return to the pool and the new
        // placement all happen inside this call. No frame runs in between, so the same object is
        // already active again on the next line.
        victim->dealDamage(1000);
        ASSERT_TRUE(victim->object().activeSelf());
        EXPECT_EQ(victim->object().position(), (Vec3{372, 10, 5})) << "offset right of the origin, its depth kept";
        EXPECT_EQ(liveEnemies().size(), 4u);
        EXPECT_EQ(s.enemyCount, placement);
        // With a step of 10, for example, placements 5 to 10 would keep level 0 and placement 11
        // would raise it.
        const bool rises = placement == step + 1;
        EXPECT_EQ(victim->lvl, rises ? 1 : 0);
        // A reused enemy must come back with full health for its new level, not with what the
        // killing blow left.
        EXPECT_EQ(victim->hp, b.enemyMaxHp(10, rises ? 1 : 0));
        // The four opening enemies are placements but not kills, so placement 5 goes with kill 1.
        EXPECT_EQ(bar.kills(), placement - 4);
    }
    // The placement that raises the level restarts the counter and is not itself counted towards
    // the next step.
    EXPECT_EQ(s.upgradeCounter, 0);
    EXPECT_EQ(s.mobsLvl, 1);
    EXPECT_EQ(s.nextLvlVal, b.levelStep(1));
    // The new level is also written to the hero state, the place from which a spawner's start
    // takes the carried level.
    EXPECT_EQ(hv.mobLvl, 1);
    EXPECT_TRUE(pool.enemyPool.empty());
}

TEST_F(ArenaTest, SkillKillsAreReplacedByFreshCopiesUpToTheQuotaThenTheBossComes) {
    ProgressbarBehavior& bar = progressBar();
    EnemySpawner& s =
        spawner({enemyTemplate({.tag = "wasp"}), enemyTemplate({.tag = "bee"}), enemyTemplate({.tag = "worm"})},
                enemyTemplate({.tag = "bossWorm", .boss = true}));
    t.frames(1);
    // Only the count is moved; the level counter stays at the 3 of the line-up, which matters for
    // the check of 5 below.
    s.enemyCount = s.mobsPerStage - 2; // two of the quota still open
    const std::vector<enemyBehavior*> struck = liveEnemies();
    ASSERT_EQ(struck.size(), 3u);
    // Each hit passes the number of enemies struck, and the pool collects the kills as pending
    // instead of answering them singly.
    for (enemyBehavior* e : struck) e->dealMagicDamage(1000, 3);
    EXPECT_EQ(pool.pendingMagicKills(), 3);
    EXPECT_TRUE(liveEnemies().empty()) << "no one-by-one replacement after a skill kill";

    // The two waits bracket the delay of the batch: nothing yet after 0.15 s, everything placed by
    // 0.25 s.
    t.seconds(0.15);
    EXPECT_TRUE(liveEnemies().empty());
    t.seconds(0.1);
    const std::vector<enemyBehavior*> fresh = liveEnemies();
    // Three died but only two places of the quota were open, so the batch is cut to two.
    ASSERT_EQ(fresh.size(), 2u);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        // The batch begins one spacing right of the origin, so its enemies stand at 372 and 444,
        // not at 300.
        EXPECT_EQ(fresh[i]->object().position(), (Vec3{300.0f + 72.0f * static_cast<float>(i + 1), 10, 0}));
        EXPECT_NE(fresh[i]->tag, "bossWorm");
        for (enemyBehavior* old : struck) EXPECT_NE(fresh[i], old) << "the batch makes copies";
    }
    EXPECT_EQ(s.enemyCount, s.mobsPerStage);
    // Three from the line-up and two from the batch; the enemies left out of the batch do not
    // count.
    EXPECT_EQ(s.upgradeCounter, 5);
    EXPECT_EQ(pool.enemyPool.size(), 3u) << "the struck enemies stay in the pool";
    EXPECT_EQ(pool.pendingMagicKills(), 0);
    EXPECT_FALSE(pool.magicBatchPending());
    EXPECT_EQ(bar.kills(), 3);

    // With the quota placed, the next ordinary kill of a regular enemy brings the boss, once.
    fresh[0]->dealDamage(1000);
    // The surviving copy and the boss: the boss takes the place of a regular replacement.
    ASSERT_EQ(liveEnemies().size(), 2u);
    EXPECT_TRUE(s.boss_deployed);
    EXPECT_EQ(liveEnemies().back()->tag, "bossWorm");
    EXPECT_EQ(liveEnemies().back()->object().position(), (Vec3{372, 10, 0}));
    // The quota is full and the boss is already out, so this kill is not answered at all.
    fresh[1]->dealDamage(1000);
    EXPECT_EQ(tagsOf(liveEnemies()), (std::vector<std::string>{"bossWorm"}));
}

TEST_F(ArenaTest, BatchAtTheQuotaBringsTheBossWithoutTheEdgeTest) {
    EnemySpawner& s = spawner({enemyTemplate({.tag = "wasp"})}, enemyTemplate({.tag = "bossSnake", .boss = true}));
    SceneObject& edge = w.create("Edge");
    // Far right of the origin on purpose. The ordinary path would move the origin here and put the
    // boss at 1000 + 72 = 1072, so finding it at 372 shows that the batch path ignores the edge.
    edge.setPosition({1000, 0, 0});
    s.edgePos = &edge;
    t.frames(1);
    s.enemyCount = s.mobsPerStage;
    liveEnemies().front()->dealMagicDamage(1000, 1);
    t.seconds(0.15);
    EXPECT_FALSE(s.boss_deployed);
    t.seconds(0.1);
    ASSERT_EQ(tagsOf(liveEnemies()), (std::vector<std::string>{"bossSnake"}));
    EXPECT_EQ(liveEnemies().front()->object().position(), (Vec3{372, 10, 0}));
    // The boss is not counted against the quota.
    EXPECT_EQ(s.enemyCount, s.mobsPerStage);
}

// The ordinary path compares the boss's place, origin plus 72, with the edge and moves the origin
// to the edge only if that place falls short of it. An edge at 400 lies beyond 372, so the origin
// becomes 400 and the boss stands at 472. At 350, and at exactly 372, nothing moves.
TEST(SpawnerBoss, OrdinaryPathPlacesTheBossAtTheEdgeAtTheNearest) {
    struct Case {
        float edgeX;
        float originAfter, bossX;
    };
    // The origin is at 300; offset 72.
    const Case cases[] = {{400, 400, 472}, {350, 300, 372}, {372, 300, 372}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edgeX);
        Arena a;
        EnemySpawner& s = a.spawner({}, a.enemyTemplate({.tag = "bossMedusa", .boss = true}));
        SceneObject& edge = a.w.create("Edge");
        // The height of 99 differs from the origin's 10, so copying more than x from the edge
        // would show.
        edge.setPosition({c.edgeX, 99, 0});
        s.edgePos = &edge;
        a.t.frames(1);
        // A full quota is what turns the next request into one for the boss.
        s.enemyCount = s.mobsPerStage;
        s.spawnNewEnemy();
        EXPECT_EQ(s.spawnPos->position(), (Vec3{c.originAfter, 10, 5})) << "its own y and depth kept";
        ASSERT_EQ(a.liveEnemies().size(), 1u);
        EXPECT_EQ(a.liveEnemies().front()->object().position(), (Vec3{c.bossX, 10, 0}));
        s.spawnNewEnemy();
        EXPECT_EQ(a.liveEnemies().size(), 1u) << "a boss comes once";
    }
}

TEST_F(ArenaTest, BatchRaisesTheLevelAtMostOnceAndItsEnemiesHaveTheNewLevel) {
    EnemySpawner& s = spawner({enemyTemplate({.tag = "wasp", .attackTime = 3.0f})});
    t.frames(1);
    s.upgradeCounter = 7;
    // Switched off rather than killed, so no replacement is asked for and the live list below
    // holds the batch alone.
    liveEnemies().front()->object().setActive(false);
    s.spawnEnemyesAfterMagicAttack(3);
    EXPECT_EQ(s.mobsLvl, 1);
    EXPECT_EQ(s.upgradeCounter, 0) << "the level rises by one and the surplus is lost";
    EXPECT_EQ(hv.mobLvl, 1);
    const std::vector<enemyBehavior*> fresh = liveEnemies();
    ASSERT_EQ(fresh.size(), 3u);
    for (enemyBehavior* e : fresh) {
        EXPECT_EQ(e->lvl, 1);
        // At level 1 the interval is 3.0 - 0.02 = 2.98; shortening it again for a later copy would
        // give 2.96.
        EXPECT_EQ(e->attackTime, 3.0f - 1 / 50.0f) << "each is shortened once";
    }
    t.frames(1);
    EXPECT_EQ(fresh[0]->maxHp, 11);
}

TEST_F(ArenaTest, FinalFightHasOnlyTheDemonAndItsSkillKillBringsNoOne) {
    details.currentSceneName = "scene_final_fight";
    fadeCanvas();
    EnemySpawner& s = spawner({}, enemyTemplate({.tag = "bossDemon", .attackTime = 1.0f}));
    // A regular enemy already changes at level 1, so at level 30 a demon that followed the level
    // would clearly miss the 1.0 and 10 expected below.
    s.mobsLvl = 30;
    t.frames(1);
    ASSERT_EQ(tagsOf(liveEnemies()), (std::vector<std::string>{"bossDemon"}));
    enemyBehavior& demon = *liveEnemies().front();
    EXPECT_EQ(demon.attackTime, 1.0f) << "the demon's interval is never shortened";
    EXPECT_EQ(demon.maxHp, 10);
    // The start fills the count up to the quota, which leaves no room for regular enemies.
    EXPECT_EQ(s.enemyCount, s.mobsPerStage);

    demon.dealMagicDamage(1000, 1);
    t.seconds(0.5);
    EXPECT_TRUE(liveEnemies().empty());
    s.spawnNewEnemy();
    EXPECT_TRUE(liveEnemies().empty());
}

TEST_F(ArenaTest, TheFinalFightHoldsTheDemonAloneWhateverItsSceneLists) {
    details.currentSceneName = "scene_final_fight";
    fadeCanvas();
    progressBar();
    EnemySpawner& s =
        spawner({enemyTemplate({.tag = "bossSnakeRedMini", .boss = true}), enemyTemplate({.tag = "slime"})},
                enemyTemplate({.tag = "bossDemon"}));
    t.frames(1);
    ASSERT_EQ(tagsOf(liveEnemies()), (std::vector<std::string>{"bossDemon"})) << "no line-up before it";
    EXPECT_TRUE(s.boss_deployed);
    EXPECT_EQ(s.bossOnField(), &liveEnemies().front()->object());
    // Both ways to ask for enemies are tried, since each decides separately whether to place
    // anything.
    s.spawnNewEnemy();
    s.spawnEnemyesAfterMagicAttack(3);
    EXPECT_EQ(tagsOf(liveEnemies()), (std::vector<std::string>{"bossDemon"})) << "and nobody beside it";
}

// --- broken scene data ---------------------------------------------------------------------------

TEST(SpawnerMend, MissingTemplatesAndAnEmptyPoolPlaceNothingAndWarn) {
    struct Case {
        const char* name;
        void (*setUp)(Arena&, EnemySpawner&);
        void (*act)(EnemySpawner&);
        const char* warning;
        std::int32_t countAfter;
    };
    // A failed placement still counts. With the empty entry, both line-up places are counted and
    // give 2, though only the first holds an enemy. A missing boss leaves the count as it was.
    const Case cases[] = {
        {"no kinds, regular replacement", [](Arena&, EnemySpawner&) {}, [](EnemySpawner& s) { s.spawnNewEnemy(); },
         "warning: objectPool.spawnRandomEnemyFromPool: no enemy waiting in the pool, nothing placed", 2},
        {"no kinds, batch", [](Arena&, EnemySpawner&) {}, [](EnemySpawner& s) { s.spawnEnemyesAfterMagicAttack(2); },
         "warning: EnemySpawner: no template for a replacement, nothing placed", 3},
        {"empty entry in the line-up",
         [](Arena& a, EnemySpawner& s) {
             s.enemies = {a.enemyTemplate({}), Ref{}};
         },
         [](EnemySpawner&) {}, "warning: EnemySpawner: no template for line-up place 1, nothing placed", 2},
        {"line-up started past the first kind",
         [](Arena& a, EnemySpawner& s) {
             s.enemies = {a.enemyTemplate({}), a.enemyTemplate({})};
             // Starting from a count of 1, the two placements use places 1 and 2, and place 2 lies
             // past the end of the list.
             s.enemyCount = 1;
         },
         [](EnemySpawner&) {}, "warning: EnemySpawner: no template for line-up place 2, nothing placed", 3},
        {"no boss", [](Arena&, EnemySpawner& s) { s.enemyCount = 1000; }, [](EnemySpawner& s) { s.spawnNewEnemy(); },
         "warning: EnemySpawner: no template for the boss, nothing placed", 1000}, // past any quota
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arena a;
        EnemySpawner& s = a.spawner({});
        // Must come before the first frame, in which the spawner reads its list and count.
        c.setUp(a, s);
        a.t.frames(1);
        c.act(s);
        EXPECT_TRUE(a.logged(c.warning));
        EXPECT_EQ(s.enemyCount, c.countAfter);
        // Further frames show that the engine goes on running after a placement that came to
        // nothing.
        a.t.frames(2);
    }
}

} // namespace
} // namespace vigil
