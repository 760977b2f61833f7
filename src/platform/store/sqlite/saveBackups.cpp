// Backups of the save: the last three sound saves kept beside it (`save.db.backup-DATE-TIME`),
// made by the worker after a stage advance, at most one an hour; the newest sound one offered in
// place of a save that had to be moved aside, and put back by `vigil save restore`.

#include "platform/core/fileText.hpp"
#include "platform/store/sqlite/sqliteSupport.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ostream>
#include <sys/file.h>
#include <unistd.h>

namespace vigil {

namespace fs = std::filesystem;
using namespace sqlite;

namespace {

constexpr std::string_view kBackup = ".backup-";
constexpr std::size_t kKept = 3;
constexpr std::time_t kAtMostEvery = 60 * 60;

std::string stamp(std::time_t at, const char* format) {
    std::tm local{};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// When the backup named `name` of the save named `save` was made, or -1 when it is none.
std::time_t madeAt(std::string_view name, std::string_view save) {
    if (name.size() != save.size() + kBackup.size() + 15 || name.substr(0, save.size()) != save ||
        name.substr(save.size(), kBackup.size()) != kBackup)
        return -1;
    const std::string_view when = name.substr(save.size() + kBackup.size());
    std::tm t{};
    for (std::size_t i = 0; i < when.size(); ++i)
        if (i == 8 ? when[i] != '-' : (when[i] < '0' || when[i] > '9')) return -1;
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (when[i] - '0');
        return v;
    };
    t.tm_year = number(0, 4) - 1900;
    t.tm_mon = number(4, 2) - 1;
    t.tm_mday = number(6, 2);
    t.tm_hour = number(9, 2);
    t.tm_min = number(11, 2);
    t.tm_sec = number(13, 2);
    t.tm_isdst = -1;
    return std::mktime(&t);
}

struct BackupFile {
    fs::path path;
    std::time_t madeAt;
};

// The backups beside `save`, newest first. One dated after now was named by a clock that was
// ahead and has been set back since: it was made before now, so it comes after every one made up
// to now (else it would stop new ones until its date came, and push each new one out at once).
std::vector<BackupFile> backupsOf(const fs::path& save) {
    std::vector<BackupFile> out;
    std::error_code ec;
    const fs::path dir = save.has_parent_path() ? save.parent_path() : fs::path(".");
    const std::string name = save.filename().string();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::time_t at = madeAt(it->path().filename().string(), name);
        if (at >= 0 && it->is_regular_file(ec)) out.push_back({it->path(), at});
    }
    const std::time_t now = std::time(nullptr);
    std::sort(out.begin(), out.end(), [now](const BackupFile& a, const BackupFile& b) {
        const bool aheadA = a.madeAt > now, aheadB = b.madeAt > now;
        return aheadA != aheadB ? aheadB : a.madeAt > b.madeAt;
    });
    return out;
}

// A save file that reads as one of ours, with its rows.
Finding readBackup(const fs::path& path, const SaveFormat* format, Cache& rows) {
    rows.clear();
    Finding found = readOnly(path, format, rows);
    if (found.verdict == Verdict::Sound && rows.empty()) return {Verdict::Fresh, "is empty"};
    return found;
}

std::string ago(std::int64_t seconds) {
    const auto plural = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "s") + " ago";
    };
    if (seconds < 60) return "moments ago";
    if (seconds < 3600) return plural(seconds / 60, "minute");
    if (seconds < 2 * 86400) return plural(seconds / 3600, "hour");
    return plural(seconds / 86400, "day");
}

// The save at `save` is open in a running game: it holds its log's lock; and, log or none (a
// game that could make no log writes to the file itself), SQLite's read lock on the byte of the
// -shm that says a connection has it open (its "dead man switch", 128), taken for as long as one
// does. Only looked at: asking whether a lock could be taken takes none.
bool inUse(const fs::path& save) {
    std::error_code ec;
    const fs::path log = logPathOf(save);
    if (fs::is_regular_file(log, ec)) {
        const int fd = ::open(log.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            close(fd);
            if (locked) return true;
        }
    }
    const fs::path shm = withSuffix(save, "-shm");
    if (!fs::is_regular_file(shm, ec)) return false;
    const int fd = ::open(shm.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 128;
    probe.l_len = 1;
    const bool held = fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(fd);
    return held;
}

} // namespace

