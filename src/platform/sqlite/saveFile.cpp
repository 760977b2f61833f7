// Opening the save for play: making it when there is none, and when the file there is not a
// usable save, moving it aside with its side files and starting afresh. Never fatal.

#include "platform/sqlite/sqliteSupport.hpp"

#include "platform/log.hpp"

#include <array>
#include <cstdlib>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace vigil {

namespace fs = std::filesystem;
using namespace sqlite;

namespace {

// Built from our own constants only; keys and values are always bound, never spliced in.
std::string createSchemaSql() {
    return "BEGIN IMMEDIATE;"
           "CREATE TABLE IF NOT EXISTS kv(k TEXT PRIMARY KEY NOT NULL, v NOT NULL) WITHOUT ROWID;"
           "PRAGMA application_id=" +
           std::to_string(kApplicationId) + ";PRAGMA user_version=" + std::to_string(kFormatVersion) + ";COMMIT;";
}

int execAll(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Errors while setting up a file that already passed examination say nothing against the file.
Finding setupFailure(sqlite3* db, int rc) {
    const int p = primary(rc);
    if (p == SQLITE_NOTADB || p == SQLITE_CORRUPT) return readFailure(db, rc);
    return {Verdict::Unavailable, "cannot be written (" + oneLine(sqlite3_errmsg(db)) + ")"};
}

// SQLite's companions of a database file: they belong to it and must travel with it, or a new
// file at the old name would pick up their stale pages.
constexpr std::array<std::string_view, 3> kSideSuffixes{"-wal", "-shm", "-journal"};

// Moves the file and its side files to one fresh `.broken-<stamp>[-n]` suffix; returns where the
// file went, or an empty path with `error` set. A side file that will not move fails it all, for
// the same reason as above.
fs::path moveAside(const fs::path& path, std::string& error) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".broken-%Y%m%d-%H%M%S", &local);

    std::string suffix;
    for (int n = 0;; ++n) {
        suffix = n == 0 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n);
        bool taken = pathExists(withSuffix(path, suffix));
        for (auto side : kSideSuffixes) taken = taken || pathExists(withSuffix(withSuffix(path, side), suffix));
        if (!taken) break;
    }

    std::error_code ec;
    const fs::path target = withSuffix(path, suffix);
    fs::rename(path, target, ec);
    if (ec) {
        error = "could not move it aside (" + ec.message() + ")";
        return {};
    }
    for (auto side : kSideSuffixes) {
        const fs::path from = withSuffix(path, side);
        if (!pathExists(from)) continue;
        fs::rename(from, withSuffix(from, suffix), ec);
        if (ec) {
            error = "moved it to " + target.string() + " but not its " + from.filename().string() + " (" +
                    ec.message() + ")";
            return {};
        }
    }
    return target;
}

struct Opened {
    std::unique_ptr<SqliteStore::Impl> impl; // set when the file is ready for use
    Finding finding{Verdict::Sound, {}};
    std::unique_ptr<Store> fallback; // what could still be read when the file cannot be written
};

