// A stage added as data alone: a data folder holding the game's own files and a tenth stage,
// which the stage chooser draws every time. It is played, continued from a save and played by
// `vigil simulate`, with nothing in the code that counts the stages.

#include "platform/core/log.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "runSupport.hpp"
#include "simulator/policy.hpp"
#include "simulator/simulation.hpp"
#include "state/progressKeys.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;
const fs::path kGameData = VIGIL_GAME_DATA_DIR;

// The recipe of data/README.md: one scene file that declares itself a stage, and the chooser's
// list. Every other file is the game's own, linked in.
const char* kTenthStage = R"({
  "stage": 10,
  "music": "forest",
  "base": "stage",
  "set": {
    "LevelDetails:LevelDetails": { "currentSceneName": "scene_10", "currentLevelNum": 10 },
    "ObjectPool:EnemySpawner": {
      "enemies": ["prefab:enemy_night_fly", "prefab:enemy_stone", "prefab:enemy_bee"],
      "boss": "prefab:boss_worm"
    },
    "Background/Far:Sprite": { "picture": "bg_forest_far" },
    "Background/Mid:Sprite": { "picture": "bg_forest_mid" },
    "Background/Near:Sprite": { "picture": "bg_forest_near" }
  }
})";

const char* kChooserOfTheTenth = R"({
  "objects": [
    { "name": "Main Camera", "position": [80, 72],
      "components": [ { "class": "Camera", "orthographic": true, "orthographicSize": 72, "background": "#140f1e" } ] },
    { "name": "SceneManager", "components": [ { "class": "sceneManager", "scenes": ["scene_10"] } ] }
  ]
})";

fs::path tenthStageData(const TempFolder& dir) {
    const fs::path data = dir / "data";
    fs::create_directories(data / "scenes");
    for (const auto& e : fs::directory_iterator(kGameData))
        if (e.path().filename() != "scenes") fs::create_symlink(e.path(), data / e.path().filename());
    for (const auto& e : fs::directory_iterator(kGameData / "scenes"))
        if (e.path().filename() != "scene_manager.json")
            fs::create_symlink(e.path(), data / "scenes" / e.path().filename());
    dir.write("data/scenes/scene_10.json", kTenthStage);
    dir.write("data/scenes/scene_manager.json", kChooserOfTheTenth);
    return data;
}

// A save in the middle of the game, the cutscene seen: the initial record, then these keys.
void prepareSave(const TempFolder& dir, const std::string& stage, std::int32_t stageNum) {
    Log log;
    log.quiet(true);
    auto store = openSaveStore(dir / "save.db", log);
    writeInitialRecord(*store, kTagValid);
    store->setInt(progressKey::cutscene, 1);
    store->setString(progressKey::currentStage, stage);
    store->setInt(progressKey::stageNum, stageNum);
}

} // namespace

TEST(TenthStage, IsPlayedToItsBossAndTheChooserLeadsBackIntoIt) {
    TempDir dir;
    const fs::path data = tenthStageData(dir);
    const auto r = vigilRun({"--data", data.string(), "--headless", "--scene", "scene_10", "--seconds", "300", "--save",
                             (dir / "save.db").string(), "--report", (dir / "report.json").string(), "--script",
                             dir.write("play.txt", "at 0 invoke HeroVariables ContinueGame\n"
                                                   "at 0 watch UpgradePanel\n"
                                                   "every 0.15 tap AttackBtn from 1 until 280\n"
                                                   "at 282 expect active UpgradePanel\n"
                                                   "at 283 tap NextStageBtn\n"
                                                   "at 286 expect scene scene_10\n"
                                                   "at 286 expect store stageNum 2\n"
                                                   "at 286 expect store currentStage scene_10\n"
                                                   "at 287 quit\n")});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto report = readJson(dir / "report.json");
    EXPECT_EQ(report["scenes"][0]["name"], "scene_10");
    EXPECT_EQ(report["store"]["kill_count"], firstStageKills()) << "its quota and its boss";
    EXPECT_EQ(report["log"]["error"], 0);
    EXPECT_EQ(report["log"]["warning"], 0);
}

// Continuing a save that stands in the tenth stage goes on there, without a word; a death past
// it comes back to it by its number.
TEST(TenthStage, ASaveInItContinuesThereAndADeathComesBackToIt) {
    struct Case {
        const char* name;
        std::int32_t stageNum;
        const char* script;
    };
    const Case cases[] = {
        {"continue", 10, "at 1.5 tap ContinueBtn\nat 5 expect scene scene_10\nat 5 quit\n"},
        // A death in stage 11 rolls back to stage 10, which names the tenth stage's scene.
        {"after a death", 11, "at 1.5 invoke Menu ContinueAfterDeath\nat 5 expect scene scene_10\nat 5 quit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path data = tenthStageData(dir);
        prepareSave(dir, c.stageNum == 10 ? "scene_10" : "scene_2", c.stageNum);
        const auto r = vigilRun({"--data", data.string(), "--headless", "--scene", "scene_enter", "--seconds", "6",
                                 "--save", (dir / "save.db").string(), "--report", (dir / "report.json").string(),
                                 "--script", dir.write("continue.txt", c.script)});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto report = readJson(dir / "report.json");
        EXPECT_EQ(report["scene"], "scene_10");
        EXPECT_EQ(report["store"]["stageNum"], 10);
        EXPECT_EQ(report["log"]["warning"], 0) << "a stage of the catalogue is no damaged save";
        EXPECT_EQ(report["log"]["error"], 0);
    }
}

// The autoplayer fights in every stage the data declares: runs that reach the tenth stage play it
// out like the others instead of standing there until the run is called stuck.
TEST(TenthStage, VigilSimulatePlaysItInEveryRun) {
    TempDir dir;
    SimulationOptions o;
    o.dataDir = tenthStageData(dir);
    std::string error;
    auto policy = loadPolicy(kGameData, "steady", error);
    ASSERT_TRUE(policy) << error;
    o.policy = *policy;
    o.hours = 1;
    o.goal = *Goal::parse("stage:4", error); // stages 2 to 4 are all the tenth
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        o.seed = seed;
        const auto run = simulate(o);
        EXPECT_EQ(run["end"], "goal") << run.dump().substr(0, 400);
        EXPECT_EQ(run["stage_reached"], 4);
        EXPECT_EQ(run["log_errors"], 0);
    }
}

// The chooser's list is what a stage's end leads into: a name in it that is no stage (a slip of
// the recipe's second step) left the player on an empty screen at some stage's end, with one
// line in the log. The start stops instead, naming the file and the name.
TEST(TenthStage, AChooserListingWhatIsNoStageStopsTheStartNamingIt) {
    struct Case {
        const char* what;
        const char* list;
        const char* named;
    };
    const Case cases[] = {
        {"a slip", R"(["scene_10", "scene10"])", "\"scene10\""},
        {"a scene that is no stage", R"(["scene_10", "scene_credits"])", "\"scene_credits\""},
        {"a number", R"(["scene_10", 10])", " 10 "},
        {"nothing", "[]", "must list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path data = tenthStageData(dir);
        std::string chooser = kChooserOfTheTenth;
        chooser.replace(chooser.find(R"(["scene_10"])"), std::string(R"(["scene_10"])").size(), c.list);
        fs::remove(data / "scenes" / "scene_manager.json");
        dir.write("data/scenes/scene_manager.json", chooser);
        const auto r =
            vigilRun({"--data", data.string(), "--headless", "--seconds", "1", "--save", (dir / "save.db").string()});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("scene_manager.json"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    }
}

} // namespace vigil::test
