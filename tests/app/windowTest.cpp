#include "app/game.hpp"
#include "app/userFiles.hpp"
#include "platform/core/engine.hpp"
#include "platform/video/loopbackServer.hpp"
#include "runSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

namespace vigil::test {

namespace {

const std::string kData = VIGIL_GAME_DATA_DIR;

// The window on SDL's dummy drivers, its log and screenshots in a folder of the test's own.
class WindowRun {
public:
    WindowRun() {
        // These belong to the whole test process and have to be set before a run starts; the final
        // 1 replaces whatever the developer's own session had there.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    // Only the two folder variables are taken back, since they point into this test's own folder.
    // The SDL drivers stay set, and the next WindowRun sets them again.
    ~WindowRun() {
        unsetenv("XDG_DATA_HOME");
        unsetenv("XDG_CONFIG_HOME");
    }

    std::filesystem::path settingsFile() const { return dir / "config" / "vigil" / "settings.json"; }

    CommandResult run(const std::string& script, std::vector<std::string> more = {}) {
        std::vector<std::string> args{
            "--data", kData, "--save", (dir / "save.db").string(), "--script", dir.write("script.txt", script)};
        args.insert(args.end(), more.begin(), more.end());
        return vigilRun(args);
    }

    TempDir dir;
};

// Width and height of a PNG file, or nothing.
std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& file) {
    int w = 0, h = 0, channels = 0;
    // Reads the picture's size without decoding its pixels. A missing or unreadable file gives
    // nullopt, which never equals a pair, so the comparison in the test fails rather than
    // crashing.
    if (!stbi_info(file.string().c_str(), &w, &h, &channels)) return std::nullopt;
    return std::pair{w, h};
}

} // namespace

TEST(Window, RunsTheScriptTakesPicturesAndQuitsFromThePause) {
    WindowRun w;
    const auto shot = w.dir / "shot.png", early = w.dir / "early.png";
    const auto r =
        w.run("at 0.2 screenshot " + shot.string() + "\nat 0.4 key escape\nat 0.6 key q\nat 30 expect scene never\n",
              // On the title: nothing pauses over the intro film.
              {"--window", "400x360", "--scene", "scene_enter", "--screenshot-at", "0.1:" + early.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // Two device pixels per virtual pixel fit 400 x 360: the world is 200 wide at that scale.
    EXPECT_EQ(pngSize(shot), (std::pair{200, 144}));
    EXPECT_EQ(pngSize(early), (std::pair{200, 144}));

    // The log of the run is in the user's folder, and names itself.
    const auto logs = w.dir / "vigil" / "logs";
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(logs)) files.push_back(e.path());
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files[0]);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("log file: " + files[0].string()), std::string::npos) << text;
}

