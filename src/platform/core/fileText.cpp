#include "platform/core/fileText.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace vigil {

std::optional<std::string> readTextFile(const std::filesystem::path& path, std::size_t largest, std::string& error) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = "is a folder, not a file";
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::string("cannot be read (") + std::strerror(errno ? errno : ENOENT) + ")";
        return std::nullopt;
    }
    std::string text;
    char chunk[1 << 16];
    while (in) {
        errno = 0;
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (in.bad()) {
            error = std::string("cannot be read (") + std::strerror(errno ? errno : EIO) + ")";
            return std::nullopt;
        }
        if (got > largest - text.size()) {
            error = "is larger than " + std::to_string(largest) + " bytes";
            return std::nullopt;
        }
        text.append(chunk, got);
    }
    return text;
}

std::optional<std::string> readDataFile(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_directory(status)) {
        error = "is not a plain file";
        return std::nullopt;
    }
    return readTextFile(path, kLargestDataFile, error);
}

} // namespace vigil