namespace sqlite {

bool backupDue(const fs::path& save) {
    const auto all = backupsOf(save);
    const std::time_t now = std::time(nullptr);
    return all.empty() || all.front().madeAt > now || now - all.front().madeAt >= kAtMostEvery;
}

bool keepBackup(sqlite3* db, const fs::path& save, const SaveFormat* format, std::string& error) {
    const std::time_t now = std::time(nullptr);
    const fs::path target = withSuffix(save, std::string(kBackup) + stamp(now, "%Y%m%d-%H%M%S"));
    if (pathExists(target)) return true;
    // Made beside, whole and synced, then renamed into place: a backup is never half there.
    const fs::path temp = withSuffix(save, ".backup-new");
    std::error_code ec;
    for (const char* side : {"", "-journal"}) fs::remove(withSuffix(temp, side), ec);
    // The copy is synced as a commit is; the path is bound, never spliced into the SQL.
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    StmtHandle vacuum = prepare(db, "VACUUM INTO ?1");
    bool ok = vacuum != nullptr;
    if (ok) {
        const std::string into = temp.string();
        sqlite3_bind_text64(vacuum.get(), 1, into.data(), into.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        ok = sqlite3_step(vacuum.get()) == SQLITE_DONE;
    }
    if (!ok) {
        error = "cannot make a backup (" + oneLine(sqlite3_errmsg(db)) + ")";
        fs::remove(temp, ec);
        return false;
    }
    vacuum.reset();
    Cache rows;
    if (Finding read = readBackup(temp, format, rows); read.verdict != Verdict::Sound) {
        error = "made a backup that " + read.what;
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, target, ec);
    if (ec) {
        error = "cannot keep a backup (" + ec.message() + ")";
        fs::remove(temp, ec);
        return false;
    }
    syncFolderOf(target);
    const auto all = backupsOf(save);
    for (std::size_t i = kKept; i < all.size(); ++i) fs::remove(all[i].path, ec);
    return true;
}

} // namespace sqlite

std::optional<SaveBackup> newestSoundBackup(const fs::path& save, const SaveFormat* format) {
    for (const BackupFile& b : backupsOf(save)) {
        Cache rows;
        if (readBackup(b.path, format, rows).verdict != Verdict::Sound) continue;
        SaveBackup found;
        found.path = b.path;
        found.secondsOld = std::max<std::int64_t>(0, std::time(nullptr) - b.madeAt);
        for (auto& [key, value] : rows) found.entries.push_back({key, std::move(value)});
        return found;
    }
    return std::nullopt;
}

int restoreSaveFile(const fs::path& path, std::ostream& out, const SaveFormat* format) {
    // Every path as a message shows it, so the answer stays one line whatever the names hold.
    const std::string name = "save file " + shownPath(path);
    fs::path real = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(real, ec))) break;
        const fs::path target = fs::read_symlink(real, ec);
        if (ec) break;
        real = target.is_absolute() ? target : real.parent_path() / target;
    }
    const auto backup = newestSoundBackup(real, format);
    if (!backup) {
        out << name << " has no sound backup beside it to restore\n";
        return 1;
    }
    if (inUse(real)) {
        out << name << " is open in a running game; quit it first\n";
        return 1;
    }
    // The backup goes in whole: copied beside, checked, synced, then renamed over the save.
    const fs::path temp = withSuffix(real, ".restoring");
    std::error_code ec;
    for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(withSuffix(temp, side), ec);
    fs::copy_file(backup->path, temp, ec);
    Cache rows;
    if (ec || readBackup(temp, format, rows).verdict != Verdict::Sound) {
        out << name << ": the backup " << shownPath(backup->path) << " could not be copied ("
            << (ec ? ec.message() : "the copy does not read") << ")\n";
        fs::remove(temp, ec);
        return 1;
    }
    if (const int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC); fd >= 0) {
        fsync(fd);
        close(fd);
    }
    // The save it replaces is kept, with its side files, whatever it holds.
    fs::path keptAt;
    if (pathExists(real)) {
        static constexpr std::array<std::string_view, 4> kSides{"-wal", "-shm", "-journal", "-log"};
        std::string suffix = ".replaced-" + stamp(std::time(nullptr), "%Y%m%d-%H%M%S");
        for (int n = 1; pathExists(withSuffix(real, suffix)); ++n)
            suffix = ".replaced-" + stamp(std::time(nullptr), "%Y%m%d-%H%M%S") + "-" + std::to_string(n);
        keptAt = withSuffix(real, suffix);
        fs::rename(real, keptAt, ec);
        for (std::string_view side : kSides)
            if (!ec && pathExists(withSuffix(real, side)))
                fs::rename(withSuffix(real, side), withSuffix(keptAt, side), ec);
        if (ec) {
            out << name << " could not be moved aside (" << ec.message() << "); nothing was restored\n";
            fs::remove(temp, ec);
            return 1;
        }
    }
    fs::rename(temp, real, ec);
    if (ec) {
        out << name << ": the backup could not be put in place (" << ec.message() << ")"
            << (keptAt.empty() ? "" : "; the save is at " + shownPath(keptAt)) << "\n";
        return 1;
    }
    syncFolderOf(real);
    std::int64_t stage = 0;
    if (format && !format->stageKey.empty())
        if (const auto it = rows.find(format->stageKey); it != rows.end())
            if (const auto* n = std::get_if<std::int32_t>(&it->second)) stage = *n;
    out << name << " restored from " << shownPath(backup->path.filename()) << " (" << ago(backup->secondsOld)
        << (stage > 0 ? ", stage " + std::to_string(stage) : std::string()) << ")"
        << (keptAt.empty() ? std::string() : "; the save it replaced is at " + shownPath(keptAt)) << "\n";
    return 0;
}

} // namespace vigil
