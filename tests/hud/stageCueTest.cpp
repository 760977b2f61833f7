/*
 * Kills an enemy or the knight in a small arena and checks which of two cue objects appears. The
 * path is the same each time: damage lands, a frame or two lets the cue behaviour notice the fall,
 * then time runs on until the upgrade panel opens and the cue has to be gone. The final fight
 * scene is the exception, where neither cue may appear.
 */
#include "hud/StageCue.hpp"

#include "combat/enemyArena.hpp"

#include <gtest/gtest.h>

namespace vigil {
namespace {

/// A stage whose boss is out, with the two cues and the behaviour that shows them.
struct CueArena : test::Arena {
    EnemySpawner& s = spawner({});
    SceneObject& cleared = cue("ClearedCue");
    SceneObject& fell = cue("FellCue");
    StageCue& stageCue = t.make<StageCue>("StageCue", "StageCue");

    // The scene name and the references are set before the one frame run here, so the behaviour's
    // first frame already sees them.
    explicit CueArena(const char* scene = "scene_4") {
        details.currentSceneName = scene;
        stageCue.pool = &poolObject;
        stageCue.hero = &heroObject;
        stageCue.cleared = &cleared;
        stageCue.fell = &fell;
        s.enemyCount = 20;
        s.boss_deployed = true;
        t.frames(1);
    }
    SceneObject& cue(const char* name) {
        SceneObject& o = w.create(name);
        o.setPosition({94, 82, 0});
        return o;
    }
};

TEST(StageCue, AFallenBossShowsStageClearedUntilTheUpgradeScreenTakesOver) {
    CueArena a;
    EXPECT_FALSE(a.cleared.activeSelf()) << "hidden from the start";
    enemyBehavior& wasp = a.enemy({.tag = "wasp"});
    enemyBehavior& boss = a.enemy({.tag = "bossTrunk", .boss = true});
    a.t.frames(1);
    wasp.dealDamage(1000);
    a.t.frames(2);
    EXPECT_FALSE(a.cleared.activeSelf()) << "a regular enemy's fall is no stage's end";

    boss.dealDamage(1000);
    a.t.frames(1);
    EXPECT_TRUE(a.cleared.activeSelf());
    EXPECT_FALSE(a.fell.activeSelf());
    EXPECT_EQ(a.cleared.position().y, 82) << "only its x is set; floatEffect owns its height";
    a.t.seconds(1.6);
    ASSERT_TRUE(a.upgradePanel.activeSelf());
    EXPECT_FALSE(a.cleared.activeSelf());

    // The boss is still dead when the panel closes, so a cue driven by that state alone would come
    // back here.
    a.upgradePanel.setActive(false);
    a.t.frames(2);
    EXPECT_FALSE(a.cleared.activeSelf()) << "shown once a stage";
}

TEST(StageCue, AFallenKnightShowsYouFellAndTheFinalFightShowsNoCue) {
    {
        CueArena a;
        a.knight.takeEnemyDamage(1000000);
        a.t.frames(1);
        ASSERT_TRUE(a.knight.death);
        EXPECT_TRUE(a.fell.activeSelf());
        EXPECT_FALSE(a.cleared.activeSelf());
        a.t.seconds(3.1);
        EXPECT_TRUE(a.upgradePanel.activeSelf());
        EXPECT_FALSE(a.fell.activeSelf());
    }
    {
        CueArena a("scene_final_fight");
        a.knight.takeEnemyDamage(1000000);
        // Knight and boss both fall in this scene, so each cue has its trigger and only the scene
        // name can hold it back.
        enemyBehavior& guard = a.enemy({.tag = "bossWorm", .boss = true});
        a.t.frames(1);
        guard.dealDamage(1000);
        a.t.frames(2);
        EXPECT_FALSE(a.fell.activeSelf()) << "the lose screen tells it there";
        EXPECT_FALSE(a.cleared.activeSelf());
    }
}

} // namespace
} // namespace vigil
