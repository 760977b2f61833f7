/*
 * Runs SettingsFile against real files in a temporary folder and checks the settings, the log
 * lines and what is left on disk. The working order is load, then startRun with the settings the
 * run begins with, then save after changes; save writes only what differs from that starting
 * point. A bad value costs its own key and a warning, while text that is no JSON object is moved
 * aside and the defaults stand. Later tests cover command line overrides, a linked file and a path
 * that cannot be written.
 */
#include "platform/settings/settingsFile.hpp"

#include "platform/core/log.hpp"
#include "support/tempFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace vigil::test {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte, so a moved file can be compared with the exact text written. A
// file that cannot be opened reads as an empty string.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Throws when the text is not valid JSON, which fails the calling test.
nlohmann::json readJson(const fs::path& p) { return nlohmann::json::parse(readText(p)); }

// The result of one load: the settings as filled in and the log lines caught on the way.
struct Loaded {
    Settings settings;
    std::vector<std::string> lines;
};

// Loads into fresh Settings, so a key the text leaves out keeps its default. Neither startRun nor
// save is called here, so whatever changes on disk is the work of load alone.
Loaded loadText(const TempFolder& dir, const std::string& text) {
    dir.write("settings.json", text);
    SettingsFile file(dir.dir() / "settings.json");
    Log log;
    log.quiet(true);
    log.capture(true);
    Loaded out;
    file.load(out.settings, log);
    out.lines = log.lines();
    return out;
}

// rfind with position 0 is a starts-with test, so whatever follows the prefix is accepted. The
// order of a directory listing is unspecified; callers therefore use the count, or the sole entry.
std::vector<fs::path> brokenFiles(const TempFolder& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.dir()))
        if (e.path().filename().string().rfind("settings.json.broken-", 0) == 0) out.push_back(e.path());
    return out;
}

} // namespace

TEST(SettingsFile, WhatIsSavedIsReadBackAndKeysOfALaterVersionStay) {
    TempFolder dir("settings");
    dir.write("settings.json", R"({"music_volume": 40, "from_a_later_version": {"x": 1}})");
    SettingsFile file(dir.dir() / "settings.json");
    Log log;
    log.quiet(true);
    Settings s;
    file.load(s, log);
    // Taken after load and before the changes below, so each of those counts as a change of this
    // run.
    file.startRun(s);
    EXPECT_EQ(s.musicVolume, 40);

    s.musicOn = false;
    s.effectsVolume = 7;
    s.windowWidth = 480;
    s.windowHeight = 432;
    s.windowX = -300; // a screen left of the first
    s.windowY = 20;
    s.videoHost = "http://127.0.0.1:8000";
    std::string error;
    ASSERT_TRUE(file.save(s, error)) << error;
    EXPECT_EQ(readJson(dir.dir() / "settings.json")["from_a_later_version"]["x"], 1);
    // A save that succeeded leaves no temporary file of this process beside the settings.
    EXPECT_FALSE(fs::exists(dir.dir() / ("settings.json.tmp-" + std::to_string(getpid()))));

    Settings again;
    // A second SettingsFile has to get everything from disk, so nothing the first one remembers
    // can hide a value that was not written.
    SettingsFile(dir.dir() / "settings.json").load(again, log);
    EXPECT_EQ(settingsToJson(again), settingsToJson(s));
    EXPECT_EQ(log.count(LogLevel::Warning) + log.count(LogLevel::Error), 0);
}

