#pragma once

// Power cuts inside a test process, as SQLite's own crash tests make them. The save's SQLite
// connections run over a VFS of ours that holds every write in memory until the file's sync
// (reads see them), and the redo log lives in a model of the page cache whose pages reach the
// disk only when synced. At a cut every thread stops where it is; each unsynced sector of a
// database write is kept, lost or torn at random, each unsynced page of the log reached the disk
// or not, torn at sector size, and the process ends. What is left on the disk is what a power
// cut at that moment could leave. Only a child of the test that it was installed in uses it.

#include "platform/store/sqlite/redoLog.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace vigil::test::power {

constexpr std::size_t kSector = 512;
constexpr std::size_t kPage = 4096;

// Everything the cut must see still: taken by every operation of the VFS and the log model.
inline std::mutex& frozen() {
    static std::mutex m;
    return m;
}

inline std::mt19937_64& fate() {
    static std::mt19937_64 g;
    return g;
}

// --- the database files -----------------------------------------------------------------------

struct Op {
    bool truncate = false;
    sqlite3_int64 offset = 0; // or the size a truncate leaves
    std::string bytes;
};

// What is written to a file and not yet synced, in order; shared by every handle on the path.
struct Pending {
    std::vector<Op> ops;
};

inline std::map<std::string, Pending>& pendingFiles() {
    static std::map<std::string, Pending> files;
    return files;
}

inline sqlite3_vfs* realVfs() {
    static sqlite3_vfs* v = sqlite3_vfs_find(nullptr);
    return v;
}

struct CrashFile {
    sqlite3_file base;
    sqlite3_file* real;
    Pending* pending; // null for a file without a name (never kept)
    std::string path;
};

inline sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<CrashFile*>(f)->real; }

inline sqlite3_int64 realSize(sqlite3_file* real) {
    sqlite3_int64 n = 0;
    real->pMethods->xFileSize(real, &n);
    return n;
}

inline sqlite3_int64 logicalSize(CrashFile* f) {
    sqlite3_int64 size = realSize(f->real);
    if (f->pending)
        for (const Op& op : f->pending->ops)
            size = op.truncate ? op.offset
                               : std::max<sqlite3_int64>(size, op.offset + static_cast<sqlite3_int64>(op.bytes.size()));
    return size;
}

inline int xClose(sqlite3_file* f) {
    auto* c = reinterpret_cast<CrashFile*>(f);
    int rc;
    {
        std::lock_guard lock(frozen());
        rc = c->real->pMethods ? c->real->pMethods->xClose(c->real) : SQLITE_OK;
    }
    sqlite3_free(c->real);
    c->path.~basic_string();
    return rc;
}

inline int xRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    std::lock_guard lock(frozen());
    auto* c = reinterpret_cast<CrashFile*>(f);
    auto* dst = static_cast<unsigned char*>(out);
    int rc = c->real->pMethods->xRead(c->real, out, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
    if (!c->pending) return rc;
    sqlite3_int64 size = realSize(c->real);
    for (const Op& op : c->pending->ops) {
        if (op.truncate) {
            for (sqlite3_int64 i = std::max(op.offset, offset); i < offset + amount; ++i) dst[i - offset] = 0;
            size = op.offset;
            continue;
        }
        const sqlite3_int64 from = std::max(op.offset, offset);
        const sqlite3_int64 to = std::min(op.offset + static_cast<sqlite3_int64>(op.bytes.size()), offset + amount);
        if (from < to)
            std::memcpy(dst + (from - offset), op.bytes.data() + (from - op.offset),
                        static_cast<std::size_t>(to - from));
        size = std::max<sqlite3_int64>(size, op.offset + static_cast<sqlite3_int64>(op.bytes.size()));
    }
    if (offset + amount <= size) return SQLITE_OK;
    for (sqlite3_int64 i = std::max(size, offset); i < offset + amount; ++i) dst[i - offset] = 0;
    return SQLITE_IOERR_SHORT_READ;
}

