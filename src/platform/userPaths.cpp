/*
 * Finds the user's folder from the environment, then the user database, and renames unusable files
 * out of the way without overwriting a name already seen to be taken.
 */
#include "platform/userPaths.hpp"

#include <array>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace vigil {

namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    passwd pw{};
    passwd* found = nullptr;
    std::array<char, 4096> buf{};
    // `pw_dir` points into `buf`, so the returned path must copy it before the buffer goes. With
    // no entry, the result is empty and `userFolder` falls back to the current folder.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir) return pw.pw_dir;
    return {};
}

} // namespace

fs::path userFolder(UserFolder kind) {
    const char* variable = kind == UserFolder::Data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return fs::path(xdg) / "vigil";
    const fs::path home = homeFolder();
    if (home.empty()) return fs::path(".");
    return kind == UserFolder::Data ? home / ".local" / "share" / "vigil" : home / ".config" / "vigil";
}

fs::path moveAsideAsBroken(const fs::path& path, std::error_code& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".broken-%Y%m%d-%H%M%S", &local);
    fs::path target = path.string() + stamp;
    std::error_code ec;
    // `symlink_status` makes even a dangling link count as taken. A second move within the same
    // second gets "-1" after the stamp, a third "-2".
    for (int n = 1; fs::exists(fs::symlink_status(target, ec)); ++n) target = path.string() + stamp + "-" + std::to_string(n);
    fs::rename(path, target, error);
    return error ? fs::path() : target;
}

} // namespace vigil