// Each case gives the file's text, the number of warnings and a check of the settings. All cases
// run twice: once for what load makes of them, once for what save writes afterwards.
TEST(SettingsFile, OutOfRangeOrWrongKindTakesTheNearestOrTheDefaultWithOneWarningEach) {
    struct Case {
        const char* text;
        int warnings;
        void (*check)(const Settings&);
    };
    const Case cases[] = {
        {R"({"music_volume": 150, "effects_volume": -5})", 2,
         [](const Settings& s) {
             // 150 comes down to 100 and -5 comes up to 0, with one warning for each key.
             EXPECT_EQ(s.musicVolume, 100);
             EXPECT_EQ(s.effectsVolume, 0);
         }},
        {R"({"music_volume": 1e300})", 1, [](const Settings& s) { EXPECT_EQ(s.musicVolume, 100); }},
        {R"({"music_volume": 49.6})", 0, [](const Settings& s) { EXPECT_EQ(s.musicVolume, 50); }},
        {R"({"music_volume": "loud", "music_on": 0})", 2,
         [](const Settings& s) {
             // A wrong kind has no nearest value, so the default is used. The number 0 is not read
             // as false: music stays on.
             EXPECT_EQ(s.musicVolume, 100);
             EXPECT_TRUE(s.musicOn);
         }},
        {R"({"window_width": 100, "window_height": 99999})", 2,
         [](const Settings& s) {
             // The width is raised to the least, 160, and the height lowered to the most, 16384.
             EXPECT_EQ(s.windowWidth, 160);
             EXPECT_EQ(s.windowHeight, 16384);
         }},
        {R"({"window_width": 0, "window_height": 0})", 0,
         [](const Settings& s) {
             // Zero is a value of its own: it is kept without a warning and not raised to 160.
             EXPECT_EQ(s.windowWidth, 0);
             EXPECT_EQ(s.windowHeight, 0);
         }},
        {R"({"window_x": null, "window_y": "top"})", 1,
         [](const Settings& s) {
             // null is an accepted way to say there is no place, so only "top" is warned about.
             EXPECT_FALSE(s.windowX);
             EXPECT_FALSE(s.windowY);
         }},
        {R"({"window_x": -2147483649, "window_y": 40})", 1,
         [](const Settings& s) {
             // The number is one below the smallest 32-bit integer. It has to be limited before it
             // is narrowed, or it could wrap round to a large positive place.
             EXPECT_EQ(s.windowX, -32767);
             EXPECT_EQ(s.windowY, 40);
         }},
        {R"({"video_host": 5, "pause_on_focus_loss": false})", 1,
         [](const Settings& s) {
             EXPECT_EQ(s.videoHost, "");
             EXPECT_FALSE(s.pauseOnFocusLoss);
         }},
        // Numbers past what a double holds cost their own key, never the file.
        {R"({"music_volume": 1e400, "effects_volume": -1e400, "music_on": false})", 2,
         [](const Settings& s) {
             // The sign still decides which end is nearest: 1e400 gives 100 and -1e400 gives 0.
             EXPECT_EQ(s.musicVolume, 100);
             EXPECT_EQ(s.effectsVolume, 0);
             EXPECT_FALSE(s.musicOn);
         }},
        {R"({"window_x": -1E+99999, "window_y": 123456789012345678901234567890123, "window_width": 2.5e999})", 3,
         [](const Settings& s) {
             // The exponent may have a capital E and a plus sign. The 33-digit whole number fits a
             // double but no integer type, and is limited like the others.
             EXPECT_EQ(s.windowX, -32767);
             EXPECT_EQ(s.windowY, 32767);
             EXPECT_EQ(s.windowWidth, 16384);
         }},
        {R"({"video_host": 1e400, "fullscreen": 1e400, "reduced_shake": [1e400, {"x": -1e400}]})", 3,
         [](const Settings& s) {
             // None of these keys takes a number, so the default is used. The list under
             // reduced_shake holds two such numbers yet costs one warning, as warnings go by key.
             EXPECT_EQ(s.videoHost, "");
             EXPECT_FALSE(s.fullscreen);
             EXPECT_FALSE(s.reducedShake);
         }},
        {R"({"from_later": {"deep": [1, 1e400]}, "kept_later": 7, "ads": false})", 1,
         [](const Settings& s) { EXPECT_FALSE(s.ads); }},
        // NaN and Infinity as Python's json writes them.
        {R"({"music_volume": NaN, "effects_volume": -Infinity, "window_x": Infinity, "later": [NaN]})", 4,
         [](const Settings& s) {
             // NaN has no nearest end; 100 is the default here. The infinities go to the ends of
             // their ranges, and the unknown key "later" adds the fourth warning.
             EXPECT_EQ(s.musicVolume, 100);
             EXPECT_EQ(s.effectsVolume, 0);
             EXPECT_EQ(s.windowX, 32767);
         }},
        // Texts that look like numbers are texts; a number inside a text is no number.
        {R"({"music_volume": "NaN", "effects_volume": "-Infinity", "video_host": "http://127.0.0.1:1/1e400"})", 2,
         [](const Settings& s) {
             EXPECT_EQ(s.musicVolume, 100);
             EXPECT_EQ(s.videoHost, "http://127.0.0.1:1/1e400");
         }},
    };
    for (const Case& c : cases) {
        TempFolder dir("settings");
        const Loaded l = loadText(dir, c.text);
        int warnings = 0;
        // The comparison adds 1 for a line that starts with this prefix and 0 otherwise.
        for (const auto& line : l.lines) warnings += line.rfind("warning: settings: settings.json: ", 0) == 0;
        EXPECT_EQ(warnings, c.warnings) << c.text;
        // The total must match too, so no line of another kind or level slips in beside the
        // warnings.
        EXPECT_EQ(l.lines.size(), static_cast<std::size_t>(c.warnings)) << c.text;
        c.check(l.settings);
        EXPECT_TRUE(brokenFiles(dir).empty()) << "a bad value is no bad file: " << c.text;
        for (const auto& line : l.lines) EXPECT_EQ(line.find("too-large"), std::string::npos) << line;
    }
    // What the game writes back is JSON that reads again without a word, whatever it read.
    for (const Case& c : cases) {
        TempFolder dir("settings");
        dir.write("settings.json", c.text);
        SettingsFile file(dir.dir() / "settings.json");
        Log log;
        log.quiet(true);
        Settings s;
        file.load(s, log);
        file.startRun(s);
        s.effectsOn = !s.effectsOn; // a change, so the file is written
        std::string error;
        ASSERT_TRUE(file.save(s, error)) << error;
        const std::string written = readText(dir.dir() / "settings.json");
        EXPECT_TRUE(nlohmann::json::accept(written)) << written;
        Log again;
        again.quiet(true);
        again.capture(true);
        Settings back;
        SettingsFile(dir.dir() / "settings.json").load(back, again);
        // Limited values must be written as limited: had 150 stayed in the file, this second load
        // would warn again.
        EXPECT_TRUE(again.lines().empty()) << c.text << " wrote " << written;
        EXPECT_EQ(settingsToJson(back), settingsToJson(s)) << c.text;
        // One case has this key. Its unknown key with a plain 7 survives the save, while the
        // unknown key that held 1e400 is dropped whole.
        if (std::string(c.text).find("kept_later") != std::string::npos) {
            EXPECT_EQ(readJson(dir.dir() / "settings.json")["kept_later"], 7);
            EXPECT_FALSE(readJson(dir.dir() / "settings.json").contains("from_later"));
        }
    }
}

