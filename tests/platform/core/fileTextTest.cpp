#include "platform/core/fileText.hpp"

#include "support/tempFolder.hpp"

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

namespace vigil {
namespace {

TEST(FileText, ReadsWholeFilesAndPipesAndRefusesWhatIsNoFile) {
    test::TempFolder dir;
    const std::string text = "at 1 quit\n" + std::string(70000, '#'); // more than one chunk
    const auto file = dir.write("script.txt", text);
    std::string why;
    EXPECT_EQ(readTextFile(file, text.size(), why), text) << why;

    // A pipe, as `--script <(...)` gives, is read to its end.
    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    const auto piped = readTextFile(fifo, text.size(), why);
    writer.join();
    EXPECT_EQ(piped, text) << why;

    struct Case {
        std::filesystem::path path;
        std::size_t largest;
        const char* reason;
    };
    const Case refused[] = {
        {dir.path(), 1000, "is a folder"},
        {dir / "missing.txt", 1000, "cannot be read (No such file"},
        {file, text.size() - 1, "is larger than"},
        {"/dev/zero", 1 << 20, "is larger than"}, // it never ends
        {"/proc/self/mem", 1000, "cannot be read (Input/output error)"}, // opens, then every read fails
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.path.string());
        why.clear();
        EXPECT_FALSE(readTextFile(c.path, c.largest, why));
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

TEST(FileText, DataFilesArePlainFilesOnly) {
    // A pipe or a device among the game's data would hold the start for ever (or fill memory).
    test::TempFolder dir;
    const auto clip = dir.write("clips.json", "{}");
    std::string why;
    EXPECT_EQ(readDataFile(clip, why), "{}") << why;
    const auto fifo = dir / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = dir / "zero.json";
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const auto& path : {fifo, zero}) {
        why.clear();
        EXPECT_FALSE(readDataFile(path, why)) << path;
        EXPECT_EQ(why, "is not a plain file");
    }
    EXPECT_FALSE(readDataFile(dir.path(), why));
    EXPECT_EQ(why, "is a folder, not a file");
}

} // namespace
} // namespace vigil
