#pragma once

// A folder of files that only one test sees, gone when the test ends: saves, scripts, reports,
// scene data made for the test.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace vigil::test {

/// Every byte of `file`; empty when it cannot be read.
inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder {
public:
    explicit TempFolder(const std::string& kind = "files") {
        static int serial = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("vigil-" + kind + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// Writes `file` (a path inside the folder, its own folders made as needed); its path.
    std::string write(const std::string& file, const std::string& text) const {
        const auto path = dir_ / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    const std::filesystem::path& dir() const { return dir_; }
    const std::filesystem::path& path() const { return dir_; }
    std::string path(const std::string& file) const { return (dir_ / file).generic_string(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

} // namespace vigil::test
