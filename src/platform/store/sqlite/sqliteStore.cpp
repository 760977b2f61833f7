// The store itself: reads from the copy in memory, every write appended to the save's redo log (or,
// where no log could be made, committed straight to the file's write-ahead log), a group of
// writes as one record (or one transaction).

#include "platform/core/checked.hpp"
#include "platform/core/log.hpp"
#include "platform/store/sqlite/sqliteSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vigil {

using namespace sqlite;

namespace {

constexpr const char* kUpsertSql = "INSERT INTO kv(k, v) VALUES(?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v";
// How long a store that could not open its file for writing waits before it tries again.
constexpr std::chrono::seconds kAttachRetry{5};

// Texts come out as UTF-8 whatever the file's encoding, blobs byte for byte.
std::string columnBytes(sqlite3_stmt* stmt, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col); // after column_text: the UTF-8 length
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string{};
}

// Only integers and texts are ever written. Without a format to hold a file to, anything else got
// there by hand and is read as the nearest thing we have, so one odd row does not cost the save.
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

std::string quotedKey(std::string_view key) { return "\"" + oneLine(key, 60) + "\""; }

const char* kindName(int type) {
    return type == SQLITE_TEXT      ? "a text"
           : type == SQLITE_INTEGER ? "an integer"
           : type == SQLITE_FLOAT   ? "a real number"
                                    : "bytes";
}

// A key the format does not know: the file is not what we wrote. Empty when it knows it.
std::string unknownKey(const SaveFormat& format, std::string_view key) {
    return format.keys.count(key) ? std::string{} : "holds the unknown key " + quotedKey(key);
}

// A known key holding a value of the other kind: read past, as the settings are, with a note.
std::string wrongKind(const SaveFormat& format, std::string_view key, int type) {
    const auto it = format.keys.find(key);
    if (it == format.keys.end()) return {};
    const bool number = it->second == SaveFormat::Kind::Int;
    if (type == (number ? SQLITE_INTEGER : SQLITE_TEXT)) return {};
    // A real number reads as its whole part (as it always has), anything else as the default.
    const std::string readAs = !number ? "the empty text" : type == SQLITE_FLOAT ? "its whole part" : "0";
    return "holds " + quotedKey(key) + " as " + kindName(type) + ", not " + (number ? "an integer" : "a text") +
           "; it reads as " + readAs;
}

} // namespace

