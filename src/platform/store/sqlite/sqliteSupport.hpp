#pragma once

// What the parts of the SQLite save share: the store itself (sqliteStore.cpp), the syncs on a
// worker (checkpointer.cpp), the examination of a file and `vigil save check` (saveCheck.cpp),
// and opening a save for play with its recovery from a bad one (saveFile.cpp). Only those
// include this.

#include "platform/core/fileText.hpp"
#include "platform/store/sqlite/redoLog.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vigil {

class Log;

namespace sqlite {

// "VGIL": lets us tell our saves from any other SQLite file a user might point us at.
constexpr std::int32_t kApplicationId = 0x5647494C;
constexpr int kFormatVersion = 1;
// A reader such as `vigil save check` holds its lock for moments; the game thread never waits
// long for one, a write that meets a lock is simply tried again with the next.
constexpr int kBusyTimeoutMs = 3000;
constexpr int kGameThreadBusyMs = 20;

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

/// From the first call on, SQLite opens no file that is not a plain file (or a folder), even one
/// put in a place between the look below and the open (plainOpens.cpp).
void openOnlyPlainFiles();

/// SQLite opens a save and its side files by name, and a pipe in any of those places would hold
/// the open for ever: each must be a plain file or nothing (the program's one check, see
/// fileText.hpp). Empty when they are; else why, to follow the save's name.
inline std::string sideFilesNotPlain(const std::filesystem::path& save) {
    openOnlyPlainFiles();
    for (std::string_view side : {"", "-wal", "-shm", "-journal"}) {
        std::string why;
        if (!plainFileOrNothing(withSuffix(save, side), why))
            return side.empty() ? why : "has a " + std::string(side) + " that " + why;
    }
    return {};
}

/// Log lines and the check's report are one line each, whatever SQLite or a key holds:
/// quick_check answers with several lines, and keys may contain any byte.
std::string oneLine(std::string_view text, std::size_t limit = 240);

using Cache = Rows;

enum class Verdict {
    Sound,       // one of our saves
    Fresh,       // an empty database, ready to become one
    Broken,      // unusable as it is: to be moved aside
    Unavailable, // fine or unknown, but not writable now (full or read-only disk, locked...): try later
    Refused,     // not ours to touch at all (a newer game's save, a folder in its place)
};

struct Finding {
    Verdict verdict;
    std::string what; // completes "save file <path> ..."
    /// What a sound save holds that the game reads past, each said once: a key holding a value
    /// of the wrong kind, which reads as its default.
    std::vector<std::string> notes = {};
    /// Set when the redo log beside a sound file was left out (damaged, not a file, or not this
    /// file's): completes "save file <path> ..." too.
    std::string logLeftOut = {};
};

/// Every row of the kv table into `into`. With a format, a key it does not know makes the file
/// Broken, and a value of the wrong kind is kept and noted: it reads as its kind's default
/// (a text read as a number is 0). Sound when all went well, else what the failure says about
/// the file.
Finding loadRows(sqlite3* db, Cache& into, const SaveFormat* format);
/// The rows of a file with its log's records over them: what the save holds. A log that is
/// damaged, not this file's, or brings a key the format does not know is left out whole (the
/// finding says so in `logLeftOut`, and `rows` are the file's alone); the file is judged as it is.
Finding withLog(const LogReading& log, Cache& rows, const SaveFormat* format);

/// A result code without its extended part (SQLITE_IOERR_SHORT_READ is an SQLITE_IOERR).
inline int primary(int rc) { return rc & 0xff; }

/// What a failed read says about the file: only a file SQLite cannot read as a database is
/// Broken; a full disk, an I/O error or a lock says nothing against it.
Finding readFailure(sqlite3* db, int rc);
/// Reads one integer from a pragma, or reports why the file could not give it.
std::optional<Finding> pragmaInt(sqlite3* db, const char* sql, std::int64_t& out);
/// Decides what an open connection holds, reading only: nothing here may change the file.
Finding examine(sqlite3* db);
/// Reads the file at `path` through a read-only connection that changes nothing on disk (no
/// checkpoint, and no side files made where none were): its rows, or why not.
Finding readOnly(const std::filesystem::path& path, const SaveFormat* format, Cache& rows);

/// An examined connection ready for the store (WAL, the table made), with the rows it holds; or,
/// with a null `db`, what stands in the way.
struct Writable {
    DbHandle db;
    Finding finding{Verdict::Sound, {}};
    Cache rows;
    // The log the writes go to, with everything it held applied; null when none could be made
    // (each write then commits to the file from the game thread).
    std::unique_ptr<RedoLog> redo;
    // Where a log left out (`finding.logLeftOut`) was moved.
    std::filesystem::path logMovedTo;
};
Writable openForWriting(const std::filesystem::path& path, Log& log, const SaveFormat* format);

/// Applies what `log` holds past its applied point to the file through `db` in one transaction,
/// and starts the log over when it can; `state` holds the file's rows and is kept up to date.
/// False, with `error`, when the file would not take it: the log keeps it all for the next try.
bool applyLog(RedoLog& log, sqlite3* db, Rows& state, std::string& error);

/// Whether a backup of the save at `save` is due: none made up to now (those dated later were
/// named by a clock set back since), or the newest an hour old.
bool backupDue(const std::filesystem::path& save);
/// Keeps a backup of the file behind `db` (the save at `save`, at a point where it holds whole
/// records only) beside it, made whole, checked and synced before it takes its name, and keeps
/// only the three newest. False with `error` when it could not.
bool keepBackup(sqlite3* db, const std::filesystem::path& save, const SaveFormat* format, std::string& error);

/// Runs the syncs that make the last writes safe against a power cut on a thread of its own,
/// through a second connection: with a log, its records applied to the file at most every
/// quarter second; without, a checkpoint at most every quarter second after a commit.
class Checkpointer {
public:
    /// `rows`: what the file holds (with a log only). `format`: what a backup must hold.
    explicit Checkpointer(std::filesystem::path path, RedoLog* log = nullptr, Rows rows = {},
                          const SaveFormat* format = nullptr);
    ~Checkpointer(); // one last round, then the thread ends
    Checkpointer(const Checkpointer&) = delete;
    Checkpointer& operator=(const Checkpointer&) = delete;