[[noreturn]] inline void cutHeld();

/// A cut at the n-th write or sync of a database file (0: none), counted from `install`.
inline std::atomic<long>& cutAtOp() {
    static std::atomic<long> n{0};
    return n;
}
inline void countOp() {
    static long ops = 0;
    if (++ops == cutAtOp().load()) cutHeld();
}

inline int xWrite(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
    std::lock_guard lock(frozen());
    countOp();
    auto* c = reinterpret_cast<CrashFile*>(f);
    if (!c->pending) return c->real->pMethods->xWrite(c->real, in, amount, offset);
    c->pending->ops.push_back(
        {false, offset, std::string(static_cast<const char*>(in), static_cast<std::size_t>(amount))});
    return SQLITE_OK;
}

inline int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
    std::lock_guard lock(frozen());
    auto* c = reinterpret_cast<CrashFile*>(f);
    if (!c->pending) return c->real->pMethods->xTruncate(c->real, size);
    c->pending->ops.push_back({true, size, {}});
    return SQLITE_OK;
}

// What was held reaches the file: the disk has it from now on.
inline int flush(CrashFile* c) {
    if (!c->pending) return SQLITE_OK;
    for (const Op& op : c->pending->ops) {
        const int rc = op.truncate ? c->real->pMethods->xTruncate(c->real, op.offset)
                                   : c->real->pMethods->xWrite(c->real, op.bytes.data(),
                                                               static_cast<int>(op.bytes.size()), op.offset);
        if (rc != SQLITE_OK) return rc;
    }
    c->pending->ops.clear();
    return SQLITE_OK;
}

inline int xSync(sqlite3_file* f, int) {
    std::lock_guard lock(frozen());
    countOp();
    return flush(reinterpret_cast<CrashFile*>(f));
}

inline int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
    std::lock_guard lock(frozen());
    *size = logicalSize(reinterpret_cast<CrashFile*>(f));
    return SQLITE_OK;
}

inline int xLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
inline int xUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
inline int xCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
inline int xFileControl(sqlite3_file* f, int op, void* arg) {
    // Hints that would size the real file behind the held writes' back are declined.
    if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE || op == SQLITE_FCNTL_MMAP_SIZE)
        return SQLITE_NOTFOUND;
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
inline int xSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
inline int xDeviceCharacteristics(sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); }
inline int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
inline int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
inline void xShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
inline int xShmUnmap(sqlite3_file* f, int del) { return realOf(f)->pMethods->xShmUnmap(realOf(f), del); }

inline const sqlite3_io_methods* ioMethods() {
    // Version 2: the shared memory of WAL, and no memory mapping of the files.
    static const sqlite3_io_methods m = {2,
                                         xClose,
                                         xRead,
                                         xWrite,
                                         xTruncate,
                                         xSync,
                                         xFileSize,
                                         xLock,
                                         xUnlock,
                                         xCheckReservedLock,
                                         xFileControl,
                                         xSectorSize,
                                         xDeviceCharacteristics,
                                         xShmMap,
                                         xShmLock,
                                         xShmBarrier,
                                         xShmUnmap,
                                         nullptr,
                                         nullptr};
    return &m;
}

inline int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* c = reinterpret_cast<CrashFile*>(f);
    c->base.pMethods = nullptr;
    c->real = static_cast<sqlite3_file*>(sqlite3_malloc(realVfs()->szOsFile));
    if (!c->real) return SQLITE_NOMEM;
    std::memset(c->real, 0, static_cast<std::size_t>(realVfs()->szOsFile));
    std::lock_guard lock(frozen());
    const int rc = realVfs()->xOpen(realVfs(), name, c->real, flags, outFlags);
    if (rc != SQLITE_OK) {
        sqlite3_free(c->real);
        return rc;
    }
    new (&c->path) std::string(name ? name : "");
    c->pending = name ? &pendingFiles()[name] : nullptr;
    c->base.pMethods = ioMethods();
    return SQLITE_OK;
}

