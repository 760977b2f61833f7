// The save's worker, off the game thread. With a redo log beside the save (the usual case) it
// applies the log's new records to the file in one transaction within a quarter second of a
// write (at once when an eighth of the ring waits, RedoLog::wantsWorker), syncing the log before
// and the file as it commits, so the game may write over what it applied; and starts the log over
// once all of it is in the file. A round writes each key once, with its latest value, however
// often it changed. Without one (the log could not be made) the game's connection commits every
// write to SQLite's write-ahead log with no sync, and this worker's checkpoint syncs it. Either
// way a power cut can cost at most the last quarter second, never the file.

#include "platform/store/sqlite/sqliteSupport.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace vigil::sqlite {

void (*logFaultPoint)(int) = nullptr;

struct Checkpointer::State {
    std::filesystem::path path;
    RedoLog* log = nullptr;
    const SaveFormat* format = nullptr;
    Rows rows; // the file's rows as the worker last applied them (log mode)
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<std::uint64_t> commits{0};
    std::atomic<bool> failing{false};
    // The last round that had work: what it did and when (the overlay reads it from the game).
    std::atomic<int> lastWork{0};
    std::atomic<std::int64_t> lastWorkAt{0};
    // Set by the first poke since the last round: the game thread then pokes for free.
    std::atomic<bool> pokeSent{false};
    // Stage advances recorded by the game, and the last one a round has seen to.
    std::atomic<std::uint64_t> backupsAsked{0};
    std::uint64_t backupsSeen = 0;
    std::string backupError; // guarded by mutex
    bool stopping = false;   // guarded by mutex
    bool poked = false;      // guarded by mutex
    // A write the log could not take, handed over by the waiting game thread (guarded by mutex).
    const RedoLog::Entries* handed = nullptr;
    bool handedDone = false, handedOk = false;
    std::condition_variable handedBack;
    std::thread thread;

    void run();
    void noteWork(Work w) {
        lastWorkAt.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
        lastWork.store(static_cast<int>(w), std::memory_order_relaxed);
    }
};

