// The game played through its scenes headless, from the first scene or a prepared save, through
// the command line; each script checks its own way, and the report shows the road it took.

#include "platform/core/log.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "runSupport.hpp"
#include "state/balance.hpp"
#include "state/progressKeys.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vigil::test {

namespace {

using SaveValue = std::variant<std::int32_t, std::string>;

// A save that continue accepts: the initial record, then the given keys over it.
void prepareSave(const TempDir& dir, const std::vector<std::pair<std::string, SaveValue>>& keys) {
    Log log;
    log.quiet(true);
    auto store = openSaveStore(dir / "save.db", log);
    writeInitialRecord(*store, kTagValid);
    for (const auto& [key, value] : keys) {
        if (const auto* n = std::get_if<std::int32_t>(&value))
            store->setInt(key, *n);
        else
            store->setString(key, std::get<std::string>(value));
    }
}

// Plays `script` to its end (a quit) and returns the report; extra arguments go before the rest.
nlohmann::json play(const TempDir& dir, const std::string& script, const std::string& seed,
                    std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--data",
                                  VIGIL_GAME_DATA_DIR,
                                  "--headless",
                                  "--seconds",
                                  "400",
                                  "--seed",
                                  seed,
                                  "--save",
                                  (dir / "save.db").string(),
                                  "--script",
                                  kScripts + script,
                                  "--report",
                                  (dir / "report.json").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = vigilRun(args);
    EXPECT_EQ(r.code, 0) << r.err;
    auto report = readJson(dir / "report.json");
    EXPECT_EQ(report["exit"], "quit") << report["failures"].dump();
    EXPECT_EQ(report["log"]["error"], 0);
    return report;
}

std::vector<std::string> scenesEntered(const nlohmann::json& report) {
    std::vector<std::string> out;
    for (const auto& s : report["scenes"]) out.push_back(s["name"].get<std::string>());
    return out;
}

// Game time at which the i-th scene of the run was entered.
double enteredAt(const nlohmann::json& report, std::size_t i) { return report["scenes"].at(i)["at"].get<double>(); }

constexpr double kFrame = 1.0 / 60.0;

} // namespace

TEST(PlayThrough, EverySceneOfTheCatalogueLoadsAndRunsCleanly) {
    // Requested name, and the scene the catalogue resolves it to: every scene file the game
    // ships, and a name in another case, as the rebirth's lose screen spells the title.
    std::vector<std::pair<std::string, std::string>> catalogue{{"Scene_enter_double", "scene_enter_double"}};
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(VIGIL_GAME_DATA_DIR) / "scenes")) {
        const std::string name = e.path().stem().string();
        if (e.path().extension() == ".json" && name[0] != '_') catalogue.emplace_back(name, name);
    }
    ASSERT_GT(catalogue.size(), 10u);
    for (const auto& [requested, resolved] : catalogue) {
        TempDir dir;
        const auto r = vigilRun({"--data", VIGIL_GAME_DATA_DIR, "--headless", "--scene", requested, "--seconds", "2",
                                 "--save", (dir / "save.db").string(), "--report", (dir / "report.json").string()});
        ASSERT_EQ(r.code, 0) << requested << ": " << r.err;
        const auto report = readJson(dir / "report.json");
        ASSERT_FALSE(report["scenes"].empty()) << requested;
        EXPECT_EQ(report["scenes"][0]["name"], resolved) << requested;
        EXPECT_EQ(report["log"]["error"], 0) << requested;
        // The intro film logs its time as a warning every frame; nothing else may warn.
        if (resolved != "scene_splash") {
            EXPECT_EQ(report["log"]["warning"], 0) << requested;
        }
    }
}

