#pragma once

// The save's redo log: a small file beside the save (`save.db-log`), mapped into memory and shared
// with the kernel's page cache, where the game thread appends each write as one checksummed record
// with a memcpy and no system call. A kill of the process right after the append loses nothing:
// the page belongs to the file, not to the process. A worker applies the records to the SQLite file
// in order, syncs both files on its own cadence and starts the log over once all of it is in the
// file. Only this folder includes it.
//
// The file: two header slots (the newest valid one holds), then a ring of records from kRecordsAt
// on. A record is a whole write of one or more rows (a group is one record), its checksum seeded
// with the log's salt, its generation and its own place, so a record left from an earlier
// generation or an earlier lap of the ring, or read at another place, never passes. Places are
// counted on from kRecordsAt without ever wrapping (`at`), and a record lies at kRecordsAt + (at -
// kRecordsAt) mod the ring's size; a record never straddles the ring's end: the game pads the rest
// of the lap (a padding record, or nothing where less than a record head is left) and goes on from
// its start. What the log promises the file it belongs to:
//
// - The file only ever changes by having the log's records applied to it, in order, and never gets
//   ahead of the disk: the records, and a header naming the state they give, are synced (one flush)
//   before the file takes them.
// - `fp` is the fingerprint of the file's rows with every record before `applied` in it; while the
//   worker applies [applied, pendingEnd), `pendingFp` is the fingerprint after it. Opening finds
//   which of the two the file holds, and applies what follows `applied` or `pendingEnd`; a file
//   holding neither, with records waiting for it, is not the file this log was written against.
// - Headers go into the slot that does not hold the newest header on the disk, so a header torn by
//   a power cut, or one not yet synced, always leaves a good one naming the file's state.
// - The first record that does not read is the torn tail of a kill or a power cut, and the scan
//   ends there: what follows it was never promised to the file.
// - The game writes over a place of the ring only once the file's commit of the record there is on
//   the disk, with a header saying reading goes on after it: the log never fills while the worker
//   keeps up, however long the game writes without a pause, and a kill or a power cut at any
//   moment finds every record it needs.
// - A log starts over (a new generation, the records from kRecordsAt again) when all of it is in
//   the file and on the disk, and every opening starts a new generation, so bytes left over past
//   the end of the valid records are never read as records. Starting over keeps the game's writes
//   on the first pages of the file in ordinary play.
//
// Where the log's bytes live while it is open is a seam (`LogMemory`): the file mapped, shared with
// the page cache, in the game; in the power-cut tests, a model of what a cut leaves on the disk.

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
    std::uint64_t synced = 0;     // kept equal to `applied` (its place in the layout stays)
    std::uint64_t fp = 0;         // the file's fingerprint with everything before `applied`
    std::uint64_t pendingEnd = 0; // nonzero while [applied, pendingEnd) is being applied
    std::uint64_t pendingFp = 0;  // the fingerprint once it is
};

/// One record: the rows it writes, where it starts and where the next one does.
struct LogRecord {
    std::uint64_t at = 0, next = 0;
    std::vector<Store::Entry> rows;
};

/// Where an open log's bytes are. `bytes()` is written by the game thread (records) and the
/// worker (headers) directly; `sync` returns once the given range is on the disk.
class LogMemory {
public:
    virtual ~LogMemory() = default;
    virtual std::uint8_t* bytes() = 0;
    virtual std::uint64_t size() const = 0;
    /// Puts [from, from + n) on the disk; false when the disk refuses.
    virtual bool sync(std::uint64_t from, std::uint64_t n) = 0;
    /// Makes [from, from + n) writable ahead of the game thread, so its next write there does
    /// not fault; only a hint.
    virtual void prepare(std::uint64_t, std::uint64_t) {}
};

/// Makes the memory of a log whose open file is `fd`, `size` bytes long; null with `error`.
using LogMemoryMaker = std::unique_ptr<LogMemory> (*)(int fd, std::uint64_t size, std::string& error);
/// For the power-cut tests: every log opened from now on lives in what `maker` makes (null: the
/// file mapped, as in the game).
void setLogMemoryMaker(LogMemoryMaker maker);