namespace {

DbHandle openConnection(const std::filesystem::path& path, bool logMode) {
    sqlite3* raw = nullptr;
    // Never creates: the game's connection made the file, and a file gone meanwhile stays gone.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, saveVfs);
    DbHandle db(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // Applying the log: each commit synced, so the log may start over after it.
    sqlite3_exec(db.get(), logMode ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    return db;
}

constexpr const char* kUpsertSql = "INSERT INTO kv(k, v) VALUES(?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v";

bool upsertRow(sqlite3_stmt* s, std::string_view key, const Store::Value& value) {
    sqlite3_bind_text64(s, 1, key.empty() ? "" : key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (const auto* i = std::get_if<std::int32_t>(&value)) {
        sqlite3_bind_int(s, 2, *i);
    } else {
        const auto& text = std::get<std::string>(value);
        sqlite3_bind_text64(s, 2, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
    }
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
}

void step(LogStep s) {
    if (logFaultPoint) logFaultPoint(static_cast<int>(s));
}

} // namespace

bool applyLog(RedoLog& log, sqlite3* db, Rows& state, std::string& error) {
    const std::uint64_t end = log.publishedEnd(), from = log.applied();
    if (end == from) {
        // Nothing new; a log that holds only applied records starts over.
        if (end == RedoLog::kRecordsAt) return true;
        if (!log.finish(end, log.fp(), logFaultPoint)) error = "its log cannot be synced";
        log.prepareAhead();
        return error.empty();
    }
    step(LogStep::SyncRecords);
    Rows after = state;
    log.fold(end, after);
    const std::uint64_t fpAfter = fingerprint(after);
    step(LogStep::WritePending);
    if (!log.writePending(end, fpAfter)) {
        error = "its log cannot be synced";
        return false;
    }

    StmtHandle upsert = prepare(db, kUpsertSql);
    bool ok = upsert && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& [key, value] : after) {
        if (!ok) break;
        if (const auto was = state.find(key); was != state.end() && was->second == value) continue;
        step(LogStep::ApplyRow);
        ok = upsertRow(upsert.get(), key, value);
    }
    if (ok) step(LogStep::Commit);
    if (ok) ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        error = oneLine(sqlite3_errmsg(db));
        // The header says what is pending; the file still holds the state before it, which the
        // header's fingerprint names, so the next try (or the next opening) starts from there.
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    state = std::move(after);
    step(LogStep::WriteApplied);
    if (!log.finish(end, fpAfter, logFaultPoint)) {
        error = "its log cannot be synced";
        return false;
    }
    // The game writes on while the next round runs: make ready twice what this one took.
    log.prepareAhead(2 * (end - from));
    step(LogStep::Done);
    return true;
}

namespace {

// After the log (all of it applied): rows the log had no room for, as one transaction. The header
// names the state before and after it, as for the log's own records, so a kill at any point
// leaves a file the next opening recognises.
bool applyHanded(RedoLog& log, sqlite3* db, Rows& state, const RedoLog::Entries& rows) {
    const std::uint64_t end = log.publishedEnd();
    if (end != log.applied()) return false;
    Rows after = state;
    for (const auto& [key, value] : rows) after.insert_or_assign(std::string(key), *value);
    const std::uint64_t fpAfter = fingerprint(after);
    if (!log.writePending(end, fpAfter)) return false;
    StmtHandle upsert = prepare(db, kUpsertSql);
    bool ok = upsert && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& [key, value] : rows) {
        if (!ok) break;
        ok = upsertRow(upsert.get(), key, *value);
    }
    if (ok) ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    state = std::move(after);
    const bool finished = log.finish(end, fpAfter, nullptr);
    log.prepareAhead();
    return finished;
}

} // namespace

void Checkpointer::State::run() {
    DbHandle db;
    std::uint64_t done = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait_for(lock, kPeriod, [&] { return stopping || poked; });
        poked = false;
        pokeSent.store(false, std::memory_order_relaxed);
        const bool last = stopping;
        // Read before the round takes what the log holds: an advance asked for is in it.
        const std::uint64_t asked = backupsAsked.load(std::memory_order_acquire);
        lock.unlock();
        bool roundOk = false;
        if (log) {
            if (!db) db = openConnection(path, true);
            std::string error;
            const bool work = log->publishedEnd() != log->applied();
            const bool ok = db && applyLog(*log, db.get(), rows, error);
            roundOk = ok;
            failing.store(!ok, std::memory_order_relaxed);
            if (work || !ok) noteWork(ok ? Work::Applied : Work::Failed);
            std::lock_guard hand(mutex);
            if (handed) {
                // The game thread waits, so nothing comes after what this round took but the
                // records it appended while the round ran: those first, then what it handed over.
                std::string more;
                handedOk = ok && applyLog(*log, db.get(), rows, more) && applyHanded(*log, db.get(), rows, *handed);
                handed = nullptr;
                handedDone = true;
                handedBack.notify_one();
            }
        } else if (const std::uint64_t seen = commits.load(std::memory_order_relaxed); seen != done) {
            if (!db) db = openConnection(path, false);
            // A checkpoint that meets a busy reader or a full disk is simply tried again next time.
            step(LogStep::SyncRecords);
            if (db && sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
                          SQLITE_OK) {
                done = seen;
                noteWork(Work::Checkpointed);
                roundOk = true;
                step(LogStep::Done);
            }
        }
        if (roundOk && asked != backupsSeen && db) {
            // The file holds whole records only between rounds: a sound save to keep.
            backupsSeen = asked;
            std::string trouble;
            if (backupDue(path) && !keepBackup(db.get(), path, format, trouble)) {
                std::lock_guard hold(mutex);
                backupError = trouble;
            }
        }
        lock.lock();
        if (last) break;
    }
}

Checkpointer::Checkpointer(std::filesystem::path path, RedoLog* log, Rows rows, const SaveFormat* format)
    : state_(std::make_unique<State>()) {
    state_->path = std::move(path);
    state_->log = log;
    state_->format = format;
    state_->rows = std::move(rows);
    state_->thread = std::thread([s = state_.get()] { s->run(); });
}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    state_->thread.join();
}

void Checkpointer::committed() {
    // Only counts: the worker wakes on its own period, so a burst of writes costs one checkpoint.
    state_->commits.fetch_add(1, std::memory_order_relaxed);
}

void Checkpointer::poke() {
    if (state_->pokeSent.load(std::memory_order_relaxed) || state_->pokeSent.exchange(true, std::memory_order_relaxed))
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->poked = true;
    }
    state_->wake.notify_one();
}

bool Checkpointer::applyNow(const RedoLog::Entries& rows) {
    std::unique_lock lock(state_->mutex);
    if (!state_->log) return false;
    state_->handed = &rows;
    state_->handedDone = false;
    state_->poked = true;
    state_->wake.notify_one();
    state_->handedBack.wait(lock, [&] { return state_->handedDone; });
    return state_->handedOk;
}

bool Checkpointer::failing() const { return state_->failing.load(std::memory_order_relaxed); }

Checkpointer::LastWork Checkpointer::lastWork() const {
    LastWork w;
    w.work = static_cast<Work>(state_->lastWork.load(std::memory_order_relaxed));
    w.at = std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(state_->lastWorkAt.load(std::memory_order_relaxed)));
    return w;
}

void Checkpointer::askBackup() { state_->backupsAsked.fetch_add(1, std::memory_order_release); }

std::string Checkpointer::backupTrouble() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->backupError, {});
}

} // namespace vigil::sqlite