TEST(PlayThrough, AFirstRunGoesFromTheSplashThroughTheCutsceneIntoTheFirstStage) {
    TempDir dir;
    const auto report = play(dir, "playthrough_first_run.txt", "1");
    EXPECT_EQ(scenesEntered(report), (std::vector<std::string>{"scene_splash", "scene_enter", "scene_cutscene",
                                                               "scene_after_cutscene", "scene_1"}));
    EXPECT_NEAR(enteredAt(report, 1), 6.0, 2 * kFrame); // the intro film's length

    // The cutscene is marked seen while it plays, and the continue after it loads that record
    // instead of laying down a new one over it.
    const auto seen = writes(report, "cutscene");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, 0);
    EXPECT_EQ(seen[1].second, 1);
    EXPECT_GT(seen[1].first, enteredAt(report, 2));
    EXPECT_LT(seen[1].first, enteredAt(report, 3));
    EXPECT_EQ(writes(report, "tag").size(), 1u);
    EXPECT_EQ(report["store"]["cutscene"], 1);
    EXPECT_EQ(report["store"]["currentStage"], "scene_1");
}

// The keyboard alone: enter on the title's first focus, then enter every 1.5 s through the
// dialogue, which space and Z used to be the only keys of.
TEST(PlayThrough, AKeyboardOnlyFirstRunGoesThroughTheDialogueIntoTheFirstStage) {
    TempDir dir;
    const auto report = play(dir, "keyboard_first_run.txt", "1");
    EXPECT_EQ(scenesEntered(report), (std::vector<std::string>{"scene_splash", "scene_enter", "scene_cutscene",
                                                               "scene_after_cutscene", "scene_1"}));
    EXPECT_EQ(report["store"]["cutscene"], 1);
}

TEST(PlayThrough, ANewGameOverASaveWithProgressPlaysTheCutsceneAgainAndStartsAfresh) {
    TempDir dir;
    prepareSave(dir, {{"cutscene", 1},
                      {"currentStage", std::string("scene_6")},
                      {"stageNum", 9},
                      {"mobLvl", 12},
                      {"currentCoins", 999},
                      {"strLvl", 5}});
    const auto report = play(dir, "playthrough_new_game.txt", "1");
    EXPECT_EQ(scenesEntered(report), (std::vector<std::string>{"scene_splash", "scene_enter", "scene_cutscene",
                                                               "scene_after_cutscene", "scene_1"}));
    // New game clears the record; the continue after the cutscene validates it again.
    const auto tags = writes(report, "tag");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].second, 0);
    EXPECT_EQ(tags[1].second, 1);
    EXPECT_GT(tags[1].first, enteredAt(report, 3));
    EXPECT_EQ(report["store"]["stageNum"], 1);
    EXPECT_EQ(report["store"]["mobLvl"], 0);
}

TEST(PlayThrough, StageOneClearedBuysAnUpgradeAndAdvancesThroughTheStageChooser) {
    TempDir dir;
    const auto report = play(dir, "playthrough_stage_advance.txt", "7", {"--scene", "scene_1"});
    const auto scenes = scenesEntered(report);
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[0], "scene_1");
    EXPECT_EQ(scenes[1], "scene_manager");
    // The chooser loads at once the stage it stores.
    EXPECT_NEAR(enteredAt(report, 2), enteredAt(report, 1), 2 * kFrame);
    EXPECT_EQ(report["store"]["currentStage"], scenes[2]);

    // The exit writes the counters first, then the chooser its stage.
    const auto stage = writes(report, "stageNum");
    const auto level = writes(report, "mobLvl");
    const auto chosen = writes(report, "currentStage");
    ASSERT_FALSE(stage.empty());
    ASSERT_FALSE(level.empty());
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(stage.back().second, 2);
    EXPECT_EQ(level.back().second, 1);
    EXPECT_LE(stage.back().first, chosen.back().first);
    EXPECT_LE(level.back().first, chosen.back().first);
    EXPECT_LE(chosen.back().first, enteredAt(report, 2));

    // Every enemy of the quota and the boss fell, and the purchase took the price of a first
    // strength level from what their kills paid.
    const Balance& b = shippedBalance();
    EXPECT_EQ(report["store"]["kill_count"], firstStageKills());
    const auto coins = writes(report, "currentCoins");
    const auto bought = writes(report, "strLvl");
    ASSERT_FALSE(bought.empty());
    EXPECT_EQ(bought.back().second, 1);
    ASSERT_GE(coins.size(), 2u);
    EXPECT_EQ(coins.back().first, bought.back().first) << "the purchase writes its level and its coins together";
    EXPECT_EQ(coins[coins.size() - 2].second.get<int>() - coins.back().second.get<int>(), b.attributePrice(0));
    EXPECT_EQ(report["store"]["strLvl"], 1);
}

