/*
 * Finds the user's folders, tells whether two paths mean one file, and renames a broken file out
 * of the way. Folders come from the environment first, then from the password database, and at
 * last fall back to the current folder. Path comparison relies on placeOf when either file can't
 * be examined.
 */
#include "platform/core/userPaths.hpp"

#include <array>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vigil {

namespace fs = std::filesystem;

namespace {

fs::path homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    passwd pw{};
    passwd* found = nullptr;
    std::array<char, 4096> buf{};
    // The entry's strings live in the local buffer, so the folder is copied into the returned path
    // before that buffer goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir) return pw.pw_dir;
    return {};
}

} // namespace

fs::path placeOf(const fs::path& p) {
    std::error_code ec;
    fs::path at = fs::absolute(p, ec);
    if (ec) at = p;
    // Links are followed by hand so that one whose target does not exist still leads to that
    // target; the count of 40 ends a circle of links.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) break;
        // A relative target counts from the link's own folder: /a/link pointing to b/c leads to
        // /a/b/c.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    const fs::path place = fs::weakly_canonical(at, ec);
    return ec ? at.lexically_normal() : place;
}

bool sameFile(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    // Device and inode together identify a file, so hard links and symbolic links to it match too.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return placeOf(a) == placeOf(b);
}

fs::path userFolder(UserFolder kind) {
    const char* variable = kind == UserFolder::Data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME";
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') return fs::path(xdg) / "vigil";
    const fs::path home = homeFolder();
    if (home.empty()) return fs::path(".");
    return kind == UserFolder::Data ? home / ".local" / "share" / "vigil" : home / ".config" / "vigil";
}

fs::path moveAsideAsBroken(const fs::path& path, std::error_code& error, std::span<const std::string_view> companions,
                           fs::path* stuck) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".broken-%Y%m%d-%H%M%S", &local);

    const auto named = [](const fs::path& p, std::string_view suffix) {
        fs::path out = p;
        out += suffix;
        return out;
    };
    const auto exists = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec));
    };
    std::string suffix;
    for (int n = 0;; ++n) {
        suffix = n == 0 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n);
        bool taken = exists(named(path, suffix));
        // One suffix must be free for the file and every companion, so the set keeps matching
        // names; a second set within the same second gets "-1".
        for (std::string_view c : companions) taken = taken || exists(named(named(path, c), suffix));
        if (!taken) break;
    }

    error.clear();
    const fs::path target = named(path, suffix);
    fs::rename(path, target, error);
    // The main file goes first, so a failure here leaves the companions untouched.
    if (error) return {};
    for (std::string_view c : companions) {
        const fs::path from = named(path, c);
        if (!exists(from)) continue;
        fs::rename(from, named(from, suffix), error);
        // The main file has already moved by now, so its new path is still returned; callers must
        // check the error as well as the result.
        if (error) {
            if (stuck) *stuck = from;
            break;
        }
    }
    return target;
}

} // namespace vigil