inline int xDelete(sqlite3_vfs*, const char* name, int syncDir) {
    std::lock_guard lock(frozen());
    // Handles may still point at it: emptied, not erased.
    if (const auto it = pendingFiles().find(name); it != pendingFiles().end()) it->second.ops.clear();
    return realVfs()->xDelete(realVfs(), name, syncDir);
}

inline int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    std::lock_guard lock(frozen());
    // A WAL whose writes are all still held has no bytes on the disk, yet it is there.
    if (const auto it = pendingFiles().find(name); flags == SQLITE_ACCESS_EXISTS && it != pendingFiles().end()) {
        for (const Op& op : it->second.ops)
            if (!op.truncate && !op.bytes.empty()) {
                *out = 1;
                return SQLITE_OK;
            }
    }
    return realVfs()->xAccess(realVfs(), name, flags, out);
}

inline int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return realVfs()->xFullPathname(realVfs(), name, n, out);
}
inline int xRandomness(sqlite3_vfs*, int n, char* out) { return realVfs()->xRandomness(realVfs(), n, out); }
inline int xSleep(sqlite3_vfs*, int us) { return realVfs()->xSleep(realVfs(), us); }
inline int xCurrentTime(sqlite3_vfs*, double* out) { return realVfs()->xCurrentTime(realVfs(), out); }
inline int xGetLastError(sqlite3_vfs*, int n, char* out) { return realVfs()->xGetLastError(realVfs(), n, out); }
inline int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return realVfs()->xCurrentTimeInt64(realVfs(), out); }

constexpr const char* kVfsName = "vigil-power-cut";

// The cut's fate for the held writes of one file: sector by sector, kept, lost or torn.
inline void cutFile(const std::string& path, const Pending& p) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    for (const Op& op : p.ops) {
        const int roll = static_cast<int>(fate()() % 3);
        if (op.truncate) {
            if (roll == 0 && ftruncate(fd, op.offset) != 0) break;
            continue;
        }
        // Sectors of the disk, not of the write: a write's first and last may be partial.
        for (std::size_t at = 0; at < op.bytes.size();) {
            const auto place = static_cast<std::size_t>(op.offset) + at;
            const std::size_t n = std::min(op.bytes.size() - at, kSector - place % kSector);
            const int sectorFate = static_cast<int>(fate()() % 3);
            if (sectorFate != 1) {
                std::string bytes = op.bytes.substr(at, n);
                if (sectorFate == 2)
                    for (char& b : bytes) b = static_cast<char>(fate()());
                if (pwrite(fd, bytes.data(), n, static_cast<off_t>(place)) != static_cast<ssize_t>(n)) break;
            }
            at += n;
        }
    }
    close(fd);
}

// --- the redo log's memory ----------------------------------------------------------------------

// The page cache of one log: the game and the worker write `memory`, a sync copies a range to
// `disk` (and the file); what differs between the two at a cut is unsynced.
class LogModel final : public sqlite::LogMemory {
public:
    LogModel(int fd, std::uint64_t size) : fd_(dup(fd)), size_(size) {
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        memory_ = static_cast<std::uint8_t*>(p);
        disk_.resize(size);
        const ssize_t got = pread(fd_, disk_.data(), size, 0);
        if (got > 0) std::memcpy(memory_, disk_.data(), static_cast<std::size_t>(got));
        std::lock_guard lock(frozen());
        all().push_back(this);
    }
    ~LogModel() override {
        std::lock_guard lock(frozen());
        std::erase(all(), this);
        munmap(memory_, size_);
        close(fd_);
    }
    std::uint8_t* bytes() override { return memory_; }
    std::uint64_t size() const override { return size_; }
    bool sync(std::uint64_t from, std::uint64_t n) override {
        std::lock_guard lock(frozen());
        const std::uint64_t start = from & ~std::uint64_t{kPage - 1};
        const std::uint64_t end = std::min(size_, (from + n + kPage - 1) & ~std::uint64_t{kPage - 1});
        for (std::uint64_t at = start; at < end; at += kPage) {
            if (std::memcmp(memory_ + at, disk_.data() + at, kPage) == 0) continue;
            std::memcpy(disk_.data() + at, memory_ + at, kPage);
            if (pwrite(fd_, memory_ + at, kPage, static_cast<off_t>(at)) != static_cast<ssize_t>(kPage)) return false;
        }
        return true;
    }