TEST(PlayThrough, TheChooserDrawsOtherStagesWithOtherSeeds) {
    // The stage after stage 1 is the chooser's draw; seeds that differ reach more than one stage
    // of its list, and never one outside it.
    std::vector<std::string> reached;
    for (const char* seed : {"7", "8", "9"}) {
        TempDir dir;
        std::vector<std::string> args{"--data",
                                      VIGIL_GAME_DATA_DIR,
                                      "--headless",
                                      "--scene",
                                      "scene_1",
                                      "--seconds",
                                      "156",
                                      "--seed",
                                      seed,
                                      "--save",
                                      (dir / "save.db").string(),
                                      "--script",
                                      dir.write("advance.txt", "at 0 invoke HeroVariables ContinueGame\n"
                                                               "every 0.15 tap AttackBtn from 1 until 150\n"
                                                               "at 153 tap NextStageBtn\n"),
                                      "--report",
                                      (dir / "report.json").string()};
        ASSERT_EQ(vigilRun(args).code, 0);
        const auto report = readJson(dir / "report.json");
        const auto scenes = scenesEntered(report);
        ASSERT_EQ(scenes.size(), 3u) << seed;
        EXPECT_EQ(scenes[1], "scene_manager");
        EXPECT_EQ(scenes[2].rfind("scene_", 0), 0u);
        const int n = std::stoi(scenes[2].substr(6));
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 9);
        reached.push_back(scenes[2]);
    }
    EXPECT_FALSE(reached[0] == reached[1] && reached[1] == reached[2]);
}

TEST(PlayThrough, ADeathReloadsTheStoredStageWithTheStoredCounters) {
    TempDir dir;
    prepareSave(dir, {{"cutscene", 1},
                      {"currentStage", std::string("scene_4")},
                      {"stageNum", 4},
                      {"mobLvl", 1},
                      {"strLvl", 3},
                      {"hpLvl", 4}});
    const auto report = play(dir, "playthrough_death.txt", "3");
    EXPECT_EQ(scenesEntered(report), (std::vector<std::string>{"scene_splash", "scene_enter", "scene_4", "scene_4"}));

    const auto hero = switches(report, "Hero");
    ASSERT_GE(hero.size(), 4u);
    EXPECT_FALSE(hero[2].second);
    const auto panel = switches(report, "UpgradePanel");
    ASSERT_GE(panel.size(), 2u);
    EXPECT_TRUE(panel[1].second);
    EXPECT_NEAR(panel[1].first - hero[2].first, 3.0, kFrame + 1e-6);

    // What the stage gained in memory was never written: the counters stay as saved.
    EXPECT_TRUE(writes(report, "stageNum").empty());
    EXPECT_TRUE(writes(report, "mobLvl").empty());
    EXPECT_TRUE(writes(report, "currentStage").empty());
    EXPECT_EQ(report["store"]["death_count"], 1);
}

