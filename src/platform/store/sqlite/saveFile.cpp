// Opening the save for play: making it when there is none, following a link to where the user
// keeps it, moving aside a file that is not a usable save, and playing on from a sound one that
// cannot be written now. Never fatal.

#include "platform/core/log.hpp"
#include "platform/core/userPaths.hpp"
#include "platform/store/memoryStore.hpp"
#include "platform/store/sqlite/sqliteSupport.hpp"

#include <array>
#include <cstdlib>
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
// The redo log is ours, and as much the save's as they are.
constexpr std::array<std::string_view, 4> kSideSuffixes{"-wal", "-shm", "-journal", "-log"};

// Moves the file and its side files to one fresh `.broken-<stamp>[-n]` suffix; returns where the
// file went, or an empty path with `error` set. A side file that will not move fails it all, for
// the same reason as above.
fs::path moveAside(const fs::path& path, std::string& error) {
    std::error_code ec;
    fs::path stuck;
    const fs::path target = moveAsideAsBroken(path, ec, kSideSuffixes, &stuck);
    if (target.empty()) {
        error = "could not move it aside (" + ec.message() + ")";
        return {};
    }
    if (ec) {
        error =
            "moved it to " + target.string() + " but not its " + stuck.filename().string() + " (" + ec.message() + ")";
        return {};
    }
    return target;
}

// Where a save named by a symbolic link really lives: the link is the user's choice of place, so
// it is followed (and its target made), never replaced or moved. Empty with `error` on a loop.
fs::path followLinks(const fs::path& path, std::string& error) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
        fs::path target = fs::read_symlink(at, ec);
        if (ec) {
            error = "is a link that cannot be read (" + ec.message() + ")";
            return {};
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    error = "is a loop of symbolic links";
    return {};
}

sqlite::Writable refused(Finding why) {
    sqlite::Writable w;
    w.finding = std::move(why);
    return w;
}

constexpr const char* kNotKept = "progress will not be kept after this session";
constexpr const char* kNotKeptYet = "playing on from it; progress is not being saved until it can be written";

} // namespace