    // Each page written since its last sync reached the disk whole, not at all, or in part
    // (sector by sector, either way).
    void cut() {
        std::vector<std::uint8_t> now(memory_, memory_ + size_); // what the threads left, at once
        for (std::uint64_t at = 0; at < size_; at += kPage) {
            if (std::memcmp(now.data() + at, disk_.data() + at, kPage) == 0) continue;
            const int roll = static_cast<int>(fate()() % 3);
            if (roll == 1) continue;
            for (std::uint64_t s = at; s < at + kPage; s += kSector)
                if (roll == 0 || fate()() % 2 == 0)
                    if (pwrite(fd_, now.data() + s, kSector, static_cast<off_t>(s)) != static_cast<ssize_t>(kSector))
                        return;
        }
    }

    static std::vector<LogModel*>& all() {
        static std::vector<LogModel*> models;
        return models;
    }

private:
    int fd_;
    std::uint64_t size_;
    std::uint8_t* memory_ = nullptr;
    std::vector<std::uint8_t> disk_;
};

inline std::unique_ptr<sqlite::LogMemory> makeLogModel(int fd, std::uint64_t size, std::string&) {
    return std::make_unique<LogModel>(fd, size);
}

inline std::unique_ptr<sqlite::LogMemory> refuseLog(int, std::uint64_t, std::string& error) {
    error = "its log cannot be mapped (refused by the test)";
    return nullptr;
}

// --- in the child ---------------------------------------------------------------------------------

/// Puts the save of this process over the VFS and the log model; `withLog` false makes every log
/// fail to open, so the writes go to the file's write-ahead log from the game thread.
inline void install(std::uint64_t seed, bool withLog = true) {
    static sqlite3_vfs vfs = [] {
        sqlite3_vfs v{};
        v.iVersion = 2;
        v.szOsFile = static_cast<int>(sizeof(CrashFile));
        v.mxPathname = realVfs()->mxPathname;
        v.zName = kVfsName;
        v.xOpen = xOpen;
        v.xDelete = xDelete;
        v.xAccess = xAccess;
        v.xFullPathname = xFullPathname;
        v.xRandomness = xRandomness;
        v.xSleep = xSleep;
        v.xCurrentTime = xCurrentTime;
        v.xGetLastError = xGetLastError;
        v.xCurrentTimeInt64 = xCurrentTimeInt64;
        return v;
    }();
    sqlite3_vfs_register(&vfs, 0);
    fate().seed(seed);
    setSaveVfs(kVfsName);
    sqlite::setLogMemoryMaker(withLog ? makeLogModel : refuseLog);
}

/// Told the moment the power goes, before anything reaches the disk.
inline void (*&onCut())() {
    static void (*hook)() = nullptr;
    return hook;
}

/// The power goes while this thread holds `frozen()`.
[[noreturn]] inline void cutHeld() {
    if (onCut()) onCut()();
    for (const auto& [path, p] : pendingFiles()) cutFile(path, p);
    for (LogModel* m : LogModel::all()) m->cut();
    _exit(0);
}

/// The power goes: what is unsynced meets its fate and the process ends at once, every thread
/// with it. Callable from any thread that holds none of the model's locks.
[[noreturn]] inline void cut() {
    frozen().lock(); // never released: nothing runs on after this
    cutHeld();
}

} // namespace vigil::test::power
