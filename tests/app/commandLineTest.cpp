#include "platform/core/log.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "runSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace vigil::test {

TEST(CommandLine, HelpAndVersion) {
    auto r = vigilRun({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Usage: vigil"), std::string::npos);
    r = vigilRun({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.rfind("vigil ", 0), 0u);
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    TempDir dir;
    const std::string save = (dir / "save.db").string();
    const std::string data = VIGIL_GAME_DATA_DIR;
    // One headless second of the game, with these arguments after the rest.
    auto run = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"--data", data, "--headless", "--seconds", "1", "--save", save};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    auto script = [&](const std::string& file, const std::string& text) {
        return run({"--script", dir.write(file, text)});
    };
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--seed"},
        {"--seed", "twelve"},
        {"--seconds", "-1", "--headless"},
        {"--seconds", "inf", "--headless"},
        {"--seconds", "nan", "--headless"},
        {"--seconds", "1e300", "--headless"},
        {"--script", "x.txt"}, // no such file
        {"save", "shred"},
        {"load"},
        run({"--script", (dir / "missing.txt").string()}),
        script("bad.txt", "at 1 dance\n"),
        // Periods so short the run would repeat them for ever in its first frame, and times
        // that are no times.
        script("tiny.txt", "every 1e-300 key space\n"),
        script("zero.txt", "every 0 key space\n"),
        script("inf.txt", "at inf quit\n"),
        script("nan.txt", "every 1 key space from nan\n"),
        run({"--scene", "../../etc/passwd"}),
        // Empty file names: `--save ""` used to play in memory under a blank name.
        run({"--save", ""}),
        run({"--report", ""}),
        run({"--ads-video", ""}),
        {"--headless", "--replay", ""},
        {"save", "check", "--save", ""},
        // Scripts that are no files: each used to run as an empty script.
        run({"--script", dir.path().string()}),
        run({"--script", "/proc/self/mem"}),
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const auto r = vigilRun(args);
        EXPECT_EQ(r.code, 2) << line;
        EXPECT_FALSE(r.err.empty()) << line;
    }
}

TEST(CommandLine, AReportThatCannotBeWrittenFailsTheRun) {
    TempDir dir;
    const auto r = vigilRun({"--data", VIGIL_GAME_DATA_DIR, "--headless", "--seconds", "0.1", "--save",
                             (dir / "save.db").string(), "--report", "/dev/full"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("cannot write the report"), std::string::npos) << r.err;
}

// An output that is one of the run's inputs, by any path (as given, through ./ and .., a
// symbolic link, a hard link, a side file of the save), is refused before anything is written.
TEST(CommandLine, AnOutputThatIsAnInputIsRefusedAndNothingIsWritten) {
    TempDir dir;
    namespace fs = std::filesystem;
    const std::string data = VIGIL_GAME_DATA_DIR;
    const std::string save = (dir / "save.db").string(), script = dir.write("play.txt", "at 0.5 quit\n");
    const std::string film = dir.write("film.m4v", "not a film");
    {
        Log quiet;
        quiet.quiet(true);
        openSaveStore(save, quiet)->setInt("stageNum", 4);
    }
    const std::string saveBytes = readBytes(save);
    fs::create_symlink(save, dir / "link.db");
    fs::create_hard_link(save, dir / "hard.db");
    fs::create_directories(dir / "sub");
    fs::create_symlink(dir / "missing-target.db", dir / "dangling");
    const auto headless = [&](std::vector<std::string> more) {
        std::vector<std::string> args{"--data", data, "--headless", "--seconds", "0.2", "--save", save};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::string sub = (dir / "sub" / ".." / "save.db").string();
    const std::vector<std::vector<std::string>> cases = {
        headless({"--report", save}),
        headless({"--report", sub}),
        headless({"--report", (dir / "link.db").string()}),
        headless({"--report", (dir / "hard.db").string()}),
        headless({"--report", save + "-log"}),
        headless({"--screenshot-at", "0.1:" + sub}),
        headless({"--script", script, "--screenshot-at", "0.1:" + script}),
        headless({"--ads-video", film, "--report", film}),
        // A save not made yet and the output that would make it, through a dangling link.
        {"--data", data, "--headless", "--seconds", "0.2", "--save", (dir / "dangling").string(), "--report",
         (dir / "missing-target.db").string()},
        // The recording and its save copy are outputs too (refused before any window opens).
        {"--data", data, "--save", save, "--record", sub},
        {"--data", data, "--save", (dir / "rec.save.db").string(), "--record", (dir / "rec").string()},
        {"--data", data, "--headless", "--replay", script, "--report", script},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const auto r = vigilRun(args);
        EXPECT_EQ(r.code, 2) << line << "\n" << r.err;
        EXPECT_NE(r.err.find("would be written over"), std::string::npos) << line << "\n" << r.err;
    }
    const std::string after = readBytes(save);
    EXPECT_TRUE(after == saveBytes) << "the save is as it was";
    EXPECT_EQ(readBytes(script), "at 0.5 quit\n");
    EXPECT_FALSE(fs::exists(dir / "missing-target.db"));
    EXPECT_FALSE(fs::exists(dir / "rec"));
    // Another file of the same name elsewhere is no clash.
    EXPECT_EQ(vigilRun(headless({"--report", (dir / "sub" / "save.db").string()})).code, 0);

    // `save dump` and `save check` print into the save itself only when told to: refused.
    for (const char* command : {"dump", "check"}) {
        const std::string line = std::string(VIGIL_BINARY) + " save " + command + " --save '" + save + "' >> '" +
                                 (dir / "link.db").string() + "' 2>/dev/null";
        const int status = std::system(line.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << line;
    }
    const std::string dumped = readBytes(save);
    EXPECT_TRUE(dumped == saveBytes) << "nothing was printed into the save";
}

TEST(CommandLine, AScreenshotThatCannotBeWrittenFailsTheRun) {
    // The run goes on without it, but does not end as if every picture asked for were there.
    TempDir dir;
    for (const std::string& file : {std::string("/dev/full"), dir.path().string()}) {
        const auto r = vigilRun({"--data", VIGIL_GAME_DATA_DIR, "--headless", "--seconds", "0.5", "--save",
                                 (dir / "save.db").string(), "--screenshot-at", "0.2:" + file});
        EXPECT_EQ(r.code, 2) << file;
        EXPECT_NE(r.err.find("cannot write the screenshot " + file), std::string::npos) << r.err;
    }
}

TEST(CommandLine, SaveCheckOnAMissingFileSaysOne) {
    TempDir dir;
    EXPECT_EQ(vigilRun({"save", "check", "--save", (dir / "nothing.db").string()}).code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing.db"));
}

// Art and clips that do not read stop the run as a bad scene does, with exit status 2 and the
// file named; nothing is dropped silently and played without.
TEST(CommandLine, ArtOrClipsThatDoNotReadStopTheRun) {
    struct Case {
        const char* name;
        const char* art;   // the one picture file
        const char* clips; // the one clip file
        bool pictures;     // the run takes a screenshot
        int code;
        const char* said; // what the run says when it stops (the log names the file)
    };
    const char* goodArt = "picture dot 1x1\nk\n";
    const char* goodClips = R"({"clips": {"blink": {"fps": 10, "frames": ["dot"]}}})";
    const Case cases[] = {
        {"all good", goodArt, goodClips, true, 0, ""},
        {"a clip file that does not read", goodArt, R"({"clips": {"blink": {"fps": 0}}})", false, 2, "could not start"},
        {"an art file that does not read", "picture dot 2x1\nk\n", goodClips, true, 2, "its art does not read"},
        {"bad art is not read by a run without pictures", "picture dot 2x1\nk\n", goodClips, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directories(dir / "data/scenes");
        std::filesystem::create_directories(dir / "data/art");
        std::filesystem::create_directories(dir / "data/animations");
        dir.write("data/scenes/scene_splash.json", R"({"objects": []})");
        dir.write("data/art/palette.txt", "k #140f1e ink\n");
        dir.write("data/art/dots.txt", c.art);
        dir.write("data/animations/broken.json", c.clips);
        std::filesystem::copy_file(std::filesystem::path(VIGIL_GAME_DATA_DIR) / "balance.json",
                                   dir / "data/balance.json");
        std::vector<std::string> args{"--data", (dir / "data").string(),   "--headless", "--seconds", "0.2",
                                      "--save", (dir / "save.db").string()};
        if (c.pictures) {
            args.push_back("--screenshot-at");
            args.push_back("0.1:" + (dir / "shot.png").string());
        }
        const auto r = vigilRun(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        if (c.code != 0) {
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "shot.png"));
        }
    }
}

} // namespace vigil::test