Writable sqlite::openForWriting(const fs::path& path, Log& log, const SaveFormat* format) {
    const bool existed = pathExists(path);
    sqlite3* raw = nullptr;
    const int openRc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, saveVfs);
    DbHandle db(raw);
    if (openRc != SQLITE_OK) {
        const std::string msg = oneLine(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(openRc));
        return refused({Verdict::Unavailable, (existed ? "cannot be opened (" : "cannot be created (") + msg + ")"});
    }
    // Until the file is known good, closing must not checkpoint a WAL into it: a broken save is
    // kept exactly as it was found.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    Finding found = examine(db.get());
    if (found.verdict != Verdict::Sound && found.verdict != Verdict::Fresh) return refused(std::move(found));

    // SQLite falls back to read-only when it may not write the file.
    if (sqlite3_db_readonly(db.get(), "main") == 1) return refused({Verdict::Unavailable, "is read-only"});

    Cache rows;
    std::vector<std::string> notes;
    if (found.verdict == Verdict::Sound) {
        Finding loaded = loadRows(db.get(), rows, format);
        if (loaded.verdict != Verdict::Sound) return refused(std::move(loaded));
        notes = std::move(loaded.notes);
    }
    // The redo log beside it holds the last writes: the save is the file with them.
    const fs::path logPath = logPathOf(path);
    {
        std::error_code ec;
        fs::remove(withSuffix(logPath, ".new"), ec); // a log being made when the game was killed
    }
    bool logThere = false;
    const LogReading reading = readLogFile(logPath, fingerprint(rows), logThere);
    Cache save = rows;
    Finding merged = withLog(reading, save, format);
    if (merged.verdict != Verdict::Sound) return refused(std::move(merged));
    notes.insert(notes.end(), merged.notes.begin(), merged.notes.end());
    fs::path logMovedTo;
    if (!merged.logLeftOut.empty()) {
        // A bad log costs only what it held, the last changes: the file is played as it is, and
        // the log is kept aside for whoever wants to look.
        std::error_code ec;
        logMovedTo = moveAsideAsBroken(logPath, ec);
        if (logMovedTo.empty())
            return refused(
                {Verdict::Unavailable, merged.logLeftOut + ", which cannot be moved aside (" + ec.message() + ")"});
        logThere = false;
    }

    {
        StmtHandle mode = prepare(db.get(), "PRAGMA journal_mode=WAL");
        const int rc = mode ? sqlite3_step(mode.get()) : sqlite3_errcode(db.get());
        if (rc != SQLITE_ROW) return refused(setupFailure(db.get(), rc));
        const auto* got = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
        if (!got || sqlite3_stricmp(got, "wal") != 0)
            log.warning("save file " + path.string() + " stays in journal mode " + (got ? got : "?") +
                        " (WAL refused)");
    }
    // No sync and no checkpoint on the game thread: the checkpointer does both.
    if (int rc = execAll(db.get(), "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0"); rc != SQLITE_OK)
        return refused(setupFailure(db.get(), rc));
    if (found.verdict == Verdict::Fresh) {
        if (int rc = execAll(db.get(), createSchemaSql().c_str()); rc != SQLITE_OK) {
            Finding failed = setupFailure(db.get(), rc);
            if (!sqlite3_get_autocommit(db.get())) execAll(db.get(), "ROLLBACK");
            return refused(std::move(failed));
        }
    }

    // What the log holds goes into the file (synced) before anything else, and the log starts a
    // new generation: whatever lies past its valid records is never read as records.
    std::unique_ptr<RedoLog> redo;
    std::string logError;
    // One cut short with nothing waiting in it is simply made again: opening it would map less
    // than its header says is there (none at all before its records), and no progress would be
    // kept in any session until it was removed by hand.
    const bool usable =
        logThere && reading.header.size != 0 && !(reading.wrongSize && reading.state == LogReading::State::Clean);
    if (usable) {
        redo = RedoLog::open(logPath, reading, logError);
        if (!redo) return refused({Verdict::Unavailable, logError});
        if (int rc = execAll(db.get(), "PRAGMA synchronous=FULL"); rc != SQLITE_OK)
            return refused(setupFailure(db.get(), rc));
        std::string applyError;
        if (reading.state == LogReading::State::Pending ? !applyLog(*redo, db.get(), rows, applyError)
                                                        : !redo->restart(fingerprint(rows)))
            return refused({Verdict::Unavailable, "cannot take its log's changes (" +
                                                      (applyError.empty() ? "its log cannot be synced" : applyError) +
                                                      ")"});
        if (reading.wrongSize) redo.reset(); // all of it is in the file now: made again below
    }
    if (!redo) {
        redo = RedoLog::create(logPath, fingerprint(rows), logError);
        if (!redo) {
            // Each write then commits to the file from the game thread, as safe, and slower.
            std::error_code ec;
            if (fs::remove(logPath, ec) || !pathExists(logPath))
                log.warning("save file " + path.string() + ": " + logError + "; writing to the file itself");
            else
                return refused({Verdict::Unavailable, logError + ", and the one there cannot be removed"});
        }
    }
    execAll(db.get(), redo ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    if (redo) redo->prepareAhead();
    Writable ready;
    ready.db = std::move(db);
    ready.finding = std::move(found);
    ready.finding.notes = std::move(notes);
    ready.finding.logLeftOut = std::move(merged.logLeftOut);
    ready.logMovedTo = std::move(logMovedTo);
    ready.rows = std::move(rows);
    ready.redo = std::move(redo);
    return ready;
}