/// Where the record placed at `at` lies in a log of `size` bytes.
constexpr std::uint64_t placeInRing(std::uint64_t at, std::uint64_t size);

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
    bool wrongSize = false; // readable, but not as long as it was made: to be made again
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
    /// What the log holds: some 400,000 single writes, so however fast the game writes it never
    /// fills while the worker's rounds take less than some 90 ms even at the worst pace the game
    /// can ask (the README's limit).
    static constexpr std::uint64_t kSize = 16 * 1024 * 1024;
    static constexpr std::uint64_t kRecordsAt = 4096;
    static constexpr std::uint64_t kRing = kSize - kRecordsAt;
    /// The part of a new log written out when it is made; the rest is only reserved.
    static constexpr std::uint64_t kWrittenAhead = 1024 * 1024;

    ~RedoLog();
    RedoLog(const RedoLog&) = delete;
    RedoLog& operator=(const RedoLog&) = delete;

    /// Makes a new, empty log at `path` (through a temporary file renamed over it, synced) whose
    /// file has the fingerprint `fp`, and maps it. Null with `error` when it cannot be made
    /// (a full or read-only disk, another program holding the save).
    /// `size` other than kSize: for tests that lap a small ring.
    static std::unique_ptr<RedoLog> create(const std::filesystem::path& path, std::uint64_t fp, std::string& error,
                                           std::uint64_t size = kSize);
    /// Maps the existing log at `path` after `reading` judged it, ready to apply from its start.
    static std::unique_ptr<RedoLog> open(const std::filesystem::path& path, const LogReading& reading,
                                         std::string& error);

    /// Game thread: appends one record of `rows`; false when the log has no room for it now
    /// (the worker is behind by a whole ring) or ever (a record larger than the ring).
    /// `step` is called before each row is copied and before the record is published.
    using Row = std::pair<std::string_view, const Store::Value*>;
    using Entries = std::vector<Row>;
    bool append(std::span<const Row> rows, void (*step)(bool inTransaction));
    /// Whether the worker should run before its time (an eighth of the ring waits for it).
    bool wantsWorker() const {
        return end_.load(std::memory_order_relaxed) - applied_.load(std::memory_order_relaxed) >= ring_ / 8;
    }

    // --- the worker's side ------------------------------------------------------------------
    std::uint64_t publishedEnd() const { return end_.load(std::memory_order_acquire); }
    std::uint64_t applied() const { return header_.applied; }
    std::uint64_t fp() const { return header_.fp; }
    /// Folds the records in [applied, end) into `rows`, in order (the latest value of a key wins);
    /// the number of records.
    std::size_t fold(std::uint64_t end, Rows& rows) const;
    /// Writes the header saying [applied, end) is being applied and will give `fpAfter`, and puts
    /// it on the disk with the records.
    bool writePending(std::uint64_t end, std::uint64_t fpAfter);
    /// The file now holds everything before `end`: the game may write over it, and the log starts
    /// over when nothing came after `end` in the meantime (a new generation, synced). `step` sits
    /// before the starting over.
    bool finish(std::uint64_t end, std::uint64_t fpAfter, void (*step)(int));
    /// Starts over now (at opening, nothing appended yet): a new generation, synced.
    bool restart(std::uint64_t fpNow);
    /// Makes the pages the game writes next (some `bytes` of them) writable ahead of it: after a
    /// sync the system takes every written page back to watch it, and the next write to it would
    /// fault on the game thread. Worker side; nothing is written.
    void prepareAhead(std::uint64_t bytes = 0);
    const std::filesystem::path& path() const { return path_; }
    /// Everything it held is in the file, and it has started over: it holds nothing.
    bool clean() const { return publishedEnd() == kRecordsAt && header_.applied == kRecordsAt; }

private:
    RedoLog() = default;
    static std::unique_ptr<RedoLog> map(const std::filesystem::path& path, int fd, std::string& error);
    bool writeHeader(const LogHeader& h);
    bool sync();
    void lock() const;
    void unlock() const;

    std::filesystem::path path_;
    int fd_ = -1;
    std::unique_ptr<LogMemory> memory_;
    std::uint8_t* base_ = nullptr;
    std::uint64_t size_ = 0, ring_ = 0;
    LogHeader header_;                  // the last header written (worker's)
    int durableSlot_ = 0;               // the slot of the newest header known to be on the disk
    std::atomic<std::uint64_t> end_{0}; // where the next record goes, published by the game thread
    // Where the oldest record the game may not write over begins: published by the worker once
    // a header on the disk says everything before it is applied.
    std::atomic<std::uint64_t> applied_{0};
    std::uint64_t salt_ = 0;       // never changes once mapped
    std::uint64_t generation_ = 0; // read by the game thread under the lock
    mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

constexpr std::uint64_t placeInRing(std::uint64_t at, std::uint64_t size) {
    return RedoLog::kRecordsAt + (at - RedoLog::kRecordsAt) % (size - RedoLog::kRecordsAt);
}

} // namespace vigil::sqlite