namespace sqlite {

void (*faultPoint)(bool) = nullptr;
const char* saveVfs = nullptr;

std::string oneLine(std::string_view text, std::size_t limit) {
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

namespace {

// The record is only ever written whole: part of it means the file lost the rest.
Finding judgeRecord(const Cache& rows, const SaveFormat& format) {
    bool hasRecord = false;
    for (const auto& marker : format.recordMarkers) hasRecord = hasRecord || rows.count(marker) > 0;
    if (hasRecord)
        for (const auto& key : format.record)
            if (!rows.count(key)) return {Verdict::Broken, "lacks the key " + quotedKey(key) + " of its record"};
    return {Verdict::Sound, "is sound"};
}

} // namespace

Finding withLog(const LogReading& log, Cache& rows, const SaveFormat* format) {
    const auto fileAlone = [&](std::string why) {
        Finding found = format ? judgeRecord(rows, *format) : Finding{Verdict::Sound, "is sound"};
        found.logLeftOut = "has a log beside it that " + why;
        return found;
    };
    if (log.state == LogReading::State::Damaged) return fileAlone(log.what);
    std::vector<std::string> notes;
    if (format) {
        for (const auto& record : log.records) {
            for (const auto& row : record.rows) {
                if (const std::string unknown = unknownKey(*format, row.key); !unknown.empty())
                    return fileAlone(unknown);
                const std::string note = wrongKind(
                    *format, row.key, std::holds_alternative<std::int32_t>(row.value) ? SQLITE_INTEGER : SQLITE_TEXT);
                if (!note.empty() && std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
            }
        }
    }
    for (const auto& record : log.records)
        for (const auto& row : record.rows) rows.insert_or_assign(row.key, row.value);
    Finding found = format ? judgeRecord(rows, *format) : Finding{Verdict::Sound, "is sound"};
    found.notes = std::move(notes);
    return found;
}

Finding loadRows(sqlite3* db, Cache& into, const SaveFormat* format) {
    StmtHandle rows = prepare(db, "SELECT k, v FROM kv");
    if (!rows) return readFailure(db, sqlite3_errcode(db));
    int rc;
    std::string problem;
    std::vector<std::string> notes;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        std::string key = columnBytes(rows.get(), 0);
        if (format && problem.empty()) problem = unknownKey(*format, key);
        if (format)
            if (std::string note = wrongKind(*format, key, sqlite3_column_type(rows.get(), 1)); !note.empty())
                notes.push_back(std::move(note));
        into.emplace(std::move(key), columnValue(rows.get(), 1));
    }
    if (rc != SQLITE_DONE) return readFailure(db, rc);
    if (!problem.empty()) return {Verdict::Broken, problem};
    Finding found = format ? judgeRecord(into, *format) : Finding{Verdict::Sound, "is sound"};
    found.notes = std::move(notes);
    return found;
}

} // namespace sqlite

void setSaveFaultPoint(void (*hook)(bool)) { faultPoint = hook; }
void setSaveVfs(const char* name) { saveVfs = name; }
void setSaveWorkerFaultPoint(void (*hook)(int step)) { logFaultPoint = hook; }

SqliteStore::Impl::~Impl() {
    if (depth > 0) {
        depth = 1;
        endGroup();
    }
    if (db && !unsaved.empty()) flush({});
    if (!unsaved.empty())
        log.error("save file " + path.string() + ": " + std::to_string(unsaved.size()) +
                  " change(s) could not be written and are lost");
    // The worker's last round applies the log; the game's connection then closes last, folding
    // SQLite's write-ahead log into the file.
    checkpointer.reset();
    // All of it in the file: a closed save is one file again (a clean log holds nothing).
    if (redo && redo->clean()) {
        std::error_code ec;
        std::filesystem::remove(redo->path(), ec);
    }
    redo.reset();
    upsert.reset();
    begin.reset();
    commit.reset();
    rollback.reset();
}

bool SqliteStore::Impl::attach(DbHandle connection, std::unique_ptr<RedoLog> logFile, Rows fileRows) {
    sqlite3* c = connection.get();
    upsert = prepare(c, kUpsertSql, SQLITE_PREPARE_PERSISTENT);
    begin = prepare(c, "BEGIN IMMEDIATE", SQLITE_PREPARE_PERSISTENT);
    commit = prepare(c, "COMMIT", SQLITE_PREPARE_PERSISTENT);
    rollback = prepare(c, "ROLLBACK", SQLITE_PREPARE_PERSISTENT);
    if (!upsert || !begin || !commit || !rollback) {
        lastError = oneLine(sqlite3_errmsg(c));
        upsert.reset();
        begin.reset();
        commit.reset();
        rollback.reset();
        return false;
    }
    // From here on the file is ours: let the last close fold the WAL back in.
    sqlite3_db_config(c, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_busy_timeout(c, kGameThreadBusyMs);
    db = std::move(connection);
    redo = std::move(logFile);
    checkpointer = std::make_unique<Checkpointer>(path, redo.get(), std::move(fileRows), format);
    return true;
}

bool SqliteStore::Impl::exec(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_DONE) return true;
    lastError = oneLine(sqlite3_errmsg(db.get()));
    return false;
}

bool SqliteStore::Impl::writeRow(std::string_view key, const Value& value, bool inTransaction) {
    if (faultPoint) faultPoint(inTransaction);
    sqlite3_stmt* s = upsert.get();
    bindText(s, 1, key);
    if (const auto* i = std::get_if<std::int32_t>(&value))
        sqlite3_bind_int(s, 2, *i);
    else
        bindText(s, 2, std::get<std::string>(value));
    const bool ok = exec(s);
    sqlite3_clear_bindings(s);
    return ok;
}

void SqliteStore::Impl::tryAttach() {
    if (!mayAttach || std::chrono::steady_clock::now() < nextAttach) return;
    nextAttach = std::chrono::steady_clock::now() + kAttachRetry;
    Writable w = openForWriting(path, log, format);
    if (!w.db) {
        if (w.finding.verdict == Verdict::Broken || w.finding.verdict == Verdict::Refused) mayAttach = false;
        return;
    }
    if (!attach(std::move(w.db), std::move(w.redo), std::move(w.rows))) return;
    // What we play from started as the file's rows, so writing all of it loses nothing there.
    for (const auto& entry : cache) unsaved.insert(entry.first);
}

void SqliteStore::Impl::flush(const std::set<std::string, std::less<>>& keys) {
    unsaved.insert(keys.begin(), keys.end());
    if (unsaved.empty()) return;
    if (!db) tryAttach();
    if (!db) return;
    if (redo) return append();

    bool ok = true;
    if (unsaved.size() == 1) {
        const auto found = cache.find(*unsaved.begin());
        ok = found == cache.end() || writeRow(found->first, found->second, false);
    } else {
        ok = exec(begin.get());
        for (auto it = unsaved.begin(); ok && it != unsaved.end(); ++it) {
            const auto found = cache.find(*it);
            if (found != cache.end()) ok = writeRow(found->first, found->second, true);
        }
        if (ok && faultPoint) faultPoint(true);
        if (ok) ok = exec(commit.get());
        if (!ok && !sqlite3_get_autocommit(db.get())) {
            sqlite3_step(rollback.get());
            sqlite3_reset(rollback.get());
        }
    }
    if (settle(ok, lastError)) {
        checkpointer->committed();
        recorded();
    }
}

void SqliteStore::Impl::recorded() {
    if (!stageGrew) return;
    stageGrew = false;
    // What went wrong with the last backup is told at the next advance, off the usual write.
    noteWorker();
    checkpointer->askBackup();
}

bool SqliteStore::Impl::settle(bool ok, const std::string& why) {
    if (!ok) {
        if (!failing)
            log.error("save file " + path.string() + ": could not write (" + why +
                      "); progress is not being saved, trying again with the next change");
        failing = true;
        return false;
    }
    if (failing)
        log.info("save file " + path.string() + ": writing again, " + std::to_string(unsaved.size()) +
                 " change(s) caught up");
    failing = false;
    unsaved.clear();
    return true;
}

void SqliteStore::Impl::append() {
    RedoLog::Entries rows;
    rows.reserve(unsaved.size());
    for (const auto& key : unsaved)
        if (const auto found = cache.find(key); found != cache.end()) rows.emplace_back(found->first, &found->second);
    // A write the log has no room for (larger than it, or the worker behind) waits for the
    // worker to write it after all the log holds: it costs this frame, and loses nothing.
    bool ok = redo->append(rows, faultPoint);
    if (!ok) {
        const auto t0 = std::chrono::steady_clock::now();
        ok = checkpointer->applyNow(rows);
        log.debug(
            "save file " + path.string() + ": a write waited " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count()) +
            " us for the worker (the log had no room for it)");
    }
    if (!settle(ok, "its log is full and the file does not take it")) return;
    recorded();
    if (redo->wantsWorker()) checkpointer->poke();
    noteWorker();
}