TEST(SettingsFile, ABadFileIsMovedAsideWholeAndTheDefaultsUsed) {
    // The last text holds a NUL byte, so its length of 7 is given; without it the string would end
    // at the NUL.
    for (const std::string& text :
         std::vector<std::string>{"{\"music_volume\": 20", "[1, 2]", "", "\"music_volume\"", "{\"a\": 01e400}",
                                  "{\"a\": NaNa}", std::string("{\"a\":\0}", 7)}) {
        TempFolder dir("settings");
        const Loaded l = loadText(dir, text);
        // Nothing is taken from the readable part: the first text sets the volume to 20 before it
        // breaks off, and the default still stands.
        EXPECT_EQ(settingsToJson(l.settings), settingsToJson(Settings{})) << text;
        ASSERT_EQ(l.lines.size(), 1u) << text;
        EXPECT_EQ(l.lines[0].rfind("error: settings: ", 0), 0u) << l.lines[0];
        EXPECT_NE(l.lines[0].find("using the defaults"), std::string::npos) << l.lines[0];
        const auto broken = brokenFiles(dir);
        ASSERT_EQ(broken.size(), 1u) << text;
        EXPECT_EQ(readText(broken[0]), text) << "kept as it was";
        // The file was moved, not copied, which leaves the name free for the next save.
        EXPECT_FALSE(fs::exists(dir.dir() / "settings.json"));
    }
    // A folder where the file should be goes aside the same way, and the next write makes the file.
    TempFolder dir("settings");
    // The folder is not empty, so moving it aside has to work with its contents in place.
    fs::create_directories(dir.dir() / "settings.json" / "inside");
    SettingsFile file(dir.dir() / "settings.json");
    Log log;
    log.quiet(true);
    Settings s;
    file.load(s, log);
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_EQ(brokenFiles(dir).size(), 1u);
    file.startRun(s);
    s.effectsOn = false;
    std::string error;
    ASSERT_TRUE(file.save(s, error)) << error;
    EXPECT_EQ(readJson(dir.dir() / "settings.json")["effects_on"], false);
}

