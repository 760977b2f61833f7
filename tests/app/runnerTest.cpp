/*
 * Runs the whole program in-process without a window and checks what a run leaves behind: its exit
 * code, its error text, its JSON report and its save file. Each test makes its own temporary
 * folder, and headless puts the script, save and report there. The test then reads the report
 * back, or runs the save commands on the same file. The expected frame counts come from 60 frames
 * to a second of game time.
 */
#include "runSupport.hpp"

#include <gtest/gtest.h>
#include <random>

namespace vigil::test {

namespace {

const std::string kData = VIGIL_GAME_DATA_DIR;

// The save is always save.db in dir, so a second call with the same folder starts from the save
// the first one left. The script and, by default, the report are written under the same names
// again, so read a report before the next call.
CommandResult headless(const TempDir& dir, const std::string& script, double seconds,
                       const std::string& report = "report.json", const std::string& seed = "1") {
    return vigilRun({"--data", kData, "--headless", "--seconds", std::to_string(seconds), "--seed", seed, "--save",
                     (dir / "save.db").string(), "--script", dir.write("script.txt", script), "--report",
                     (dir / report).string()});
}

} // namespace

TEST(HeadlessRunner, ContinueWritesTheInitialRecordAndCountsGameTime) {
    TempDir dir;
    const auto r = headless(dir, "at 0 invoke HeroVariables ContinueGame\n", 3);
    ASSERT_EQ(r.code, 0) << r.err;

    const auto report = readJson(dir / "report.json");
    // 3 s at 60 frames a second.
    EXPECT_EQ(report["frames"], 180);
    EXPECT_EQ(report["exit"], "time");
    EXPECT_EQ(report["store"].size(), 25u);
    EXPECT_EQ(report["store"]["tag"], 1);
    EXPECT_EQ(report["scenes"][0]["name"], "scene_splash");
    for (const char* key : {"frames", "game_seconds", "wall_seconds", "scenes", "log", "store", "exit"})
        EXPECT_TRUE(report.contains(key)) << key;

    // Dumping through the command line checks what reached the save file, where the report gives
    // the store as the run saw it.
    const auto dump = vigilRun({"save", "dump", "--save", (dir / "save.db").string()});
    ASSERT_EQ(dump.code, 0) << dump.err;
    std::istringstream lines(dump.out);
    std::vector<std::string> keys;
    std::string gametime;
    for (std::string line; std::getline(lines, line);) {
        // A dumped line is key, type and value parted by tabs, so the key ends at the first tab.
        keys.push_back(line.substr(0, line.find('\t')));
        if (line.rfind("gametime\t", 0) == 0) gametime = line;
    }
    EXPECT_EQ(keys.size(), 25u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The run stops right at the third second, so that last whole second may or may not have been
    // counted.
    EXPECT_TRUE(gametime == "gametime\tint\t2" || gametime == "gametime\tint\t3") << gametime;
    EXPECT_NE(dump.out.find("tag\tint\t1\n"), std::string::npos);
    EXPECT_NE(dump.out.find("currentStage\ttext\tscene_1\n"), std::string::npos);
}

TEST(HeadlessRunner, SameSeedSaveAndScriptGiveTheSameRun) {
    const std::string script = "at 0 invoke HeroVariables ContinueGame\n"
                               "every 0.5 invoke HeroVariables giveReward 7 from 1 until 4\n";
    // Two folders, so that the second run doesn't start from the first one's save.
    TempDir a, b;
    ASSERT_EQ(headless(a, script, 5).code, 0);
    ASSERT_EQ(headless(b, script, 5).code, 0);
    auto ra = readJson(a / "report.json"), rb = readJson(b / "report.json");
    EXPECT_EQ(ra["state_hash"], rb["state_hash"]);
    EXPECT_EQ(ra["store"], rb["store"]);
    // Seven rewards from 1 s to 4 s, half a second apart.
    EXPECT_EQ(ra["store"]["currentCoins"], 49);
    // Each giveReward 7 adds 7 coins and also counts one kill.
    EXPECT_EQ(ra["store"]["kill_count"], 7);
}

TEST(HeadlessRunner, AFailedExpectationEndsTheRunWithExitOne) {
    TempDir dir;
    const auto r = headless(dir,
                            "at 0 invoke HeroVariables ContinueGame\n"
                            "at 1 expect store stageNum 1\n"
                            "at 1 expect active HeroVariables\n"
                            "at 2 expect store stageNum 5\n"
                            "at 3 expect scene scene_splash\n",
                            10);
    EXPECT_EQ(r.code, 1);
    // Script lines count from 1, so the fourth is the stageNum 5 expectation.
    EXPECT_NE(r.err.find("script line 4 at 2.00 s: expected store stageNum = 5, found 1"), std::string::npos) << r.err;
    const auto report = readJson(dir / "report.json");
    EXPECT_EQ(report["exit"], "expect");
    // The run stops at the failure, 2 s × 60 frames, so the expectation at 3 s is not reached.
    EXPECT_EQ(report["frames"], 120);
}

TEST(HeadlessRunner, QuitAndThePausesQuitEndTheRun) {
    TempDir dir;
    auto r = headless(dir, "at 1 quit\n", 10);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(readJson(dir / "report.json")["exit"], "quit");

    // On the title, after the intro film (nothing pauses over the film).
    r = headless(dir, "at 7 key escape\nat 8 key q\n", 10);
    EXPECT_EQ(r.code, 0);
    const auto report = readJson(dir / "report.json");
    EXPECT_EQ(report["exit"], "quit");
    EXPECT_EQ(report["frames"], 481); // the back key pauses; Q, QUIT's key, goes down in the frame after 8 s
}

TEST(HeadlessRunner, ARandomBytesSaveIsSetAsideAndTheGameGoesOn) {
    TempDir dir;
    std::string junk(4096, '\0');
    // A fixed seed gives the same junk on every run.
    std::mt19937 rng(7);
    for (auto& c : junk) c = static_cast<char>(rng());
    dir.write("save.db", junk);

    EXPECT_EQ(vigilRun({"save", "check", "--save", (dir / "save.db").string()}).code, 1);

    const auto r = headless(dir, "at 0 invoke HeroVariables ContinueGame\n", 1);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto report = readJson(dir / "report.json");
    EXPECT_EQ(report["log"]["error"], 1);
    EXPECT_EQ(report["store"]["tag"], 1);

    // The name goes on after the prefix, so the copy is looked for by prefix and compared byte for
    // byte; binary mode keeps the bytes untranslated.
    int asideWithSameBytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("save.db.broken-", 0) == 0) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            asideWithSameBytes += s.str() == junk;
        }
    EXPECT_EQ(asideWithSameBytes, 1);
    // The same check that failed before the run now passes, on the new save written at the old
    // path.
    EXPECT_EQ(vigilRun({"save", "check", "--save", (dir / "save.db").string()}).code, 0);
}

} // namespace vigil::test