TEST(PlayThrough, ALostFinalFightEndsInTheRebirthAtStageThree) {
    TempDir dir;
    prepareSave(dir, {{"cutscene", 1},
                      {"currentStage", std::string("scene_5")},
                      {"stageNum", 20},
                      {"mobLvl", 25},
                      {"currentCoins", 1234},
                      {"kill_count", 300},
                      {"death_count", 4},
                      {"gametime", 5000}});
    const auto report = play(dir, "playthrough_rebirth.txt", "5");
    EXPECT_EQ(scenesEntered(report),
              (std::vector<std::string>{"scene_splash", "scene_enter", "scene_5", "scene_final_fight",
                                        "scene_after_cutscene", "scene_3"}));

    // The lose screen and the rebirth control come a second after the knight falls.
    const auto hero = switches(report, "Hero");
    const auto lose = switches(report, "LoseScreen");
    const auto rebirth = switches(report, "RebirthBtn");
    ASSERT_GE(hero.size(), 3u);
    ASSERT_GE(lose.size(), 2u);
    ASSERT_GE(rebirth.size(), 2u);
    EXPECT_FALSE(hero[2].second);
    EXPECT_TRUE(lose[1].second);
    EXPECT_NEAR(lose[1].first - hero[2].first, 1.0, kFrame + 1e-6);
    EXPECT_DOUBLE_EQ(rebirth[1].first, lose[1].first);

    // The rebirth's writes come before the scene after the cutscene, and nothing else is reset.
    const auto reborn = writes(report, "rebirth_count");
    ASSERT_EQ(reborn.size(), 1u);
    EXPECT_LT(reborn[0].first, enteredAt(report, 4));
    EXPECT_EQ(report["store"]["rebirth_count"], 1);
    EXPECT_EQ(report["store"]["kill_count"], 301);
    EXPECT_EQ(report["store"]["currentCoins"], 1234 + shippedBalance().rewards.rebirthCoins);
    EXPECT_EQ(report["store"]["death_count"], 5);
    EXPECT_EQ(report["store"]["stageNum"], 1);
    EXPECT_EQ(report["store"]["mobLvl"], shippedBalance().rewards.rebirthEnemyLevel);
    EXPECT_EQ(report["store"]["currentStage"], "scene_3");
}

TEST(PlayThrough, TheDemonsDefeatLeadsToTheCreditsWithTheStatistics) {
    TempDir dir;
    prepareSave(dir, {{"cutscene", 1},
                      {"currentStage", std::string("scene_7")},
                      {"stageNum", 20},
                      {"mobLvl", 22},
                      {"strLvl", 99},
                      {"hpLvl", 20},
                      {"kill_count", 500},
                      {"death_count", 7},
                      {"rebirth_count", 2},
                      {"gametime", 199980}});
    const auto report = play(dir, "playthrough_victory.txt", "5");
    EXPECT_EQ(scenesEntered(report), (std::vector<std::string>{"scene_splash", "scene_enter", "scene_7",
                                                               "scene_final_fight", "scene_credits"}));

    // The knight lived: he went only with the final fight's scene.
    const auto hero = switches(report, "Hero");
    ASSERT_EQ(hero.size(), 3u);
    EXPECT_DOUBLE_EQ(hero[2].first, enteredAt(report, 4));

    // One kill, the demon's, alone in the final fight, then the fade; the statistics stop the
    // game timer, whose second under way when they open is the last one counted.
    const auto kills = writes(report, "kill_count");
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_EQ(kills.back().second, 501);
    EXPECT_NEAR(enteredAt(report, 4) - kills.back().first, 1.8, 2 * kFrame);
    const auto time = writes(report, "gametime");
    ASSERT_FALSE(time.empty());
    EXPECT_LE(time.back().first, enteredAt(report, 4) + 1.0 + kFrame);
    EXPECT_EQ(report["store"]["death_count"], 7);
}