TEST(SettingsFile, CommandLineOverridesLastOneRunAndThePlayersChangesAreKept) {
    TempFolder dir("settings");
    dir.write("settings.json", R"({"window_width": 800, "window_height": 720, "fullscreen": false})");
    SettingsFile file(dir.dir() / "settings.json");
    Log log;
    log.quiet(true);
    Settings s;
    file.load(s, log);
    // --window 400x360 --fullscreen
    s.windowWidth = 400;
    s.windowHeight = 360;
    s.fullscreen = true;
    // Called after the overrides, so 400x360 and full screen become the starting point. Called
    // before them, they would look like the player's changes and replace 800x720 in the file.
    file.startRun(s);

    s.musicOn = false;
    std::string error;
    ASSERT_TRUE(file.save(s, error)) << error;
    auto j = readJson(dir.dir() / "settings.json");
    EXPECT_EQ(j["window_width"], 800);
    EXPECT_EQ(j["fullscreen"], false);
    EXPECT_EQ(j["music_on"], false);

    // The player leaves full screen and drags the window larger: those are choices to keep.
    s.fullscreen = false;
    s.windowWidth = 640;
    s.windowHeight = 576;
    // The same starting point still serves the second save: 640x576 differs from 400x360 and is
    // therefore written.
    ASSERT_TRUE(file.save(s, error)) << error;
    j = readJson(dir.dir() / "settings.json");
    EXPECT_EQ(j["window_width"], 640);
    EXPECT_EQ(j["window_height"], 576);
    EXPECT_EQ(j["fullscreen"], false);
}

TEST(SettingsFile, WritesThroughALinkAndFailsCleanlyWhereNothingCanBeWritten) {
    TempFolder dir("settings");
    dir.write("dotfiles/vigil.json", "{}");
    fs::create_symlink(dir.dir() / "dotfiles" / "vigil.json", dir.dir() / "settings.json");
    SettingsFile file(dir.dir() / "settings.json");
    Settings s;
    file.startRun(s);
    s.reducedShake = true;
    std::string error;
    ASSERT_TRUE(file.save(s, error)) << error;
    // The link itself must survive. A new file renamed onto the link's own path would replace it
    // and leave the target at "{}".
    EXPECT_TRUE(fs::is_symlink(dir.dir() / "settings.json"));
    EXPECT_EQ(readJson(dir.dir() / "dotfiles" / "vigil.json")["reduced_shake"], true);

    // Under a plain file no folder can be made.
    dir.write("blocker", "a file");
    SettingsFile nowhere(dir.dir() / "blocker" / "settings.json");
    nowhere.startRun(Settings{});
    // s differs from the default starting point in reducedShake, so there is something to write
    // and the failure comes from the path.
    EXPECT_FALSE(nowhere.save(s, error));
    EXPECT_NE(error.find("blocker"), std::string::npos) << error;
    EXPECT_EQ(readText(dir.dir() / "blocker"), "a file");
}

} // namespace vigil::test