// A home where nothing can be written (here a file stands where the game's folder would be made)
// has no log file: the run never names one as its log, and a start that fails says there is none
// (it said "The log is in" a file that was never made).
TEST(Window, AStartWithoutALogFileNeverNamesOne) {
    WindowRun w;
    const auto blocked = w.dir.write("home", "a file, not a folder");
    setenv("XDG_DATA_HOME", blocked.c_str(), 1);
    const auto r = w.run("at 1 quit\n", {"--scene", "scene_nowhere"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.find("The log is in"), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("No log file could be written (" + (std::filesystem::path(blocked) / "vigil" / "logs").string()),
        std::string::npos)
        << r.err;
}

TEST(Window, AFailedExpectationEndsTheRunWithOne) {
    WindowRun w;
    const auto r = w.run("at 0.1 expect scene scene_nowhere\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("expected scene scene_nowhere"), std::string::npos) << r.err;
}

TEST(Window, ScreenshotAtWorksHeadlessTooAndBadValuesAreUsageErrors) {
    TempDir dir;
    const auto shot = dir / "headless.png";
    const auto r = vigilRun({"--data", kData, "--headless", "--seconds", "0.5", "--save", (dir / "save.db").string(),
                             "--screenshot-at", "0.5:" + shot.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pngSize(shot), (std::pair{160, 144}));
    // A headless run can lay the screen out as a wider phone would.
    const auto wide = dir / "wide.png";
    ASSERT_EQ(vigilRun({"--data", kData, "--headless", "--seconds", "0.5", "--save", (dir / "save.db").string(),
                        "--width", "320", "--screenshot-at", "0.5:" + wide.string()})
                  .code,
              0);
    EXPECT_EQ(pngSize(wide), (std::pair{320, 144}));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--screenshot-at", "soon:x.png"},
                                                                                      {"--screenshot-at", "1"},
                                                                                      {"--screenshot-at", "-1:x.png"},
                                                                                      {"--screenshot-at", "inf:x.png"},
                                                                                      {"--window", "800"},
                                                                                      {"--window", "0x720"},
                                                                                      {"--headless", "--fullscreen"},
                                                                                      {"--report", "r.json"},
                                                                                      {"--headless", "--width", "159"},
                                                                                      {"--headless", "--width", "321"},
                                                                                      {"--headless", "--width", "wide"},
                                                                                      {"--width", "216"},
                                                                                      {"--log-level", "loud"}})
        EXPECT_EQ(vigilRun(args).code, 2) << args[0] << " " << args.back();
}

TEST(Window, TooSmallAWindowIsRefusedSayingTheLeastSize) {
    // One column short, one row short, and far too small: each dimension is checked by itself.
    for (const char* size : {"159x144", "160x143", "1x1"}) {
        const auto r = vigilRun({"--window", size});
        EXPECT_EQ(r.code, 2) << size;
        EXPECT_NE(r.err.find("at least 160x144"), std::string::npos) << r.err;
    }
    EXPECT_EQ(vigilRun({"--window", "20000x720"}).code, 2);
}

TEST(Window, MusicOffAndTheWindowsSizeSurviveARestartButCommandLineSizesDoNot) {
    WindowRun w;
    // The player switches the music off on the title's options.
    auto r = w.run("at 0.3 invoke Menu ShowOptions\nat 0.4 invoke OptionsPanel ToggleSound\n"
                   "at 0.5 expect text OptionsPanel/SoundBtn OFF\nat 0.6 quit\n",
                   {"--scene", "scene_enter", "--window", "400x360"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto saved = readJson(w.settingsFile());
    EXPECT_EQ(saved["music_on"], false);
    EXPECT_NE(saved["window_width"], 400) << "--window lasts one run";

    // The next start has it off, and opens at the size the file keeps: three device pixels a
    // pixel in 600 x 432, so the world is 200 wide.
    auto edited = saved;
    edited["window_width"] = 600;
    edited["window_height"] = 432;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next run reads it.
    std::ofstream(w.settingsFile()) << edited.dump();
    const auto shot = w.dir / "shot.png";
    r = w.run("at 0.3 invoke Menu ShowOptions\nat 0.4 expect text OptionsPanel/SoundBtn OFF\nat 0.5 screenshot " +
                  shot.string() + "\nat 0.6 quit\n",
              {"--scene", "scene_enter"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(pngSize(shot), (std::pair{200, 144}));
}

// The intro film's sound as SDL's disk driver hears it (the mixer's float samples): at the
// music's volume, and silent with the music off; the effects' switch leaves it as it is.
TEST(Window, TheIntroFilmsSoundFollowsTheMusicSwitchAndVolume) {
    auto rmsOf = [](const std::string& bytes) {
        const std::size_t n = bytes.size() / sizeof(float);
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            float v = 0;
            std::memcpy(&v, bytes.data() + i * sizeof(float), sizeof v);
            sum += static_cast<double>(v) * v;
        }
        return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    };
    auto loudness = [&](const char* settings) {
        WindowRun w;
        std::filesystem::create_directories(w.settingsFile().parent_path());
        std::ofstream(w.settingsFile()) << settings;
        const auto out = w.dir / "sound.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        const auto r = w.run("at 2.5 quit\n");
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
        EXPECT_EQ(r.code, 0) << r.err;
        return rmsOf(readBytes(out));
    };
    const double full = loudness(R"({"music_volume": 100})");
    ASSERT_GT(full, 0.01) << "the intro film has sound";
    EXPECT_NEAR(loudness(R"({"music_volume": 30})") / full, 0.09, 0.03) << "30 % is the square law's 0.09";
    EXPECT_LT(loudness(R"({"music_on": false})"), full / 1000) << "the music off silences the film";
    EXPECT_NEAR(loudness(R"({"effects_on": false, "effects_volume": 10})") / full, 1.0, 0.1);
}

// A host that sends the 6 s intro at 2 KB/s would hold the splash for half a minute: the title
// comes by the film's length and 4 s in real time, with one warning saying why (the deadline's,
// or the film's own when the decoder gives the starved film up first).
TEST(Window, AHostThatTricklesTheIntroGivesWayToTheTitleByTheDeadline) {
    LoopbackServer server(LoopbackServer::Mode::Trickle, readBytes(kData + "/video/intro/648x432_v1.m4v"));
    WindowRun w;
    const auto r = w.run("at 11 expect scene scene_enter\nat 11.2 quit\n", {"--video-host", server.base(), "--mute"});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string log; // the run's log file, in the user's data folder
    for (const auto& f : std::filesystem::recursive_directory_iterator(w.dir.path()))
        if (f.path().extension() == ".log") log += readBytes(f.path());
    auto count = [&log](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("the intro film is still not done after 10 s") + count("648x432_v1.m4v: "), 1u)
        << log.substr(0, 2000);
    EXPECT_EQ(count("Done Playing Video"), 1u);
}

TEST(Window, SettingsThatCannotBeWrittenAreSaidOnTheScreen) {
    TempDir dir;
    GameOptions g;
    g.dataDir = kData;
    g.memoryStore = true;
    g.quietLog = true;
    // A file where the config folder should be: nothing can be written below it.
    g.settingsFile = std::filesystem::path(dir.write("config", "not a folder")) / "vigil" / "settings.json";
    Game game(g);
    Settings& s = game.engine().settings;
    for (int volume : {40, 30}) {
        s.musicVolume = volume;
        s.touch();
        game.keepSettings(0);
        game.keepSettings(0.5); // past the wait for a slider that is still moving
    }
    const auto& shown = game.engine().notices.shown();
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                            [](const auto& n) { return n.text == "SETTINGS ARE NOT BEING SAVED"; }),
              1);
    EXPECT_EQ(game.log().count(LogLevel::Warning), 1) << "said once, not at every change";
}

TEST(Window, WithoutADisplayItSaysSoAndExitsTwo) {
    WindowRun w;
    // Has to come after the WindowRun, whose constructor sets the dummy video driver that would
    // otherwise stand in for a display.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    testing::internal::CaptureStderr(); // the log's own terminal lines
    const auto r = w.run("at 5 quit\n");
    const std::string terminal = testing::internal::GetCapturedStderr() + r.err;
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("vigil: no display: set DISPLAY or run with --headless"), std::string::npos) << r.err;
    // Said once: not also as a log line above it.
    EXPECT_EQ(terminal.find("no display"), terminal.rfind("no display")) << terminal;
}

TEST(Window, AStartThatFailsNamesTheMissingDataFolderOrTheUnknownScene) {
    WindowRun w;
    const std::string missing = (w.dir / "no-such-data").string();
    // Both ways of starting must fail alike, with code 2 and the name of what was not found.
    for (bool headless : {true, false}) {
        std::vector<std::string> args{"--data", missing};
        if (headless) args.push_back("--headless");
        auto r = vigilRun(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;

        args = {"--data", kData, "--scene", "scene_nowhere", "--save", (w.dir / "save.db").string()};
        if (headless) args.push_back("--headless");
        r = vigilRun(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("no scene \"scene_nowhere\""), std::string::npos) << r.err;
    }
}

TEST(UserFiles, ANewLogLeavesTheFiveNewestRuns) {
    TempDir dir;
    const auto logs = dir / "logs";
    std::filesystem::create_directories(logs);
    for (int day = 1; day <= 7; ++day) dir.write("logs/vigil-2025010" + std::to_string(day) + "-120000-000.log", "old");
    dir.write("logs/notes.txt", "not a log");

    const auto fresh = newLogFile(dir.path());
    EXPECT_EQ(fresh.parent_path(), logs);
    EXPECT_FALSE(std::filesystem::exists(fresh));
    for (int day = 1; day <= 3; ++day)
        EXPECT_FALSE(std::filesystem::exists(logs / ("vigil-2025010" + std::to_string(day) + "-120000-000.log")))
            << day;
    for (int day = 4; day <= 7; ++day)
        EXPECT_TRUE(std::filesystem::exists(logs / ("vigil-2025010" + std::to_string(day) + "-120000-000.log"))) << day;
    EXPECT_TRUE(std::filesystem::exists(logs / "notes.txt"));
}

// Logs named while the clock was ahead (and set back since) are older than the last run's: they
// go first, and the log of the run before this one, the one a player would send, stays.
TEST(UserFiles, LogsDatedAheadOfTheClockGoBeforeTheLastRunsLog) {
    TempDir dir;
    const auto logs = dir / "logs";
    std::filesystem::create_directories(logs);
    const std::time_t minuteAgo = std::time(nullptr) - 60;
    std::tm local{};
    localtime_r(&minuteAgo, &local);
    char last[64];
    std::strftime(last, sizeof last, "vigil-%Y%m%d-%H%M%S-000.log", &local);
    dir.write(std::string("logs/") + last, "the last run");
    for (int hour = 10; hour <= 13; ++hour)
        dir.write("logs/vigil-20990101-" + std::to_string(hour) + "0000-000.log", "ahead");

    newLogFile(dir.path());
    EXPECT_TRUE(std::filesystem::exists(logs / last));
    EXPECT_FALSE(std::filesystem::exists(logs / "vigil-20990101-100000-000.log"));
    EXPECT_TRUE(std::filesystem::exists(logs / "vigil-20990101-130000-000.log"));
}

} // namespace vigil::test
