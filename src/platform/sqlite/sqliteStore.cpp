#include "platform/sqlite/sqliteStore.hpp"

#include "platform/log.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <pwd.h>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace vigil {

namespace fs = std::filesystem;

namespace {

// "VGIL": lets us tell our saves from any other SQLite file a user might point us at.
constexpr std::int32_t applicationId = 0x5647494C;
constexpr int formatVersion = 1;
// Long enough to ride out a `vigil save check` or a backup tool reading the file at the same time.
constexpr int busyTimeoutMs = 3000;

// Built from our own constants only; keys and values are always bound, never spliced in.
std::string createSchemaSql() {
    return "BEGIN IMMEDIATE;"
           "CREATE TABLE IF NOT EXISTS kv(k TEXT PRIMARY KEY NOT NULL, v NOT NULL) WITHOUT ROWID;"
           "PRAGMA application_id=" +
           std::to_string(applicationId) + ";PRAGMA user_version=" + std::to_string(formatVersion) + ";COMMIT;";
}

constexpr const char* upsertSql = "INSERT INTO kv(k, v) VALUES(?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v";

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

StmtHandle prepare(sqlite3* db, const char* sql, unsigned flags = 0) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql, -1, flags, &stmt, nullptr);
    return StmtHandle(stmt);
}

std::int32_t saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

std::int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Texts come out as UTF-8 whatever the file's encoding, blobs byte for byte.
std::string columnBytes(sqlite3_stmt* stmt, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col); // after column_text: the UTF-8 length
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string{};
}

