#pragma once

// What the three parts of the SQLite save share: the store itself (sqliteStore.cpp), the
// examination of a file and `vigil save check` (saveCheck.cpp), and opening a save for play with
// its recovery from a bad one (saveFile.cpp). Only those include this.

#include "platform/sqlite/sqliteStore.hpp"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

namespace vigil {

class Log;

namespace sqlite {

// "VGIL": lets us tell our saves from any other SQLite file a user might point us at.
constexpr std::int32_t kApplicationId = 0x5647494C;
constexpr int kFormatVersion = 1;
// Long enough to ride out a `vigil save check` or a backup tool reading the file at the same time.
constexpr int kBusyTimeoutMs = 3000;

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

inline StmtHandle prepare(sqlite3* db, const char* sql, unsigned flags = 0) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v3(db, sql, -1, flags, &stmt, nullptr);
    return StmtHandle(stmt);
}

inline bool pathExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(p, ec));
}

inline std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix) {
    std::filesystem::path out = p;
    out += suffix;
    return out;
}

/// Log lines and the check's report are one line each, whatever SQLite or a key holds:
/// quick_check answers with several lines, and keys may contain any byte.
std::string oneLine(std::string_view text, std::size_t limit = 240);

using Cache = std::map<std::string, Store::Value, std::less<>>;

/// Every row of the kv table into `into`: SQLITE_OK, or the code of the failure.
int loadRows(sqlite3* db, Cache& into);

/// A result code without its extended part (SQLITE_IOERR_SHORT_READ is an SQLITE_IOERR).
inline int primary(int rc) { return rc & 0xff; }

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

/// What a failed read says about the file.
Finding readFailure(sqlite3* db, int rc);
/// Reads one integer from a pragma, or reports why the file could not give it.
std::optional<Finding> pragmaInt(sqlite3* db, const char* sql, std::int64_t& out);
/// Decides what an open connection holds, reading only: nothing here may change the file.
Finding examine(sqlite3* db);

} // namespace sqlite

/// The store's state behind its interface: what `openSaveStore` fills in and hands over.
struct SqliteStore::Impl {
    std::filesystem::path path;
    Log& log;
    sqlite::DbHandle db;
    sqlite::StmtHandle upsert;
    sqlite::Cache cache;
    // Keys whose last write did not reach the disk; retried after the next write that does.
    std::set<std::string, std::less<>> unsaved;
    std::string lastError;

    Impl(std::filesystem::path p, Log& l) : path(std::move(p)), log(l) {}
    ~Impl();

    /// Prepares the one statement every write uses; false when the connection cannot.
    bool prepareWrites(sqlite3* connection);
    void set(std::string_view key, Value value);

private:
    bool writeRow(std::string_view key, const Value& value);
    void retryUnsaved();
};

} // namespace vigil