void SqliteStore::Impl::noteWorker() {
    if (!checkpointer) return;
    if (const std::string trouble = checkpointer->backupTrouble(); !trouble.empty())
        log.warning("save file " + path.string() + ": " + trouble + "; the save itself is safe");
    if (!redo || checkpointer->failing() == applyFailing) return;
    applyFailing = !applyFailing;
    if (applyFailing)
        log.warning("save file " + path.string() +
                    ": the file does not take its log's changes now (a full or failing disk?); they are safe in "
                    "the log and go on being tried");
    else
        log.info("save file " + path.string() + ": the file takes its log's changes again");
}

void SqliteStore::Impl::set(std::string_view key, Value value) {
    auto it = cache.find(key);
    // A stage advance: the stage key grows from a stage already reached.
    if (format && key == format->stageKey && it != cache.end())
        if (const auto* now = std::get_if<std::int32_t>(&value); now)
            if (const auto* was = std::get_if<std::int32_t>(&it->second); was && *was >= 1 && *now > *was)
                stageGrew = true;
    if (it == cache.end())
        it = cache.emplace(std::string(key), std::move(value)).first;
    else
        it->second = std::move(value);
    if (depth > 0) {
        grouped.insert(it->first);
        return;
    }
    // The usual write: one key, nothing waiting, a log with room. A copy into the log and no
    // allocation at all.
    if (redo && unsaved.empty() && !failing) {
        const std::pair<std::string_view, const Value*> row{it->first, &it->second};
        if (redo->append({&row, 1}, faultPoint)) {
            recorded();
            if (redo->wantsWorker()) checkpointer->poke();
            return;
        }
    }
    flush({it->first});
}

void SqliteStore::Impl::retry() {
    noteWorker();
    if (unsaved.empty() || depth > 0 || std::chrono::steady_clock::now() < nextRetry) return;
    nextRetry = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    flush({});
}

void SqliteStore::Impl::endGroup() {
    if (depth == 0 || --depth > 0) return;
    auto keys = std::move(grouped);
    grouped.clear();
    flush(keys);
}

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

void SqliteStore::beginGroup() { ++impl_->depth; }
void SqliteStore::endGroup() { impl_->endGroup(); }
bool SqliteStore::keeping() const { return impl_->keeping(); }
const Store::Backup* SqliteStore::offeredBackup() const { return impl_->offered ? &*impl_->offered : nullptr; }
void SqliteStore::retry() { impl_->retry(); }

std::string SqliteStore::workerNote() const {
    using W = sqlite::Checkpointer::Work;
    if (!impl_->checkpointer) return "no worker";
    const auto last = impl_->checkpointer->lastWork();
    const char* what = last.work == W::Applied        ? "log applied"
                       : last.work == W::Failed       ? "log not applied"
                       : last.work == W::Checkpointed ? "checkpoint"
                                                      : nullptr;
    if (!what) return "idle";
    const double ago = std::chrono::duration<double>(std::chrono::steady_clock::now() - last.at).count();
    char text[64];
    std::snprintf(text, sizeof text, "%s %.1f s ago", what, ago);
    return text;
}

const std::filesystem::path& SqliteStore::path() const { return impl_->path; }

} // namespace vigil