// Only integers and texts are ever written; anything else got there by hand, and is read as the
// nearest thing we have rather than rejected, so one odd row does not cost the whole save.
Store::Value columnValue(sqlite3_stmt* stmt, int col) {
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return saturate(static_cast<std::int64_t>(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        return saturate(sqlite3_column_double(stmt, col));
    default:
        return columnBytes(stmt, col);
    }
}

// An empty string_view may carry a null pointer, which SQLite would store as NULL.
void bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

int primary(int rc) { return rc & 0xff; }

// Log lines and the check's report are one line each, whatever SQLite or a key holds: quick_check
// answers with several lines, and keys may contain any byte.
std::string oneLine(std::string_view text, std::size_t limit = 240) {
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        if (c == '\n') {
            out += "; ";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

enum class Verdict {
    Sound,       // one of our saves
    Fresh,       // an empty database, ready to become one
    Broken,      // unusable as it is: to be moved aside
    Unavailable, // fine or unknown, but not ours to touch now (locked, newer, out of memory...)
};

struct Finding {
    Verdict verdict;
    std::string what; // completes "save file <path> ..."
};

Finding readFailure(sqlite3* db, int rc) {
    const std::string msg = oneLine(sqlite3_errmsg(db));
    switch (primary(rc)) {
    case SQLITE_NOTADB:
        return {Verdict::Broken, "is not a database"};
    case SQLITE_CORRUPT:
        return {Verdict::Broken, "is damaged (" + msg + ")"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Verdict::Unavailable, "is locked by another program (" + msg + ")"};
    case SQLITE_NOMEM:
        return {Verdict::Unavailable, "could not be read (" + msg + ")"};
    default:
        return {Verdict::Broken, "cannot be read (" + msg + ")"};
    }
}

// Errors while setting up a file that already passed examination say nothing against the file.
Finding setupFailure(sqlite3* db, int rc) {
    const int p = primary(rc);
    if (p == SQLITE_NOTADB || p == SQLITE_CORRUPT) return readFailure(db, rc);
    return {Verdict::Unavailable, "cannot be written (" + oneLine(sqlite3_errmsg(db)) + ")"};
}

// Reads one integer from a pragma, or reports why the file could not give it.
std::optional<Finding> pragmaInt(sqlite3* db, const char* sql, std::int64_t& out) {
    StmtHandle stmt = prepare(db, sql);
    if (!stmt) return readFailure(db, sqlite3_errcode(db));
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return readFailure(db, rc);
    out = sqlite3_column_int64(stmt.get(), 0);
    return std::nullopt;
}

bool kvHasOurShape(sqlite3* db) {
    struct Column {
        const char* name;
        const char* type;
        int notNull;
        int pk;
    };
    static constexpr std::array<Column, 2> expected{{{"k", "TEXT", 1, 1}, {"v", "", 1, 0}}};

    StmtHandle cols = prepare(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('kv') ORDER BY cid");
    if (!cols) return false;
    std::size_t n = 0;
    while (sqlite3_step(cols.get()) == SQLITE_ROW) {
        if (n == expected.size()) return false;
        const Column& want = expected[n++];
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 1));
        if (!name || sqlite3_stricmp(name, want.name) != 0) return false;
        if (sqlite3_stricmp(type ? type : "", want.type) != 0) return false;
        if (sqlite3_column_int(cols.get(), 2) != want.notNull) return false;
        if (sqlite3_column_int(cols.get(), 3) != want.pk) return false;
    }
    if (n != expected.size()) return false;

    StmtHandle kind = prepare(db, "SELECT type, wr FROM pragma_table_list WHERE schema='main' AND name='kv'");
    if (!kind || sqlite3_step(kind.get()) != SQLITE_ROW) return false;
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
    return type && std::string_view(type) == "table" && sqlite3_column_int(kind.get(), 1) == 1;
}

// Decides what an open connection holds, reading only: nothing here may change the file.
Finding examine(sqlite3* db) {
    std::int64_t appId = 0;
    // The first read of the header is where a file of junk shows itself (SQLITE_NOTADB).
    if (auto bad = pragmaInt(db, "PRAGMA application_id", appId)) return *bad;

    {
        StmtHandle check = prepare(db, "PRAGMA quick_check");
        if (!check) return readFailure(db, sqlite3_errcode(db));
        const int rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return readFailure(db, rc);
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (!first || std::string_view(first) != "ok")
            return {Verdict::Broken, "failed its integrity check (" + oneLine(first ? first : "?") + ")"};
    }

    std::int64_t objects = 0;
    if (auto bad = pragmaInt(db, "SELECT count(*) FROM sqlite_schema", objects)) return *bad;

    if (appId != applicationId) {
        if (appId == 0 && objects == 0) return {Verdict::Fresh, "is empty"};
        char id[16];
        std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(appId));
        return {Verdict::Broken, appId == 0 ? std::string("is another program's database")
                                            : std::string("is not a Vigil save (application id ") + id + ")"};
    }

    std::int64_t version = 0;
    if (auto bad = pragmaInt(db, "PRAGMA user_version", version)) return *bad;
    // A later game may have changed the layout; leave its save alone rather than misread it.
    if (version > formatVersion)
        return {Verdict::Unavailable,
                "was written by a newer version of Vigil (format " + std::to_string(version) + ")"};
    if (!kvHasOurShape(db)) return {Verdict::Broken, "has an unexpected layout"};
    return {Verdict::Sound, "is sound"};
}

int execAll(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

// SQLite's companions of a database file: they belong to it and must travel with it, or a new
// file at the old name would pick up their stale pages.
constexpr std::array<std::string_view, 3> sideSuffixes{"-wal", "-shm", "-journal"};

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
        for (auto side : sideSuffixes) taken = taken || pathExists(withSuffix(withSuffix(path, side), suffix));
        if (!taken) break;
    }

    std::error_code ec;
    const fs::path target = withSuffix(path, suffix);
    fs::rename(path, target, ec);
    if (ec) {
        error = "could not move it aside (" + ec.message() + ")";
        return {};
    }
    for (auto side : sideSuffixes) {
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

} // namespace

struct SqliteStore::Impl {
    fs::path path;
    Log& log;
    DbHandle db;
    StmtHandle upsert;
    std::map<std::string, Value, std::less<>> cache;
    // Keys whose last write did not reach the disk; retried after the next write that does.
    std::set<std::string, std::less<>> unsaved;
    std::string lastError;

    Impl(fs::path p, Log& l, DbHandle d) : path(std::move(p)), log(l), db(std::move(d)) {}

    ~Impl() {
        retryUnsaved();
        if (!unsaved.empty())
            log.error("save file " + path.string() + ": " + std::to_string(unsaved.size()) +
                      " change(s) could not be written and are lost");
        upsert.reset();
    }

    bool writeRow(std::string_view key, const Value& value) {
        sqlite3_stmt* s = upsert.get();
        bindText(s, 1, key);
        if (const auto* i = std::get_if<std::int32_t>(&value))
            sqlite3_bind_int(s, 2, *i);
        else
            bindText(s, 2, std::get<std::string>(value));
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        if (!ok) lastError = oneLine(sqlite3_errmsg(db.get()));
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        return ok;
    }

    void retryUnsaved() {
        for (auto it = unsaved.begin(); it != unsaved.end();) {
            auto found = cache.find(*it);
            if (found != cache.end() && !writeRow(found->first, found->second)) return;
            it = unsaved.erase(it);
        }
    }

    void set(std::string_view key, Value value) {
        auto [it, inserted] = cache.insert_or_assign(std::string(key), std::move(value));
        if (!writeRow(it->first, it->second)) {
            unsaved.insert(it->first);
            log.error("save file " + path.string() + ": could not write \"" + oneLine(it->first, 80) +
                      "\": " + lastError);
            return;
        }
        unsaved.erase(it->first);
        if (!unsaved.empty()) retryUnsaved();
    }
};

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SqliteStore::~SqliteStore() = default;

void SqliteStore::setInt(std::string_view key, std::int32_t value) { impl_->set(key, value); }

std::int32_t SqliteStore::getInt(std::string_view key) {
    auto it = impl_->cache.find(key);
    if (it == impl_->cache.end()) return 0;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : 0;
}

void SqliteStore::setString(std::string_view key, std::string_view value) { impl_->set(key, std::string(value)); }

std::string SqliteStore::getString(std::string_view key) {
    auto it = impl_->cache.find(key);
    if (it == impl_->cache.end()) return {};
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string{};
}

bool SqliteStore::hasKey(std::string_view key) { return impl_->cache.find(key) != impl_->cache.end(); }

std::vector<Store::Entry> SqliteStore::entries() {
    std::vector<Entry> out;
    out.reserve(impl_->cache.size());
    for (const auto& [k, v] : impl_->cache) out.push_back({k, v});
    return out;
}

const fs::path& SqliteStore::path() const { return impl_->path; }

namespace {

using Cache = std::map<std::string, Store::Value, std::less<>>;

int loadRows(sqlite3* db, Cache& into) {
    StmtHandle rows = prepare(db, "SELECT k, v FROM kv");
    if (!rows) return sqlite3_errcode(db);
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW)
        into.emplace(columnBytes(rows.get(), 0), columnValue(rows.get(), 1));
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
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
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);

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

    auto impl = std::make_unique<SqliteStore::Impl>(path, log, DbHandle{});
    if (int rc = loadRows(db.get(), impl->cache); rc != SQLITE_OK) return {nullptr, setupFailure(db.get(), rc), {}};
    impl->upsert = prepare(db.get(), upsertSql, SQLITE_PREPARE_PERSISTENT);
    if (!impl->upsert) return {nullptr, setupFailure(db.get(), sqlite3_errcode(db.get())), {}};
    // From here on the file is ours: let the last close fold the WAL back in.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    impl->db = std::move(db);
    return {std::move(impl), std::move(found), {}};
}