Opened openFile(const fs::path& path, Log& log) {
    const bool existed = pathExists(path);
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DbHandle db(raw);
    if (openRc != SQLITE_OK) {
        const std::string msg = oneLine(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(openRc));
        if (!existed) return {nullptr, {Verdict::Unavailable, "cannot be created (" + msg + ")"}, {}};
        return {nullptr, {Verdict::Broken, "cannot be opened (" + msg + ")"}, {}};
    }
    // Until the file is known good, closing must not checkpoint a WAL into it: a broken save is
    // kept exactly as it was found.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    Finding found = examine(db.get());
    if (found.verdict == Verdict::Broken || found.verdict == Verdict::Unavailable)
        return {nullptr, std::move(found), {}};

    // SQLite falls back to read-only when it may not write the file. Rather than fail every write
    // in turn, play on from what the file holds and say so once.
    if (sqlite3_db_readonly(db.get(), "main") == 1) {
        Cache rows;
        if (found.verdict == Verdict::Sound) {
            if (int rc = loadRows(db.get(), rows); rc != SQLITE_OK) return {nullptr, readFailure(db.get(), rc), {}};
        }
        auto memory = std::make_unique<MemoryStore>();
        for (auto& [k, v] : rows) {
            if (const auto* i = std::get_if<std::int32_t>(&v))
                memory->setInt(k, *i);
            else
                memory->setString(k, std::get<std::string>(v));
        }
        return {nullptr, {Verdict::Unavailable, "is read-only"}, std::move(memory)};
    }

    {
        StmtHandle mode = prepare(db.get(), "PRAGMA journal_mode=WAL");
        const int rc = mode ? sqlite3_step(mode.get()) : sqlite3_errcode(db.get());
        if (rc != SQLITE_ROW) return {nullptr, setupFailure(db.get(), rc), {}};
        const auto* got = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
        if (!got || sqlite3_stricmp(got, "wal") != 0)
            log.warning("save file " + path.string() + " stays in journal mode " + (got ? got : "?") +
                        " (WAL refused)");
    }
    if (int rc = execAll(db.get(), "PRAGMA synchronous=FULL"); rc != SQLITE_OK)
        return {nullptr, setupFailure(db.get(), rc), {}};
    if (found.verdict == Verdict::Fresh) {
        if (int rc = execAll(db.get(), createSchemaSql().c_str()); rc != SQLITE_OK) {
            Finding failed = setupFailure(db.get(), rc);
            if (!sqlite3_get_autocommit(db.get())) execAll(db.get(), "ROLLBACK");
            return {nullptr, std::move(failed), {}};
        }
    }

    auto impl = std::make_unique<SqliteStore::Impl>(path, log);
    if (int rc = loadRows(db.get(), impl->cache); rc != SQLITE_OK) return {nullptr, setupFailure(db.get(), rc), {}};
    if (!impl->prepareWrites(db.get())) return {nullptr, setupFailure(db.get(), sqlite3_errcode(db.get())), {}};
    // From here on the file is ours: let the last close fold the WAL back in.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    impl->db = std::move(db);
    return {std::move(impl), std::move(found), {}};
}

constexpr const char* kMemoryOnly = "progress will not be kept after this session";

} // namespace

std::unique_ptr<Store> openSaveStore(const fs::path& path, Log& log) {
    const std::string name = "save file " + path.string();
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            log.error(name + " cannot be created: no folder " + path.parent_path().string() + " (" + ec.message() +
                      "); " + kMemoryOnly);
            return std::make_unique<MemoryStore>();
        }
    }

    Opened first = openFile(path, log);
    if (first.impl) return std::unique_ptr<Store>(new SqliteStore(std::move(first.impl)));
    if (first.finding.verdict != Verdict::Broken) {
        log.error(name + " " + first.finding.what + "; " + kMemoryOnly);
        if (first.fallback) return std::move(first.fallback);
        return std::make_unique<MemoryStore>();
    }

    std::string moveError;
    const fs::path movedTo = moveAside(path, moveError);
    if (movedTo.empty()) {
        log.error(name + " " + first.finding.what + "; " + moveError + "; " + kMemoryOnly);
        return std::make_unique<MemoryStore>();
    }
    const std::string movedNote = "; moved it to " + movedTo.string();
    Opened fresh = openFile(path, log);
    if (!fresh.impl) {
        log.error(name + " " + first.finding.what + movedNote + ", but the new save " + fresh.finding.what + "; " +
                  kMemoryOnly);
        return std::make_unique<MemoryStore>();
    }
    log.error(name + " " + first.finding.what + movedNote + " and started a new save");
    return std::unique_ptr<Store>(new SqliteStore(std::move(fresh.impl)));
}

fs::path defaultSavePath() {
    // The XDG rules say a relative XDG_DATA_HOME is to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return fs::path(xdg) / "vigil" / "save.db";
    fs::path home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        passwd pw{};
        passwd* found = nullptr;
        std::array<char, 4096> buf{};
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir) home = pw.pw_dir;
    }
    if (home.empty()) return fs::path("save.db");
    return home / ".local" / "share" / "vigil" / "save.db";
}

} // namespace vigil
