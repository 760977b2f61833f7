#include "app/userFiles.hpp"
#include "runSupport.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>

namespace vigil::test {

namespace {

const std::string kData = VIGIL_GAME_DATA_DIR;

// The window on SDL's dummy drivers, its log and screenshots in a folder of the test's own.
class WindowRun {
public:
    WindowRun() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    }
    ~WindowRun() { unsetenv("XDG_DATA_HOME"); }

    CommandResult run(const std::string& script, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"--data", kData, "--save", (dir / "save.db").string(), "--script",
                                      dir.write("script.txt", script)};
        args.insert(args.end(), more.begin(), more.end());
        return vigilRun(args);
    }

    TempDir dir;
};

// Width and height of a PNG file, or nothing.
std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& file) {
    int w = 0, h = 0, channels = 0;
    if (!stbi_info(file.string().c_str(), &w, &h, &channels)) return std::nullopt;
    return std::pair{w, h};
}

} // namespace

TEST(Window, RunsTheScriptTakesPicturesAndQuitsFromThePause) {
    WindowRun w;
    const auto shot = w.dir / "shot.png", early = w.dir / "early.png";
    const auto r = w.run("at 0.2 screenshot " + shot.string() + "\nat 0.4 key escape\nat 0.6 key q\nat 30 expect scene never\n",
                         {"--window", "400x360", "--screenshot-at", "0.1:" + early.string()});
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

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--screenshot-at", "soon:x.png"}, {"--screenshot-at", "1"}, {"--screenshot-at", "-1:x.png"}, {"--screenshot-at", "inf:x.png"},
             {"--window", "800"}, {"--window", "0x720"}, {"--headless", "--fullscreen"}, {"--report", "r.json"},
             {"--headless", "--width", "159"}, {"--headless", "--width", "321"}, {"--headless", "--width", "wide"},
             {"--width", "216"}})
        EXPECT_EQ(vigilRun(args).code, 2) << args[0] << " " << args.back();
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
        EXPECT_FALSE(std::filesystem::exists(logs / ("vigil-2025010" + std::to_string(day) + "-120000-000.log"))) << day;
    for (int day = 4; day <= 7; ++day)
        EXPECT_TRUE(std::filesystem::exists(logs / ("vigil-2025010" + std::to_string(day) + "-120000-000.log"))) << day;
    EXPECT_TRUE(std::filesystem::exists(logs / "notes.txt"));
}

} // namespace vigil::test
