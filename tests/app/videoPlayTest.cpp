// The films as a player meets them: the intro at a fresh start, from the game's own folder or
// a loopback web host; the rewarded video from a stage's buff window, watched, skipped, broken
// or cut off by a kill.

#include "platform/video/loopbackServer.hpp"
#include "runSupport.hpp"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vigil::test {

namespace {

const std::string kData = VIGIL_GAME_DATA_DIR;

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

CommandResult run(const TempDir& dir, std::vector<std::string> extra, double seconds, const std::string& script = "") {
    std::vector<std::string> args{"--data",
                                  kData,
                                  "--headless",
                                  "--seconds",
                                  std::to_string(seconds),
                                  "--save",
                                  (dir / "save.db").string(),
                                  "--report",
                                  (dir / "report.json").string()};
    if (!script.empty()) {
        args.push_back("--script");
        args.push_back(dir.write("script.txt", script));
    }
    args.insert(args.end(), extra.begin(), extra.end());
    return vigilRun(args);
}

double enteredTitleAt(const nlohmann::json& report) {
    for (const auto& s : report["scenes"])
        if (s["name"] == "scene_enter") return s["at"].get<double>();
    return -1;
}

// A stage with coins to spare: the 2x-speed window opens on its video layout and the video is picked.
const std::string kPickTheVideo = "at 0 watch AdScreen\n"
                                  "at 0 invoke HeroVariables giveReward 500\n"
                                  "at 3 expect store currentCoins 500\n"
                                  "at 3 tap BuffSpeedBtn\n"
                                  "at 3.2 expect active SpeedVideoBtn\n"
                                  "at 3.3 tap SpeedVideoBtn\n";
const std::string kToTheVideo = kPickTheVideo + "at 3.5 expect active AdScreen\n";

} // namespace

TEST(IntroFilm, AFreshStartPlaysTheFilmThenTheTitleTheSameEveryRun) {
    TempDir a, b;
    const auto ra = run(
        a,
        {"--screenshot-at", "2.5:" + (a / "film.png").string(), "--screenshot-at", "4.5:" + (a / "later.png").string()},
        15);
    ASSERT_EQ(ra.code, 0) << ra.err;
    const auto rb = run(b, {"--screenshot-at", "2.5:" + (b / "film.png").string()}, 15);
    ASSERT_EQ(rb.code, 0) << rb.err;
    const auto report = readJson(a / "report.json");
    EXPECT_NEAR(enteredTitleAt(report), 6.0, 0.05);
    EXPECT_EQ(report["log"]["error"], 0);
    EXPECT_GT(report["log"]["warning"], 300); // a "Video Time: " line every frame of the film
    // The same picture of the film at the same time, and a film that moves.
    const std::string shot = readFile(a / "film.png");
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(shot, readFile(b / "film.png"));
    EXPECT_NE(shot, readFile(a / "later.png"));
}