// A wider screen shows more of the road, not a longer one: the same taps kill the same enemies at
// the same moments and earn the same coins at 160, 216 and 320 wide, in the first stage and in
// the final fight, where the demon falls as soon at every width.
TEST(PlayThrough, EveryWidthPlaysAtTheSamePace) {
    struct Pace {
        std::vector<std::pair<double, nlohmann::json>> stageKills, finalKills;
        nlohmann::json stageCoins;
    };
    std::vector<Pace> paces;
    for (const char* width : {"160", "216", "320"}) {
        SCOPED_TRACE(width);
        Pace p;
        TempDir stage;
        const std::string script = stage.write("taps.txt", "every 0.5 tap AttackBtn from 0.5\nat 44 quit\n");
        const auto r = vigilRun({"--data", VIGIL_GAME_DATA_DIR, "--headless", "--scene", "scene_1", "--seconds", "50",
                                 "--width", width, "--save", (stage / "save.db").string(), "--script", script,
                                 "--report", (stage / "report.json").string()});
        ASSERT_EQ(r.code, 0) << r.err;
        const auto report = readJson(stage / "report.json");
        p.stageKills = writes(report, "kill_count");
        p.stageCoins = report["store"]["currentCoins"];

        TempDir demon;
        prepareSave(demon, {{"cutscene", 1},
                            {"currentStage", std::string("scene_7")},
                            {"stageNum", 20},
                            {"mobLvl", 22},
                            {"strLvl", 99},
                            {"hpLvl", 20},
                            {"kill_count", 500},
                            {"death_count", 7},
                            {"rebirth_count", 2},
                            {"gametime", 199980}});
        p.finalKills = writes(play(demon, "playthrough_victory.txt", "5", {"--width", width}), "kill_count");
        paces.push_back(std::move(p));
    }
    ASSERT_GE(paces[0].stageKills.size(), 3u) << "a few kills in 44 s of slow taps";
    ASSERT_EQ(paces[0].finalKills.size(), 1u);
    for (std::size_t i = 1; i < paces.size(); ++i) {
        EXPECT_EQ(paces[i].stageKills, paces[0].stageKills);
        EXPECT_EQ(paces[i].stageCoins, paces[0].stageCoins);
        EXPECT_EQ(paces[i].finalKills, paces[0].finalKills) << "the demon falls at the same moment";
    }
}

// The credits' PLAY ON plays on: the play clock, stopped by the statistics, runs again and writes
// "gametime" every second as before, and the first stage shows no newcomer's hint to a knight
// who has slain the demon.
TEST(PlayThrough, PlayOnAfterTheCreditsRunsThePlayClockAndShowsNoHint) {
    TempDir dir;
    prepareSave(dir, {{"cutscene", 1},
                      {"currentStage", std::string("scene_7")},
                      {"stageNum", 20},
                      {"mobLvl", 22},
                      {"strLvl", 99},
                      {"hpLvl", 20},
                      {"gametime", 1000}});
    const std::string script = dir.write("play_on.txt", "at 7.5 tap ContinueBtn\n"
                                                        "at 10.8 tap FinalFightBtn\n"
                                                        "at 11.3 tap WarpBtn\n"
                                                        "every 0.15 tap AttackBtn from 12 until 40\n"
                                                        "at 45 expect scene scene_credits\n"
                                                        "at 46 tap PlayOnBtn\n"
                                                        "at 50 expect scene scene_1\n"
                                                        "at 50 expect inactive Tutorial/Message\n"
                                                        "at 80 quit\n");
    const auto r =
        vigilRun({"--data", VIGIL_GAME_DATA_DIR, "--headless", "--seconds", "90", "--save", (dir / "save.db").string(),
                  "--script", script, "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto report = readJson(dir / "report.json");
    const auto time = writes(report, "gametime");
    ASSERT_FALSE(time.empty());
    EXPECT_GT(time.back().first, 78.0) << "still counting at the end of the run";
    const auto stopped =
        std::count_if(time.begin(), time.end(), [](const auto& w) { return w.first > 46 && w.first < 80; });
    EXPECT_GE(stopped, 32) << "a second of play, a second counted";
}

} // namespace vigil::test
