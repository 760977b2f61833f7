// The ways out of a stage, the lose screen and the rebirth, the statistics and the restart scene.

#include "combat/EnemySpawner.hpp"
#include "combat/knightBehavior.hpp"
#include "flow/LevelDetails.hpp"
#include "flow/StartGame.hpp"
#include "flow/rewardScreen.hpp"
#include "flow/statsScreen.hpp"
#include "flowWorld.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <functional>

namespace vigil::test {
namespace {

using Scenes = std::vector<std::string>;

/// A stage as its exit sees it: the knight, the spawner on the pool and "LevelDetails".
struct Stage {
    // Must stay the first member. Every initialiser below reaches into it, and members are built
    // in declaration order, so moving it down would use a world that does not exist yet.
    // heroObject has to precede knight for the same reason.
    FlowWorld f;
    SoundSource& click = f.buttonSound();
    SceneObject& heroObject = f.w.create("Hero");
    knightBehavior& knight = f.w.add<knightBehavior>(heroObject, "knightBehavior");
    EnemySpawner& spawner = f.t.make<EnemySpawner>("EnemySpawner", "ObjectPool");
    LevelDetails& details = f.t.make<LevelDetails>("LevelDetails", "LevelDetails");

    // By default the Stage holds a knight that counts as alive: an object named "Hero", tagged
    // "Knight", with its death flag down. The record is laid down too, so tests overwrite stored
    // values instead of starting from an empty store. nextSceneName is left alone, which means
    // there is no way out until a test sets one.
    Stage() {
        heroObject.setTag("Knight");
        details.pool = &spawner.object();
        writeInitialRecord(f.store, kTagValid);
    }
    // Touches the store only. The hero state and the spawner keep their own counters, which lets a
    // test give the three places different numbers and see which one an exit used.
    void stored(const char* stage, std::int32_t stageNum, std::int32_t mobLvl) {
        f.store.setString("currentStage", stage);
        f.store.setInt("stageNum", stageNum);
        f.store.setInt("mobLvl", mobLvl);
    }
    /// Leaves through the exit's control and lets the load happen.
    void leave() {
        f.w.invoke(details.object(), "nextLevel");
        f.t.frames(1);
    }
};

TEST(LevelDetails, DeadKnightReloadsTheStoredStageWithTheStoredCounters) {
    using Kill = std::function<void(Stage&)>;
    // Each entry takes away one of the conditions for a living knight, so any single one is enough
    // to send the exit down the death path. std::function lets lambdas of different types share
    // one vector.
    const std::vector<std::pair<const char*, Kill>> deaths = {
        {"death flag", [](Stage& s) { s.knight.death = true; }},
        {"no Hero", [](Stage& s) { s.f.w.destroy(s.heroObject); }},
        {"Hero not tagged Knight", [](Stage& s) { s.heroObject.setTag("Untagged"); }},
    };
    for (const auto& [how, kill] : deaths) {
        SCOPED_TRACE(how);
        Stage s;
        s.stored("scene_6", 7, 40);
        // Three sources disagree on purpose: the store says stage 7 and mob level 40, memory says
        // 9 and 55, the spawner says 61. Ending at 7 and 40 proves that the store won and
        // overwrote the hero state.
        s.f.hv->currentLvl = 9;
        s.f.hv->mobLvl = 55;
        s.spawner.mobsLvl = 61;
        kill(s);
        s.f.t.frames(1); // a destroyed Hero is gone at the end of the frame
        s.leave();
        EXPECT_EQ(s.f.loads, Scenes{"scene_6"});
        EXPECT_EQ(s.f.hv->currentLvl, 7);
        EXPECT_EQ(s.f.hv->mobLvl, 40);
        // The store must come out unchanged, since a death that saved the values in memory would
        // leave 9 and 55 or 61 here.
        EXPECT_EQ(s.f.store.getInt("stageNum"), 7);
        EXPECT_EQ(s.f.store.getInt("mobLvl"), 40);
        EXPECT_EQ(s.click.plays(), 1);
    }
}

// The advance writes the two counters, and the chooser in "scene_manager" draws and stores the next stage.
TEST(LevelDetails, LivingKnightAdvancesThroughTheStageChooser) {
    Stage s;
    s.stored("scene_6", 7, 20);
    s.f.hv->currentLvl = 7;
    // The level to be saved comes from the spawner: the store goes from 20 to 52, while stageNum
    // goes from 7 to 8.
    s.spawner.mobsLvl = 52;
    s.details.nextSceneName = "scene_manager";
    s.leave();
    EXPECT_EQ(s.f.store.getInt("stageNum"), 8);
    EXPECT_EQ(s.f.store.getInt("mobLvl"), 52);
    EXPECT_EQ(s.f.hv->currentLvl, 8);
    EXPECT_EQ(s.click.plays(), 1);
    // The exit loaded "scene_manager" in the frame run by leave(). The chooser needs this further
    // frame to load the stage it drew, so loads holds both names in order.
    s.f.t.frames(1);
    EXPECT_EQ(s.f.loads, (Scenes{"scene_manager", "scene_3"}));
    EXPECT_EQ(s.f.store.getString("currentStage"), "scene_3");
}

TEST(LevelDetails, NamedExitCountsTheStageInMemoryOnlyAndADeathTakesItBack) {
    Stage s;
    s.stored("scene_6", 7, 20);
    s.f.hv->currentLvl = 7;
    s.details.nextSceneName = "scene_2";
    s.leave();
    EXPECT_EQ(s.f.loads, Scenes{"scene_2"});
    EXPECT_EQ(s.f.hv->currentLvl, 8);
    // Only an exit to "scene_manager" saves the advance. Here memory moves from 7 to 8 while the
    // store stays at 7, and that difference is what the death below falls back on.
    EXPECT_EQ(s.f.store.getInt("stageNum"), 7);

    // In "scene_2" there is no knight left alive when its exit is used.
    auto& exit = s.f.t.make<LevelDetails>("LevelDetails", "LevelDetails");
    // This name would lead to the chooser if a living knight used the exit. The death path ignores
    // it and reloads the stored "scene_6", which is why "scene_manager" must not appear in loads.
    exit.nextSceneName = "scene_manager";
    exit.nextLevel();
    s.f.t.frames(1);
    EXPECT_EQ(s.f.hv->currentLvl, 7);
    EXPECT_EQ(s.f.loads, (Scenes{"scene_2", "scene_6"}));
}

TEST(LevelDetails, LivingKnightWithoutAWayOutStays) {
    Stage s;
    const auto before = s.f.store.entries();
    s.leave();
    // Waits well past the single frame an exit needs, so a load that was merely late would still
    // be caught.
    s.f.t.seconds(1);
    EXPECT_TRUE(s.f.loads.empty());
    // The click belongs to a successful exit, so a refused one stays silent.
    EXPECT_EQ(s.click.plays(), 0);
    EXPECT_EQ(s.f.store.entries().size(), before.size());
}

TEST(LevelDetails, BackToMainUnpausesAndRestartGoesToTheFirstStage) {
    {
        Stage s;
        // Stands for leaving from a pause. The time scale must be back at 1 afterwards, or the
        // title would start frozen.
        s.f.t.engine->clock.setTimeScale(0);
        s.f.w.invoke(s.details.object(), "backToMain");
        s.f.t.frames(1);
        EXPECT_EQ(s.f.t.engine->clock.timeScale(), 1.0f);
        EXPECT_EQ(s.f.loads, Scenes{"scene_enter_double"});
        EXPECT_EQ(s.click.plays(), 1);
    }
    {
        Stage s;
        s.f.w.invoke(s.details.object(), "restartLevel");
        s.f.t.frames(1);
        EXPECT_EQ(s.f.loads, Scenes{"scene_1"});
    }
}

// --- the lose screen and the rebirth -------------------------------------------------------------

TEST(rewardScreen, LoseScreenShowsOneSecondAfterTheCall) {
    FlowWorld f;
    auto& reward = f.t.make<rewardScreen>("rewardScreen", "RewardObject");
    SceneObject& lose = f.w.create("Lose");
    SceneObject& dummy = f.w.create("Dummy");
    lose.setActive(false);
    dummy.setActive(false);
    reward.loseScreen = &lose;
    reward.dummyBtn = &dummy;
    f.t.frames(1);
    f.w.invoke(reward.object(), "showRewardScreenAfterDelay");
    // The two waits straddle the delay: at 0.95 s nothing may show, and at 1.05 s both objects
    // must.
    f.t.seconds(0.95);
    EXPECT_FALSE(lose.activeSelf() || dummy.activeSelf());
    f.t.seconds(0.1);
    EXPECT_TRUE(lose.activeSelf() && dummy.activeSelf());
}

// The whole road: the final fight's rebirth, the scene after the cutscene, the continue, "scene_3".
TEST(rewardScreen, RebirthAtStageTwentyResumesAtSceneThreeWithEverythingKept) {
    FlowWorld f;
    Fading& canvas = f.settledCanvas();
    writeInitialRecord(f.store, kTagValid);
    f.store.setInt("cutscene", 1);
    f.store.setString("currentStage", "scene_7");
    f.store.setInt("stageNum", 20);
    f.store.setInt("mobLvl", 77);
    f.store.setInt("currentCoins", 1234);
    f.store.setInt("strLvl", 12);
    f.store.setInt("skillHealActive", 1);
    f.store.setInt("sp", 9);
    f.store.setInt("kill_count", 300);
    f.store.setInt("death_count", 4);
    f.hv->ContinueGame();
    auto& reward = f.t.make<rewardScreen>("rewardScreen", "RewardObject");
    f.t.frames(1);

    // The rebirth's enemy level and reward are the balance's.
    const Balance::Rewards& rebirth = f.t.balance().rewards;
    f.w.invoke(reward.object(), "wipeLevelsAndRestartGame");
    EXPECT_EQ(f.store.getString("currentStage"), "scene_3");
    EXPECT_EQ(f.store.getInt("mobLvl"), rebirth.rebirthEnemyLevel);
    EXPECT_EQ(f.store.getInt("stageNum"), 1);
    EXPECT_EQ(f.store.getInt("rebirth_count"), 1);
    EXPECT_EQ(f.store.getInt("kill_count"), 301);
    EXPECT_EQ(f.store.getInt("currentCoins"), 1234 + rebirth.rebirthCoins);
    EXPECT_EQ(canvas.nextLevelName, "scene_after_cutscene");

    f.t.seconds(2);
    EXPECT_EQ(f.loads, Scenes{"scene_after_cutscene"});
    f.t.seconds(3.2); // a second until the continue, then its fade
    EXPECT_EQ(f.loads, (Scenes{"scene_after_cutscene", "scene_3"}));
    EXPECT_EQ(f.hv->currentLvl, 1);
    EXPECT_EQ(f.hv->mobLvl, rebirth.rebirthEnemyLevel);
    EXPECT_EQ(f.hv->strLvl, 12);
    EXPECT_TRUE(f.hv->skillHealActive);
    EXPECT_EQ(f.hv->current_coins, 1234 + rebirth.rebirthCoins);
    EXPECT_EQ(f.store.getInt("sp"), 9);
    EXPECT_EQ(f.store.getInt("death_count"), 4);
}

TEST(rewardScreen, RebirthWithoutTheHeroStateWritesOnlyTheStageKeys) {
    FlowWorld f(false);
    Fading& canvas = f.settledCanvas();
    auto& reward = f.t.make<rewardScreen>("rewardScreen", "RewardObject");
    reward.wipeLevelsAndRestartGame();
    f.t.seconds(3);
    // The store began empty, so the count covers exactly what this call wrote. A full rebirth
    // changes six values, among them coins, kills and the rebirth count; without a hero state only
    // three keys may appear.
    EXPECT_EQ(f.store.entries().size(), 3u);
    EXPECT_EQ(f.store.getString("currentStage"), "scene_3");
    // No fade target is set either, so the canvas has nowhere to lead even after three seconds.
    EXPECT_TRUE(canvas.nextLevelName.empty());
    EXPECT_TRUE(f.loads.empty());
}

// A way out of a scene that pays or writes the whole record runs once per scene: a second press
// before the scene has changed (two fingers, a quick double tap, or a press while the game is
// paused under the fade) does nothing, and the next scene may leave again.
TEST(OneWayOut, EachPayingExitRunsOncePerScene) {
    struct Case {
        const char* name;
        std::function<void(Stage&)> press;
        const char* key; // the store counter it moves
        std::int32_t step;
    };
    const std::vector<Case> cases = {
        {"rebirth",
         [](Stage& s) {
             s.f.w.invoke(s.f.w.find("RewardObject")->get<rewardScreen>()->object(), "wipeLevelsAndRestartGame");
         },
         "rebirth_count", 1},
        {"stage advance", [](Stage& s) { s.f.w.invoke(s.details.object(), "nextLevel"); }, "stageNum", 1},
        {"continue after a death",
         [](Stage& s) { s.f.w.invoke(s.f.w.find("Menu")->get<StartGame>()->object(), "ContinueAfterDeath"); },
         "stageNum", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s;
        s.f.settledCanvas();
        s.stored("scene_6", 7, 20);
        s.f.hv->ContinueGame();
        s.details.nextSceneName = "scene_manager";
        s.f.t.make<rewardScreen>("rewardScreen", "RewardObject");
        s.f.t.make<StartGame>("StartGame", "Menu");
        const std::int32_t before = s.f.store.getInt(c.key);
        s.f.hv->currentLvl = s.f.store.getInt("stageNum");
        s.f.t.frames(1);

        c.press(s);
        c.press(s);
        EXPECT_EQ(s.f.store.getInt(c.key), before + c.step);
        if (std::string(c.key) == "rebirth_count") {
            EXPECT_EQ(s.f.store.getInt("currentCoins"), s.f.t.balance().rewards.rebirthCoins) << "paid once";
        }

        EXPECT_TRUE(s.f.w.sceneExitClaimed());
        s.f.t.seconds(2.5);
        EXPECT_FALSE(s.f.w.sceneExitClaimed()) << "the scene it led to has its own way out";
    }
}

TEST(OneWayOut, ANewGameLeavesNoRoomForAContinueInTheSameScene) {
    FlowWorld f;
    f.settledCanvas();
    writeInitialRecord(f.store, kTagValid);
    f.store.setInt("cutscene", 1);
    f.store.setInt("currentCoins", 700);
    auto& menu = f.t.make<StartGame>("StartGame", "Menu");
    f.t.frames(1);
    f.w.invoke(menu.object(), "StartNewGameNow");
    // A different button from the first, so the claim must be shared by all exits of the scene and
    // not kept per button.
    f.w.invoke(menu.object(), "ContinueGame");
    EXPECT_EQ(f.store.getInt("tag"), 0) << "the continue would have marked the fresh save valid";
    EXPECT_FALSE(f.hv->activeGameTimer);
}

} // namespace
} // namespace vigil::test
