/*
 * Gives the fuzz targets a temporary folder per process, the game data path and a raw byte writer.
 */
#include "fuzzSupport.hpp"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace vigil::fuzz {

namespace fs = std::filesystem;

namespace {
struct Scratch {
    fs::path dir;
    Scratch() {
        dir = fs::temp_directory_path() / ("vigil-fuzz-" + std::to_string(getpid()));
        // Process ids recur, so an earlier run's leftovers may be here.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
} // namespace

const fs::path& scratch() {
    // std::abort skips this static's destructor, so a failing input's files stay on disk.
    static Scratch s;
    return s.dir;
}

fs::path gameData() {
    if (const char* env = std::getenv("VIGIL_DATA"); env && *env) return env;
    return VIGIL_GAME_DATA_DIR;
}

void writeFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace vigil::fuzz