constexpr const char* memoryOnly = "progress will not be kept after this session";

} // namespace

std::unique_ptr<Store> openSaveStore(const fs::path& path, Log& log) {
    const std::string name = "save file " + path.string();
    if (path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            log.error(name + " cannot be created: no folder " + path.parent_path().string() + " (" + ec.message() +
                      "); " + memoryOnly);
            return std::make_unique<MemoryStore>();
        }
    }

    Opened first = openFile(path, log);
    if (first.impl) return std::unique_ptr<Store>(new SqliteStore(std::move(first.impl)));
    if (first.finding.verdict != Verdict::Broken) {
        log.error(name + " " + first.finding.what + "; " + memoryOnly);
        if (first.fallback) return std::move(first.fallback);
        return std::make_unique<MemoryStore>();
    }

    std::string moveError;
    const fs::path movedTo = moveAside(path, moveError);
    if (movedTo.empty()) {
        log.error(name + " " + first.finding.what + "; " + moveError + "; " + memoryOnly);
        return std::make_unique<MemoryStore>();
    }
    const std::string movedNote = "; moved it to " + movedTo.string();
    Opened fresh = openFile(path, log);
    if (!fresh.impl) {
        log.error(name + " " + first.finding.what + movedNote + ", but the new save " + fresh.finding.what + "; " +
                  memoryOnly);
        return std::make_unique<MemoryStore>();
    }
    log.error(name + " " + first.finding.what + movedNote + " and started a new save");
    return std::unique_ptr<Store>(new SqliteStore(std::move(fresh.impl)));
}

namespace {

std::string readOnlyUri(const fs::path& path, bool immutable) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = path;
    // The empty authority keeps a path that starts with "//" from being read as a host name.
    std::string uri = "file://";
    for (unsigned char c : abs.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    uri += immutable ? "?mode=ro&immutable=1" : "?mode=ro";
    return uri;
}

// One line about the file at `path`; true when it is a sound save.
bool describeSave(const fs::path& path, bool immutable, std::ostream& out) {
    const std::string name = "save file " + path.string();
    sqlite3* raw = nullptr;
    const int openRc =
        sqlite3_open_v2(readOnlyUri(path, immutable).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    DbHandle db(raw);
    if (openRc != SQLITE_OK) {
        out << name << " cannot be opened (" << oneLine(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(openRc)) << ")\n";
        return false;
    }
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    const Finding found = examine(db.get());
    if (found.verdict != Verdict::Sound) {
        out << name << " " << (found.verdict == Verdict::Fresh ? "is an empty database" : found.what) << "\n";
        return false;
    }
    std::int64_t keys = 0;
    if (auto bad = pragmaInt(db.get(), "SELECT count(*) FROM kv", keys)) {
        out << name << " " << bad->what << "\n";
        return false;
    }
    out << name << " is sound (" << keys << (keys == 1 ? " entry" : " entries") << ")\n";
    return true;
}

} // namespace

int checkSaveFile(const fs::path& path, std::ostream& out) {
    if (!pathExists(path)) {
        out << "save file " << path.string() << " does not exist\n";
        return 1;
    }
    // Even a read-only connection leaves -wal and -shm files behind on a WAL database. With no
    // -wal present nobody has the save open and the main file holds everything, so it can be
    // read as immutable, touching nothing. Should the game have opened it meanwhile (a -wal
    // appeared), that reading may be stale: read again the ordinary way.
    const fs::path wal = withSuffix(path, "-wal");
    if (!pathExists(wal)) {
        std::ostringstream line;
        const bool sound = describeSave(path, true, line);
        if (!pathExists(wal)) {
            out << line.str();
            return sound ? 0 : 1;
        }
    }
    return describeSave(path, false, out) ? 0 : 1;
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
