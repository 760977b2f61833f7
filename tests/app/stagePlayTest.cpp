// Whole stages played headless through the command line, checked through the run's report.

#include "runSupport.hpp"

#include <gtest/gtest.h>

namespace vigil::test {

namespace {

nlohmann::json playStage1(const TempDir& dir, const std::string& script, double seconds,
                          const std::string& seed = "1") {
    const auto r = vigilRun({"--data", VIGIL_GAME_DATA_DIR, "--headless", "--scene", "scene_1", "--seconds",
                             std::to_string(seconds), "--seed", seed, "--save", (dir / "save.db").string(), "--script",
                             kScripts + script, "--report", (dir / "report.json").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    return readJson(dir / "report.json");
}

} // namespace

TEST(StagePlay, TappingEveryFifteenHundredthsPlaysTheStageOutToTheUpgradePanel) {
    TempDir dir;
    const auto report = playStage1(dir, "stage1_tapping.txt", 240);
    ASSERT_EQ(report["log"]["error"], 0);

    // Level 0 carries its quota of regular enemies; the boss is the kill after them.
    const std::int32_t cleared = firstStageKills();
    const auto kills = writes(report, "kill_count");
    ASSERT_EQ(kills.size(), static_cast<std::size_t>(cleared));
    EXPECT_EQ(kills.back().second, cleared);

    const auto panel = switches(report, "UpgradePanel");
    ASSERT_EQ(panel.size(), 2u);
    EXPECT_FALSE(panel[0].second);
    EXPECT_TRUE(panel[1].second);
    EXPECT_NEAR(panel[1].first - kills.back().first, 1.5, 1.0 / 60.0 + 1e-6);

    // The knight lived through it, and the store holds what the kills paid.
    EXPECT_EQ(switches(report, "Hero").size(), 1u);
    EXPECT_EQ(report["store"]["kill_count"], cleared);
    const auto coins = writes(report, "currentCoins");
    ASSERT_FALSE(coins.empty());
    EXPECT_EQ(report["store"]["currentCoins"], coins.back().second);
    // The first stage's enemies stay at levels 0 and 1, which pay alike as the game ships.
    ASSERT_EQ(shippedBalance().enemyCoins(0), shippedBalance().enemyCoins(1));
    EXPECT_EQ(report["store"]["currentCoins"], cleared * shippedBalance().enemyCoins(0));
    EXPECT_FALSE(report["store"].contains("death_count"));
}

TEST(StagePlay, NeverTappingEndsInTheKnightsDeathAndTheUpgradePanel) {
    TempDir dir;
    const auto report = playStage1(dir, "stage1_idle.txt", 130);
    EXPECT_EQ(report["store"]["death_count"], 1);

    const auto hero = switches(report, "Hero");
    ASSERT_EQ(hero.size(), 2u);
    const double death = hero[1].first;
    EXPECT_FALSE(hero[1].second);
    for (const char* button : {"SkillsBtn", "FinalFightBtn"}) {
        const auto s = switches(report, button);
        ASSERT_EQ(s.size(), 2u) << button;
        EXPECT_FALSE(s[1].second);
        EXPECT_DOUBLE_EQ(s[1].first, death) << button;
    }
    const auto panel = switches(report, "UpgradePanel");
    ASSERT_EQ(panel.size(), 2u);
    EXPECT_NEAR(panel[1].first - death, 3.0, 1.0 / 60.0 + 1e-6);
}

TEST(StagePlay, TheKeyboardAlonePlaysTheStageAndLeavesItOnlyWhenAsked) {
    TempDir dir;
    const auto report = playStage1(dir, "stage1_keyboard.txt", 133);
    ASSERT_EQ(report["log"]["error"], 0);
    EXPECT_EQ(writes(report, "kill_count").size(), static_cast<std::size_t>(firstStageKills()));
    // Space went on past the boss: the open upgrade panel bought nothing and stayed until N.
    EXPECT_EQ(writes(report, "strLvl").size(), 0u);
    const auto panel = switches(report, "UpgradePanel");
    ASSERT_EQ(panel.size(), 3u);
    EXPECT_TRUE(panel[1].second);
    EXPECT_FALSE(panel[2].second);
    EXPECT_NEAR(panel[2].first, 131, 0.05);
    EXPECT_EQ(report["store"]["stageNum"], 1);
}

TEST(StagePlay, TheSameSeedAndScriptGiveTheSameStage) {
    TempDir a, b, c;
    const auto ra = playStage1(a, "stage1_tapping.txt", 60);
    const auto rb = playStage1(b, "stage1_tapping.txt", 60);
    EXPECT_EQ(ra["state_hash"], rb["state_hash"]);
    EXPECT_EQ(ra["timeline"], rb["timeline"]);
    // Another seed draws other criticals, debris and coins: a different run.
    const auto rc = playStage1(c, "stage1_tapping.txt", 60, "2");
    EXPECT_NE(ra["state_hash"], rc["state_hash"]);
}

// The lines that state a balance value are written from the balance the game runs with: a
// designer who shortens the buffs and cuts the rebirth's coins sees it in the windows that offer
// them, not only in play (they read "FOR 04:59" and "+5000 $" whatever balance.json said).
TEST(StagePlay, TheWindowsStateTheBalanceValuesTheGameRunsWith) {
    TempDir dir;
    const std::filesystem::path tuned = dir / "data";
    std::filesystem::create_directories(tuned);
    for (const auto& e : std::filesystem::directory_iterator(VIGIL_GAME_DATA_DIR))
        if (e.path().filename() != "balance.json")
            std::filesystem::create_symlink(e.path(), tuned / e.path().filename());
    auto balance = readJson(std::filesystem::path(VIGIL_GAME_DATA_DIR) / "balance.json");
    balance["buffs"]["speed_seconds"] = 60;
    balance["buffs"]["auto_seconds"] = 3725;
    balance["rewards"]["rebirth_coins"] = 1234;
    dir.write("data/balance.json", balance.dump(2));

    struct Case {
        const char* scene;
        const char* script;
    };
    const Case cases[] = {
        // The first tap puts the newcomer's hint away.
        {"scene_1", "at 1 tap AttackBtn\n"
                    "at 2 tap BuffSpeedBtn\n"
                    "at 2.5 expect text BottomPanel/DoubleSpeedWindow/Line1 FOR 01:00\n"
                    "at 3 key escape\n"
                    "at 3.5 tap BuffAutoBtn\n"
                    "at 4 expect text BottomPanel/AutoAttackWindow/Line1 FOR 62:05\n"
                    "at 4.5 quit\n"},
        // The knight of a fresh save falls to the demon within seconds.
        {"scene_final_fight", "at 0 watch LoseScreen\n"
                              "at 59 expect active LoseScreen\n"
                              "at 59 expect text LoseScreen/Panel/Line1 RISE AGAIN: +1234 $\n"
                              "at 59.5 quit\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const auto script = dir.write(std::string(c.scene) + ".txt", c.script);
        const auto r = vigilRun({"--data", tuned.string(), "--headless", "--scene", c.scene, "--seconds", "60",
                                 "--save", (dir / (std::string(c.scene) + ".db")).string(), "--script", script});
        EXPECT_EQ(r.code, 0) << r.err;
    }
}

} // namespace vigil::test
