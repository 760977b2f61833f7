#pragma once

// The save's redo log: a small file beside the save (`save.db-log`), mapped into memory and shared
// with the kernel's page cache, where the game thread appends each write as one checksummed record
// with a memcpy and no system call. A kill of the process right after the append loses nothing:
// the page belongs to the file, not to the process. A worker applies the records to the SQLite file
// in order, syncs both files on its own cadence and starts the log over once all of it is in the
// file. Only this folder includes it.
//
// The file: two header slots (the newest valid one holds), then records from kRecordsAt on. A
// record is a whole write of one or more rows (a group is one record), its checksum seeded with
// the log's salt, its generation and its own offset, so a record left from an earlier generation,
// or read at another place, never passes. What the log promises the file it belongs to:
//
// - The file only ever changes by having the log's records applied to it, in order, and never gets
//   ahead of the records that are on the disk (the records are synced before they are applied).
// - `fp` is the fingerprint of the file's rows with every record before `applied` in it; while the
//   worker applies [applied, pendingEnd), `pendingFp` is the fingerprint after it. Opening finds
//   which of the two the file holds, and applies the rest from there; a file holding neither,
//   with records waiting for it, is not the file this log was written against.
// - Records before `synced` were on the disk: a bad one there is damage. After it, the first bad
//   record is the torn tail of a kill or a power cut, and the scan ends there.
// - A log starts over (a new generation, the records from kRecordsAt again) only when all of it is
//   in the file and on the disk, and every opening starts a new generation, so bytes left over past
//   the end of the valid records are never read as records.

#include "platform/store/store.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vigil::sqlite {

using Rows = std::map<std::string, Store::Value, std::less<>>;

/// A fingerprint of a whole set of rows (key, kind, value), the same for the same rows.
std::uint64_t fingerprint(const Rows& rows);

struct LogHeader {
    std::uint64_t size = 0;       // the file's length, fixed when it was made
    std::uint64_t salt = 0;       // made at random with the file
    std::uint64_t seq = 0;        // counts header writes: the newest valid slot holds
    std::uint64_t generation = 0; // counts starts over
    std::uint64_t applied = 0;    // records before this offset are in the save file
    std::uint64_t synced = 0;     // records before this offset were on the disk
    std::uint64_t fp = 0;         // the file's fingerprint with everything before `applied`
    std::uint64_t pendingEnd = 0; // nonzero while [applied, pendingEnd) is being applied
    std::uint64_t pendingFp = 0;  // the fingerprint once it is
};

/// One record: the rows it writes, where it starts and where the next one does.
struct LogRecord {
    std::uint64_t at = 0, next = 0;
    std::vector<Store::Entry> rows;
};

/// What a log file holds for a save file whose rows have the fingerprint `fileFp`.
struct LogReading {
    enum class State {
        Clean,   // nothing to apply (an empty file counts as none)
        Pending, // `records` wait to be applied over the file, from `start`
        Damaged, // not a log of ours, or not of this file (`what` says which)
    };
    State state = State::Clean;
    std::string what;
    LogHeader header;
    std::uint64_t start = 0;    // where applying begins
    std::uint64_t validEnd = 0; // where the valid records end
    std::vector<LogRecord> records;
    bool wrongSize = false;     // readable, but not as long as it was made: to be made again
};

LogReading readLog(std::span<const std::uint8_t> bytes, std::uint64_t fileFp);
/// Reads the log at `path` without changing it; `present` false when there is none.
LogReading readLogFile(const std::filesystem::path& path, std::uint64_t fileFp, bool& present);

/// Where the log of the save at `save` lives.
std::filesystem::path logPathOf(const std::filesystem::path& save);

/// The steps of the worker's cycle, for the kill test's fault point.
enum class LogStep { SyncRecords, WritePending, ApplyRow, Commit, WriteApplied, Reset, Done };

/// The log, mapped. The game thread appends; the worker (or the opening, before the worker runs)
/// syncs, applies and starts over. The two meet only in `append` and `finish`, under a spin lock
/// held for the length of a copy.
class RedoLog {
public:
    static constexpr std::uint64_t kSize = 256 * 1024;
    static constexpr std::uint64_t kRecordsAt = 4096;

    ~RedoLog();
    RedoLog(const RedoLog&) = delete;
    RedoLog& operator=(const RedoLog&) = delete;

    /// Makes a new, empty log at `path` (through a temporary file renamed over it, synced) whose
    /// file has the fingerprint `fp`, and maps it. Null with `error` when it cannot be made
    /// (a full or read-only disk, another program holding the save).
    static std::unique_ptr<RedoLog> create(const std::filesystem::path& path, std::uint64_t fp, std::string& error);
    /// Maps the existing log at `path` after `reading` judged it, ready to apply from its start.
    static std::unique_ptr<RedoLog> open(const std::filesystem::path& path, const LogReading& reading,
                                         std::string& error);

    /// Game thread: appends one record of `rows`; false when the log has no room for it now.
    /// `step` is called before each row is copied and before the record is published.
    using Row = std::pair<std::string_view, const Store::Value*>;
    using Entries = std::vector<Row>;
    bool append(std::span<const Row> rows, void (*step)(bool inTransaction));
    /// Whether the worker should run before its time (the log is half full).
    bool wantsWorker() const { return end_.load(std::memory_order_relaxed) >= kRecordsAt + (kSize - kRecordsAt) / 2; }

    // --- the worker's side ------------------------------------------------------------------
    std::uint64_t publishedEnd() const { return end_.load(std::memory_order_acquire); }
    std::uint64_t applied() const { return header_.applied; }
    std::uint64_t fp() const { return header_.fp; }
    /// The records in [applied, end), read from the mapping.
    std::vector<LogRecord> recordsUpTo(std::uint64_t end) const;
    /// Puts the records before `end` on the disk.
    bool syncRecords(std::uint64_t end);
    /// Writes the header saying [applied, end) is being applied and will give `fpAfter`; synced.
    bool writePending(std::uint64_t end, std::uint64_t fpAfter);
    /// The file now holds everything before `end`: says so, and starts over when nothing came
    /// after `end` in the meantime (a new generation); synced. `step` sits between the two.
    bool finish(std::uint64_t end, std::uint64_t fpAfter, void (*step)(int));
    /// Starts over now (at opening, nothing appended yet): a new generation, synced.
    bool restart(std::uint64_t fpNow);
    /// Makes the pages the game writes next writable ahead of it: after a sync the system takes
    /// every written page back to watch it, and the next write to it would fault on the game
    /// thread. Worker side; nothing is written.
    void prepareAhead();
    const std::filesystem::path& path() const { return path_; }
    /// Everything it held is in the file, and it has started over: it holds nothing.
    bool clean() const { return publishedEnd() == kRecordsAt && header_.applied == kRecordsAt; }

private:
    RedoLog() = default;
    static std::unique_ptr<RedoLog> map(const std::filesystem::path& path, int fd, std::string& error);
    bool writeHeader(const LogHeader& h);
    void lock() const;
    void unlock() const;

    std::filesystem::path path_;
    int fd_ = -1;
    std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0;
    LogHeader header_;                  // the last header written (worker's)
    std::atomic<std::uint64_t> end_{0}; // where the next record goes, published by the game thread
    std::uint64_t salt_ = 0;            // never changes once mapped
    std::uint64_t generation_ = 0;      // read by the game thread under the lock
    mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

} // namespace vigil::sqlite