std::unique_ptr<Store> openSaveStore(const fs::path& path, Log& log, const SaveFormat* format, SaveOpening* opening) {
    SaveOpening dummy;
    SaveOpening& told = opening ? *opening : dummy;
    told = {};
    std::string name = "save file " + path.string();
    auto inMemory = [&](const std::string& why) -> std::unique_ptr<Store> {
        log.error(name + " " + why + "; " + kNotKept);
        told.keeping = false;
        return std::make_unique<MemoryStore>(false);
    };

    std::string linkError;
    const fs::path real = followLinks(path, linkError);
    if (real.empty()) return inMemory(linkError);
    if (real != path) name += " (a link to " + real.string() + ")";
    if (real.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(real.parent_path(), ec);
        if (ec)
            return inMemory("cannot be created: no folder " + real.parent_path().string() + " (" + ec.message() + ")");
    }
    if (const std::string why = sideFilesNotPlain(real); !why.empty()) return inMemory(why);

    // What was read past, and a log left out, are said once, when the save is opened.
    const auto tell = [&](const Finding& f, const fs::path& logMovedTo) {
        for (const auto& note : f.notes) log.warning(name + " " + note);
        if (f.logLeftOut.empty()) return;
        log.error(
            name + " " + f.logLeftOut + (logMovedTo.empty() ? "" : "; moved it to " + logMovedTo.string()) +
            " and played the save as it was before it (its last changes, at most a quarter second of play, are lost)");
        told.logLeftOut = true;
    };
    auto impl = std::make_unique<SqliteStore::Impl>(real, log, format);
    Writable first = openForWriting(real, log, format);
    if (first.db) {
        tell(first.finding, first.logMovedTo);
        impl->cache = first.rows;
        if (impl->attach(std::move(first.db), std::move(first.redo), std::move(first.rows)))
            return std::unique_ptr<Store>(new SqliteStore(std::move(impl)));
        first.finding = {Verdict::Unavailable, "cannot be written (" + impl->lastError + ")"};
    }

    if (first.finding.verdict == Verdict::Refused) return inMemory(first.finding.what);

    if (first.finding.verdict == Verdict::Unavailable) {
        // A sound save that cannot be written now (a full or read-only disk, a lock) is read and
        // played; writes are tried again later, and the file is never moved for it.
        Finding read = pathExists(real) ? readOnly(real, format, impl->cache) : Finding{Verdict::Fresh, {}};
        if (read.verdict == Verdict::Sound || read.verdict == Verdict::Fresh) {
            tell(read, {});
            log.error(name + " " + first.finding.what + "; " + kNotKeptYet);
            told.keeping = false;
            return std::unique_ptr<Store>(new SqliteStore(std::move(impl)));
        }
        if (read.verdict != Verdict::Broken) return inMemory(first.finding.what + ", and " + read.what);
        // Damaged as well as unwritable: nothing to play from, and nothing to move it with.
        impl->cache.clear();
        impl->mayAttach = false;
        log.error(name + " " + read.what + " and " + first.finding.what + "; " + kNotKept);
        told.keeping = false;
        return std::unique_ptr<Store>(new SqliteStore(std::move(impl)));
    }

    std::string moveError;
    const fs::path movedTo = moveAside(real, moveError);
    if (movedTo.empty()) return inMemory(first.finding.what + "; " + moveError);
    told.movedAside = true;
    told.movedTo = movedTo;
    const std::string movedNote = "; moved it to " + movedTo.string();
    Writable fresh = openForWriting(real, log, format);
    impl = std::make_unique<SqliteStore::Impl>(real, log, format);
    // What can be had back: the newest sound backup, offered before the fresh save is played.
    if (auto backup = newestSoundBackup(real, format)) {
        impl->offered = Store::Backup{backup->secondsOld, std::move(backup->entries)};
        told.backup = backup->path;
    }
    if (!fresh.db || !impl->attach(std::move(fresh.db), std::move(fresh.redo), std::move(fresh.rows))) {
        log.error(name + " " + first.finding.what + movedNote + ", but a new save " +
                  (fresh.db ? "cannot be written" : fresh.finding.what) + "; " + kNotKeptYet);
        told.keeping = false;
        return std::unique_ptr<Store>(new SqliteStore(std::move(impl)));
    }
    log.error(name + " " + first.finding.what + movedNote + " and started a new save" +
              (told.backup.empty() ? "" : "; its newest backup is " + told.backup.string()));
    return std::unique_ptr<Store>(new SqliteStore(std::move(impl)));
}

fs::path defaultSavePath() { return userFolder(UserFolder::Data) / "save.db"; }

} // namespace vigil