// Focus loss does not pause over the film, which runs on real time: a pause there held nothing
// still and its end brought up the title unpaused. A key skips the film (P, the gamepad's Start,
// too) without pausing the title it leads to, and on the title the same key pauses.
TEST(IntroFilm, NothingPausesOverTheFilmAndAKeySkipsItToTheTitle) {
    TempDir dir;
    const auto r = run(dir, {}, 9,
                       "at 0 watch PauseOverlay\n"
                       "at 1.5 focus-lost\n"
                       "at 2 expect inactive PauseOverlay\n"
                       "at 2 expect scene scene_splash\n"
                       "at 3 key p\n"
                       "at 3.2 expect inactive PauseOverlay\n"
                       "at 3.2 expect scene scene_enter\n"
                       "at 5 key p\n"
                       "at 5.1 expect active PauseOverlay\n"
                       "at 6 quit\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto report = readJson(dir / "report.json");
    EXPECT_NEAR(enteredTitleAt(report), 3.0, 0.05);
    const auto shown = switches(report, "PauseOverlay");
    ASSERT_EQ(shown.size(), 2u); // off at the start, on at 5 s on the title
    EXPECT_TRUE(shown.back().second);
    EXPECT_NEAR(shown.back().first, 5.0, 0.05);
}

TEST(IntroFilm, ALoopbackHostServesTheFilmAndAClosedPortGoesStraightToTheTitle) {
    LoopbackServer server(LoopbackServer::Mode::Serve, readFile(kData + "/video/intro/648x432_v1.m4v"));
    TempDir served, closed;
    ASSERT_EQ(run(served, {"--video-host", server.base()}, 8).code, 0);
    EXPECT_GE(server.requests(), 1);
    EXPECT_NEAR(enteredTitleAt(readJson(served / "report.json")), 6.0, 0.05);

    const auto r = run(closed, {"--video-host", "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort())}, 3);
    EXPECT_EQ(r.code, 0) << r.err;
    const auto report = readJson(closed / "report.json");
    EXPECT_GT(enteredTitleAt(report), 0.9);
    EXPECT_LT(enteredTitleAt(report), 1.5);
    EXPECT_EQ(report["log"]["warning"], 1); // the one line naming the address

    // A host that is not allowed is refused on the command line.
    const auto refused = vigilRun({"--headless", "--video-host", "http://example.org"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("only for this machine"), std::string::npos) << refused.err;
}

TEST(RewardedVideo, WatchedToTheEndTheBuffRunsForFreeAndTheGameResumes) {
    TempDir dir;
    const auto r = run(dir, {"--scene", "scene_4"}, 40,
                       kToTheVideo +
                           // Taps on the game under the advert do nothing.
                           "at 5 tap BuffAutoBtn\n"
                           "at 5.1 expect inactive AutoAttackWindow\n"
                           // Nor does the back key pause the game over it: the advert is its pause.
                           "at 5.2 key escape\n"
                           "at 5.3 expect inactive PauseOverlay\n"
                           "at 10 expect active AdScreen/SkipAdBtn\n"
                           "at 25 expect inactive AdScreen\n"
                           "at 25 expect active DoubleSpeedActiveBtn\n"
                           "at 25 expect store currentCoins 500\n"
                           "at 25 expect inactive DoubleSpeedWindow\n"
                           "at 25 expect inactive PauseOverlay\n"
                           "at 26 quit\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto report = readJson(dir / "report.json");
    const auto timer = writes(report, "speedTimer");
    ASSERT_FALSE(timer.empty());
    EXPECT_EQ(timer.front().second, shippedBalance().buffs.speedSeconds);
    EXPECT_GE(timer.back().second, shippedBalance().buffs.speedSeconds - 2);
    // While it showed the game stood still: 26 s of run, about 20 of them the film's.
    EXPECT_LT(report["game_seconds"].get<double>(), 7.0);
    EXPECT_EQ(report["log"]["error"], 0);
}

TEST(RewardedVideo, SkippedOrBrokenGrantsNothingAndTheGameRunsAgain) {
    TempDir skipped, broken;
    const auto rs = run(skipped, {"--scene", "scene_4"}, 20,
                        kToTheVideo + "at 6 tap SkipAdBtn\n" // not offered yet: nothing happens
                                      "at 6.1 expect active AdScreen\n"
                                      "at 9 tap SkipAdBtn\n"
                                      "at 9.2 expect inactive AdScreen\n"
                                      "at 9.2 expect active DoubleSpeedWindow\n"
                                      "at 9.2 tap CancelBtn/Close\n"
                                      "at 11 expect inactive DoubleSpeedActiveBtn\n"
                                      "at 11 expect store currentCoins 500\n"
                                      "at 12 quit\n");
    ASSERT_EQ(rs.code, 0) << rs.err;
    auto report = readJson(skipped / "report.json");
    EXPECT_TRUE(writes(report, "speedTimer").empty());
    EXPECT_GT(report["game_seconds"].get<double>(), 5.5); // running again after the skip

    const std::string corrupt = broken.write("corrupt.m4v", std::string(50000, '\x33'));
    const auto rb =
        run(broken, {"--scene", "scene_4", "--ads-video", corrupt}, 10,
            kPickTheVideo + "at 4 expect inactive AdScreen\nat 5 expect inactive DoubleSpeedActiveBtn\nat 5 quit\n");
    ASSERT_EQ(rb.code, 0) << rb.err;
    report = readJson(broken / "report.json");
    EXPECT_EQ(report["log"]["error"], 1); // "The ad failed to be shown."
    EXPECT_TRUE(writes(report, "speedTimer").empty());
    EXPECT_GT(report["game_seconds"].get<double>(), 4.5);
}

// A skip and the video key in one frame: the skipped showing hears its result before another can
// start, so the next film watched to its end still grants, and the game never runs under it.
TEST(RewardedVideo, ASkipAndTheVideoKeyInOneFrameLeaveEveryShowingItsOwnResult) {
    TempDir dir;
    const auto r = run(dir, {"--scene", "scene_4"}, 40,
                       kToTheVideo + "at 9 key s\n"
                                     "at 9 key v\n"
                                     "at 9.5 expect inactive AdScreen\n"
                                     "at 9.5 expect active DoubleSpeedWindow\n"
                                     "at 10 tap SpeedVideoBtn\n"
                                     "at 10.2 expect active AdScreen\n"
                                     "at 32 expect inactive AdScreen\n"
                                     "at 32 expect active DoubleSpeedActiveBtn\n"
                                     "at 33 quit\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto report = readJson(dir / "report.json");
    const auto timer = writes(report, "speedTimer");
    ASSERT_FALSE(timer.empty());
    EXPECT_EQ(timer.front().second, shippedBalance().buffs.speedSeconds);
    // Only the moments between the films ran: the skip's resume and the second film's end.
    EXPECT_LT(report["game_seconds"].get<double>(), 9.0);
    int shown = 0;
    for (const auto& [at, on] : switches(report, "AdScreen")) shown += on ? 1 : 0;
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(report["log"]["error"], 0);
}

TEST(RewardedVideo, AKillWhileTheAdvertShowsLosesNothingAndGrantsNothing) {
    TempDir dir;
    const std::string script = dir.write("script.txt", kToTheVideo);
    const std::string save = (dir / "save.db").string();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(out[1], STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(VIGIL_BINARY, "vigil", "--data", kData.c_str(), "--headless", "--seconds", "600", "--scene", "scene_4",
              "--save", save.c_str(), "--script", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    // Killed as soon as the advert is on the screen, whatever the time.
    std::string seen;
    char buf[4096];
    while (seen.find("house ads: showing") == std::string::npos) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(out[0]);
    ASSERT_NE(seen.find("house ads: showing"), std::string::npos) << seen;
    ASSERT_TRUE(WIFSIGNALED(status));

    const auto dump = vigilRun({"save", "dump", "--save", save});
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_NE(dump.out.find("currentCoins\tint\t500\n"), std::string::npos) << dump.out;
    // No buff: the timer was never written, or written as 0.
    const auto timer = dump.out.find("speedTimer\tint\t");
    if (timer != std::string::npos) {
        EXPECT_EQ(dump.out.substr(timer, 15), "speedTimer\tint\t0\n") << dump.out;
    }
}

} // namespace vigil::test
