#include "platform/core/userPaths.hpp"

#include "support/tempFolder.hpp"

#include <array>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>

namespace vigil::test {

namespace {

namespace fs = std::filesystem;

// The stamp a file moved aside `ahead` seconds from now would get.
std::string stampIn(int ahead) {
    const std::time_t at = std::time(nullptr) + ahead;
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".broken-%Y%m%d-%H%M%S", &local);
    return stamp;
}

} // namespace

// A database and its side files go to one suffix that none of them has taken, so nothing moved
// aside before is written over, whichever of the files left it behind.
TEST(MoveAsideAsBroken, TheFileAndItsCompanionsShareOneFreshSuffixAndOverwriteNothing) {
    TempFolder dir("aside");
    const fs::path save = dir / "save.db";
    dir.write("save.db", "main");
    dir.write("save.db-wal", "wal");
    // Earlier copies of the side file alone, at the stamps of this second and the next two.
    std::vector<fs::path> earlier;
    for (int ahead = 0; ahead < 3; ++ahead) {
        earlier.push_back(dir / ("save.db-wal" + stampIn(ahead)));
        std::ofstream(earlier.back()) << "earlier";
    }
    static constexpr std::array<std::string_view, 2> companions{"-wal", "-shm"};
    std::error_code ec;
    fs::path stuck;
    const fs::path to = moveAsideAsBroken(save, ec, companions, &stuck);
    ASSERT_FALSE(to.empty()) << ec.message();
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_TRUE(stuck.empty());

    const std::string suffix = to.string().substr(save.string().size());
    EXPECT_EQ(suffix.rfind(".broken-", 0), 0u) << suffix;
    EXPECT_EQ(suffix.substr(suffix.size() - 2), "-1") << "the side file's name was taken: " << suffix;
    EXPECT_EQ(readBytes(to), "main");
    EXPECT_EQ(readBytes(dir / ("save.db-wal" + suffix)), "wal");
    EXPECT_FALSE(fs::exists(save));
    EXPECT_FALSE(fs::exists(dir / "save.db-wal"));
    EXPECT_FALSE(fs::exists(dir / ("save.db-shm" + suffix))) << "a missing companion is not made";
    for (const fs::path& p : earlier) EXPECT_EQ(readBytes(p), "earlier") << p;

    // A file alone moved again in the same second takes the next free number.
    dir.write("settings.json", "one");
    const fs::path first = moveAsideAsBroken(dir / "settings.json", ec);
    dir.write("settings.json", "two");
    const fs::path second = moveAsideAsBroken(dir / "settings.json", ec);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(readBytes(first), "one");
    EXPECT_EQ(readBytes(second), "two");
}

TEST(MoveAsideAsBroken, AFileThatIsNotThereIsAnErrorAndNothingElseMoves) {
    TempFolder dir("aside");
    dir.write("save.db-wal", "wal");
    static constexpr std::array<std::string_view, 1> companions{"-wal"};
    std::error_code ec;
    EXPECT_TRUE(moveAsideAsBroken(dir / "save.db", ec, companions).empty());
    EXPECT_TRUE(ec);
    EXPECT_EQ(readBytes(dir / "save.db-wal"), "wal");
}

} // namespace vigil::test