    /// A commit reached the write-ahead log: checkpoint it soon. Never blocks.
    void committed();
    /// Asks for a round now (the log is filling up).
    void poke();
    /// Writes `rows`, which the log has no room for, after all the log holds: the worker applies
    /// it all and the call waits for it. False when the file would not take it.
    bool applyNow(const RedoLog::Entries& rows);
    /// True while the last round could not apply the log to the file.
    bool failing() const;
    /// What the last round that had work did, and when; nothing before the first.
    enum class Work { None, Applied, Failed, Checkpointed };
    struct LastWork {
        Work work = Work::None;
        std::chrono::steady_clock::time_point at{};
    };
    LastWork lastWork() const;
    /// A stage advance reached the log (or the file): the round that applies it keeps a backup
    /// when one is due. Never blocks.
    void askBackup();
    /// Why the last backup could not be kept, once: empty when all went well or it was told.
    std::string backupTrouble();

    /// A write waits at most this long for its round, and the round's syncs take the rest of the
    /// quarter second the save promises to lose at most.
    static constexpr std::chrono::milliseconds kPeriod{200};

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The fault points of the kill test, or null.
extern void (*faultPoint)(bool inTransaction);
extern void (*logFaultPoint)(int);
/// The SQLite VFS every connection to a save goes through: null for SQLite's own (the power-cut
/// tests name theirs).
extern const char* saveVfs;

} // namespace sqlite

/// The store's state behind its interface: what `openSaveStore` fills in and hands over.
struct SqliteStore::Impl {
    std::filesystem::path path;
    Log& log;
    const SaveFormat* format;
    // Null while the file cannot be written: the store plays on from `cache` and tries to attach
    // again from time to time, unless the file is not ours to write at all.
    sqlite::DbHandle db;
    bool mayAttach = true;
    std::chrono::steady_clock::time_point nextAttach{};
    sqlite::StmtHandle upsert, begin, commit, rollback;
    std::unique_ptr<sqlite::RedoLog> redo;
    std::unique_ptr<sqlite::Checkpointer> checkpointer;
    sqlite::Cache cache;
    // Keys whose last value has not reached the disk; written with the next write that does.
    std::set<std::string, std::less<>> unsaved;
    // Keys written in the group now open, and how deep the groups are.
    std::set<std::string, std::less<>> grouped;
    int depth = 0;
    bool failing = false;
    bool applyFailing = false; // what the worker said last, as told in the log
    bool stageGrew = false;    // a write made the stage key grow: a backup once it is recorded
    std::optional<Backup> offered;
    std::string lastError;
    std::chrono::steady_clock::time_point nextRetry{};

    Impl(std::filesystem::path p, Log& l, const SaveFormat* f) : path(std::move(p)), log(l), format(f) {}
    ~Impl();

    /// Takes over an open, examined connection (and its log, when it has one): prepares the
    /// statements and starts the syncs. False (with `lastError`) when the connection cannot write.
    /// `fileRows` is what the file holds now.
    bool attach(sqlite::DbHandle connection, std::unique_ptr<sqlite::RedoLog> log, sqlite::Rows fileRows);
    void set(std::string_view key, Value value);
    void endGroup();
    void retry();
    bool keeping() const { return db && unsaved.empty() && !failing; }
    /// Tells the log once when the worker starts or stops failing to apply the log, or could not
    /// keep a backup.
    void noteWorker();
    /// A write reached the log or the file.
    void recorded();

private:
    /// Writes `keys` (and whatever is unsaved) from the cache, as one transaction.
    void flush(const std::set<std::string, std::less<>>& keys);
    /// Appends what is unsaved to the log as one record.
    void append();
    /// After a write reached the disk or not: one error line when writing starts failing, one
    /// info line when it catches up. Returns `ok`.
    bool settle(bool ok, const std::string& why);
    bool writeRow(std::string_view key, const Value& value, bool inTransaction);
    bool exec(sqlite3_stmt* stmt);
    void tryAttach();
};

} // namespace vigil
