/*
 * Tests what follows when an enemy is removed: it is switched off and put in the pool, and then
 * the spawner, the progress bar, the upgrade panel or the credits react according to the kind of
 * enemy and the kind of kill. An ordinary kill acts at once, while skill kills gather into a batch
 * that asks for replacements a little later. Further tests draw enemies back out of the pool and
 * time the upgrade panel. Delays are checked by stepping the engine to just before and just after
 * the expected moment.
 */
#include "combat/enemyArena.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {
namespace {

using test::Arena;
using test::ArenaTest;
using test::EnemyTemplate;

/// A stage whose quota is placed and whose boss is still due: asking the spawner for the next
/// enemy brings the boss, which is how a test sees that it was asked.
struct RemovalArena : Arena {
    // There are no ordinary templates here, so the boss is the only enemy the spawner can bring.
    EnemySpawner& s = spawner({}, enemyTemplate({.tag = "bossTrunk", .boss = true}));
    ProgressbarBehavior& bar = progressBar();
    Fading* fading = nullptr;

    // The flag is held true through the first frame so that the spawner's start does not bring the
    // boss. Clearing it afterwards makes the boss due, and the flag turning true again is the sign
    // that spawnerAsked reads.
    explicit RemovalArena(bool withFadeCanvas = true) {
        if (withFadeCanvas) fading = &fadeCanvas();
        s.enemyCount = t.balance().stageQuota(0, t.balance().levelStep(0)); // the whole quota
        s.boss_deployed = true;                                             // no boss at start...
        t.frames(1);
        s.boss_deployed = false; // ...but due from now on
    }
    bool spawnerAsked() const { return s.boss_deployed; }
    // Without a fade canvas the pointer stays null and the answer is false.
    bool fadedToCredits() const {
        return fading && fading->nextLevelName == "scene_credits" && fading->panel->activeSelf();
    }
};

TEST(EnemyRemoval, OrdinaryKillSortsTheEnemyByItsKind) {
    struct Case {
        const char* tag;
        bool boss; // as the template says
        bool spawnerAsked;
        int counted;
        bool panel;
        bool credits;
    };
    // An ordinary enemy is counted and replaced; a boss is neither and opens the panel. The exact
    // tag bossDemon is tested ahead of the boss flag, so it leads to the credits with the flag set
    // or not.
    const Case cases[] = {
        {"wasp", false, true, 1, false, false},
        {"bossBlob", false, true, 1, false, false}, // a boss is what its template says, not its name
        {"blob", true, false, 0, true, false},
        {"bossAlien", true, false, 0, true, false},
        {"bossDemon", true, false, 0, false, true},
        {"bossDemon", false, false, 0, false, true},
        {"BossDemon", true, false, 0, true, false}, // the demon's tag is case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + (c.boss ? " (boss)" : ""));
        RemovalArena a;
        enemyBehavior& e = a.enemy({.tag = c.tag, .boss = c.boss});
        a.t.frames(1);
        e.dealDamage(1000);

        EXPECT_FALSE(e.object().activeSelf());
        ASSERT_EQ(a.pool.enemyPool.size(), 1u);
        EXPECT_EQ(a.pool.enemyPool[0].get(), &e.object());
        EXPECT_EQ(a.spawnerAsked(), c.spawnerAsked);
        EXPECT_EQ(a.bar.kills(), c.counted);
        EXPECT_EQ(a.logged("info: we are here"), c.credits);
        EXPECT_EQ(a.fadedToCredits(), c.credits);
        // The panel is due 1.5 seconds after the kill: still hidden at 1.45, decided at 1.55.
        a.t.seconds(1.45);
        EXPECT_FALSE(a.upgradePanel.activeSelf());
        a.t.seconds(0.1);
        EXPECT_EQ(a.upgradePanel.activeSelf(), c.panel);
        // An ordinary kill must leave no skill batch waiting, since that batch would ask the
        // spawner again.
        EXPECT_FALSE(a.pool.magicBatchPending());
        EXPECT_EQ(a.fading->loadStarted(), c.credits) << "the fade went opaque and asked for the credits";
    }
}

TEST(EnemyRemoval, SkillKillCountsEveryKindAndStartsOneBatch) {
    struct Case {
        const char* tag;
        bool panel;
        bool credits;
    };
    // The boss flag is derived from the tag's prefix below, so only the wasp is an ordinary enemy.
    const Case cases[] = {{"wasp", false, false}, {"bossMedusa", true, false}, {"bossDemon", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        RemovalArena a;
        enemyBehavior& e = a.enemy({.tag = c.tag, .boss = std::string_view(c.tag).starts_with("boss")});
        a.t.frames(1);
        e.dealMagicDamage(1000, 1);

        EXPECT_FALSE(e.object().activeSelf());
        EXPECT_EQ(a.pool.enemyPool.size(), 1u);
        // Unlike an ordinary kill, a skill kill counts bosses and the demon too.
        EXPECT_EQ(a.bar.kills(), 1);
        EXPECT_EQ(a.pool.pendingMagicKills(), 1);
        EXPECT_FALSE(a.logged("info: we are here")) << "only the ordinary kill of the demon says so";
        EXPECT_EQ(a.fadedToCredits(), c.credits);
        EXPECT_FALSE(a.spawnerAsked()) << "the batch asks, later";
        // The batch has run by 0.25 seconds, and it asks the spawner even when a boss was killed.
        a.t.seconds(0.25);
        EXPECT_TRUE(a.spawnerAsked());
        EXPECT_FALSE(a.pool.magicBatchPending());
        // Together with the 0.25 above this makes 1.45 seconds, so the panel's delay runs from the
        // kill and not from the batch.
        a.t.seconds(1.2);
        EXPECT_FALSE(a.upgradePanel.activeSelf());
        a.t.seconds(0.1);
        EXPECT_EQ(a.upgradePanel.activeSelf(), c.panel);
        EXPECT_EQ(a.fading->loadStarted(), c.credits);
    }
}

TEST_F(ArenaTest, OneSkillStrikeOnThreeEnemiesAsksForThreeReplacementsOnce) {
    ProgressbarBehavior& bar = progressBar();
    EnemySpawner& s =
        spawner({enemyTemplate({.tag = "wasp"}), enemyTemplate({.tag = "bee"}), enemyTemplate({.tag = "snake_red"})});
    t.frames(1);
    // The list is taken before the strike, because each kill changes which enemies are live.
    const std::vector<enemyBehavior*> struck = liveEnemies();
    ASSERT_EQ(struck.size(), 3u);
    // Every call carries 3, the number of enemies hit by the same strike.
    for (enemyBehavior* e : struck) e->dealMagicDamage(1000, 3);
    EXPECT_EQ(pool.pendingMagicKills(), 3);
    EXPECT_EQ(bar.kills(), 3);

    t.seconds(0.25);
    EXPECT_EQ(liveEnemies().size(), 3u);
    // Three placed at the start plus three replacements make 6; a batch of three for each kill
    // would have made 12.
    EXPECT_EQ(s.enemyCount, 6) << "one batch of three, not three batches";
    EXPECT_EQ(pool.pendingMagicKills(), 0);

    // A skill kill well after the batch is a batch of its own.
    liveEnemies().front()->dealMagicDamage(1000, 1);
    // The first batch has to be fully closed for this kill to open a new one, which adds a single
    // enemy: 6 becomes 7.
    EXPECT_TRUE(pool.magicBatchPending());
    t.seconds(0.25);
    EXPECT_EQ(s.enemyCount, 7);
    EXPECT_EQ(bar.kills(), 4);
}

// --- bringing an enemy back ----------------------------------------------------------------------

TEST(EnemyPoolDraw, EitherWaitingEnemyMayComeBackReadyForItsNewLevel) {
    std::set<std::string> cameBack;
    // The draw is random but fixed by the seed, so twelve seeds give both enemies a chance to come
    // back while the result stays repeatable.
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        Arena a(seed);
        enemyBehavior& first = a.enemy({.tag = "wasp", .hp = 10, .sp = 2});
        enemyBehavior& second = a.enemy({.tag = "bee", .hp = 10, .sp = 2});
        a.t.frames(1);
        // Only the first enemy is engaged before dying, so whenever it is drawn, the engaged check
        // below shows that its old fight was cleared.
        a.engage(first);
        first.dealDamage(1000);
        second.dealDamage(1000);
        ASSERT_EQ(a.pool.enemyPool.size(), 2u);

        SceneObject& origin = a.w.create("Origin");
        origin.setPosition({100, 20, 3});
        // The enemy is placed 72 to the right of the origin, at x = 100 + 72 = 172, with y and z
        // unchanged.
        a.pool.spawnRandomEnemyFromPool(origin, 72, 4);
        ASSERT_EQ(a.pool.enemyPool.size(), 1u);
        // The enemy still waiting is the one not drawn, so the other is the one that came back.
        enemyBehavior& back = a.pool.enemyPool[0].get() == &first.object() ? second : first;
        cameBack.insert(back.tag);
        EXPECT_TRUE(back.object().activeSelf());
        EXPECT_EQ(back.object().position(), (Vec3{172, 20, 3}));
        EXPECT_EQ(back.lvl, 4);
        // At level 4 both values stand 16 above what the enemy was made with: hp goes from 10 to
        // 26 and sp from 2 to 18.
        EXPECT_EQ(back.hp, 26);
        EXPECT_EQ(back.sp, 18);
        EXPECT_FALSE(back.dead());
        EXPECT_FALSE(back.engaged());
        EXPECT_EQ(a.spy.target.get(), &back.object());
        // The marker is checked only after a frame has run, unlike the values above, which are set
        // by the call itself.
        a.t.frames(1);
        EXPECT_EQ(a.spawnMarker.position().x, 172) << "the marker stands at the enemy placed last";
    }
    EXPECT_EQ(cameBack, (std::set<std::string>{"bee", "wasp"}));
}

TEST_F(ArenaTest, EmptyOrDestroyedPoolPlacesNothingAndWarns) {
    enemyBehavior& e = enemy();
    t.frames(1);
    e.dealDamage(1000);
    // The enemy is destroyed while it waits in the pool, so its entry no longer leads to an object
    // and must not be drawn.
    w.destroy(e.object());
    t.frames(1);
    SceneObject& origin = w.create("Origin");
    pool.spawnRandomEnemyFromPool(origin, 72, 1);
    EXPECT_TRUE(logged("warning: objectPool.spawnRandomEnemyFromPool: no enemy waiting in the pool, nothing placed"));
    EXPECT_TRUE(pool.enemyPool.empty());
    EXPECT_FALSE(spy.target);
}

// --- the upgrade panel and the credits -----------------------------------------------------------

TEST_F(ArenaTest, HeroDeathOutsideTheFinalFightShowsTheUpgradePanelThreeSecondsLater) {
    // With 3 health against 10 damage the first hit kills, about half a second after the fight
    // starts.
    knight.defaultHp = 3;
    enemyBehavior& e = enemy({.damage = 10, .attackTime = 0.5f});
    step();
    engage(e);
    t.seconds(0.55);
    ASSERT_TRUE(knight.death);
    // Death falls near 0.5, so the panel is due near 3.5: hidden at 3.45, shown at 3.65.
    t.seconds(2.9);
    EXPECT_FALSE(upgradePanel.activeSelf());
    t.seconds(0.2);
    EXPECT_TRUE(upgradePanel.activeSelf());
}

TEST_F(ArenaTest, CallForUpgradePanelByNameShowsItThreeSecondsLater) {
    // The method is found by this exact string, so its spelling has to match the registered name.
    ASSERT_TRUE(w.invoke(poolObject, "callForUpgragePanel"));
    t.seconds(2.95);
    EXPECT_FALSE(upgradePanel.activeSelf());
    t.seconds(0.1);
    EXPECT_TRUE(upgradePanel.activeSelf());
}

TEST(EnemyRemoval, DemonWithoutAFadeCanvasWarnsAndStaysRemoved) {
    // With no canvas the credits cannot be shown, but the kill must still finish: the demon is
    // switched off and pooled, and a warning is logged.
    RemovalArena a(false);
    enemyBehavior& e = a.enemy({.tag = "bossDemon"});
    a.t.frames(1);
    e.dealDamage(1000);
    EXPECT_TRUE(a.logged("warning: objectPool: no Fading on \"FadeCanvas\", the credits are not shown"));
    EXPECT_FALSE(e.object().activeSelf());
    EXPECT_EQ(a.pool.enemyPool.size(), 1u);
}

} // namespace
} // namespace vigil
