#include "runSupport.hpp"

#include <gtest/gtest.h>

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
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--script", (dir / "missing.txt").string()},
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--script", dir.write("bad.txt", "at 1 dance\n")},
        // Periods so short the run would repeat them for ever in its first frame, and times
        // that are no times.
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--script", dir.write("tiny.txt", "every 1e-300 key space\n")},
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--script", dir.write("zero.txt", "every 0 key space\n")},
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--script", dir.write("inf.txt", "at inf quit\n")},
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--script", dir.write("nan.txt", "every 1 key space from nan\n")},
        {"--data", data, "--headless", "--seconds", "1", "--save", save, "--scene", "../../etc/passwd"},
    };
    for (const auto& args : cases) {
        const auto r = vigilRun(args);
        EXPECT_EQ(r.code, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(CommandLine, SaveCheckOnAMissingFileSaysOne) {
    TempDir dir;
    EXPECT_EQ(vigilRun({"save", "check", "--save", (dir / "nothing.db").string()}).code, 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing.db"));
}

} // namespace vigil::test
