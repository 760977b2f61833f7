// Every fuzz target's entry point over its seed corpus (made from the shipped data) and over every
// input a fuzzer once found a fault with: none may crash, hang or trip the sanitizers again.

#include "fuzzSupport.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace vigil::fuzz {
namespace {

namespace fs = std::filesystem;

using Target = int (*)(const std::uint8_t*, std::size_t);

std::vector<fs::path> inputs(const std::string& target) {
    std::vector<fs::path> out;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(VIGIL_FUZZ_DIR) / kind / target;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void runAll(const std::string& target, Target fn) {
    const auto files = inputs(target);
    ASSERT_FALSE(files.empty()) << "no inputs for " << target;
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::ifstream in(f, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(fn(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

TEST(FuzzRegression, SceneData) { runAll("scene", scene); }
TEST(FuzzRegression, Scripts) { runAll("script", script); }
TEST(FuzzRegression, Saves) { runAll("save", save); }
TEST(FuzzRegression, FilmWire) { runAll("filmWire", filmWire); }
TEST(FuzzRegression, FilmIndex) { runAll("filmIndex", filmIndex); }
TEST(FuzzRegression, Json) { runAll("json", json); }

} // namespace
} // namespace vigil::fuzz
