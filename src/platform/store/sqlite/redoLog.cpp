// The save's redo log: its file layout, its reading, and the mapping the game thread appends to.
// Why each step is safe against a kill and a power cut is written out in redoLog.hpp and in the
// README's "The save's promise".

#include "platform/store/sqlite/redoLog.hpp"

#include "platform/core/fileText.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vigil::sqlite {

namespace fs = std::filesystem;

namespace {

constexpr std::array<char, 8> kMagic{'V', 'I', 'G', 'I', 'L', 'L', 'O', 'G'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kSlotBytes = 512;
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 9 * 8; // magic, version, spare, fields
constexpr std::size_t kRecordHead = 16;                 // checksum, length, row count
constexpr std::uint32_t kMaxRows = 1u << 16;
constexpr std::uint32_t kMaxKey = 4096;

// FNV-1a over 64 bits, with a final mix: a checksum that a torn or misplaced record cannot pass.
std::uint64_t mix(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}
std::uint64_t avalanche(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}
constexpr std::uint64_t kSeed = 0xcbf29ce484222325ull;

void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t get64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void encodeHeader(const LogHeader& h, std::uint8_t* slot) {
    std::memset(slot, 0, kSlotBytes);
    std::memcpy(slot, kMagic.data(), kMagic.size());
    put32(slot + 8, kVersion);
    const std::uint64_t fields[] = {h.size, h.salt, h.seq, h.generation, h.applied, h.synced, h.fp, h.pendingEnd, h.pendingFp};
    for (std::size_t i = 0; i < 9; ++i) put64(slot + 16 + 8 * i, fields[i]);
    put64(slot + kHeaderBytes, avalanche(mix(kSeed, slot, kHeaderBytes)));
}

bool decodeHeader(const std::uint8_t* slot, LogHeader& h) {
    if (std::memcmp(slot, kMagic.data(), kMagic.size()) != 0 || get32(slot + 8) != kVersion) return false;
    if (get64(slot + kHeaderBytes) != avalanche(mix(kSeed, slot, kHeaderBytes))) return false;
    std::uint64_t* fields[] = {&h.size, &h.salt, &h.seq, &h.generation, &h.applied, &h.synced, &h.fp, &h.pendingEnd, &h.pendingFp};
    for (std::size_t i = 0; i < 9; ++i) *fields[i] = get64(slot + 16 + 8 * i);
    return true;
}

std::uint64_t recordSeed(std::uint64_t salt, std::uint64_t generation, std::uint64_t at) {
    std::uint8_t b[24];
    put64(b, salt);
    put64(b + 8, generation);
    put64(b + 16, at);
    return mix(kSeed, b, sizeof b);
}

std::uint64_t align8(std::uint64_t n) { return (n + 7) & ~std::uint64_t{7}; }

std::size_t rowBytes(std::string_view key, const Store::Value& v) {
    const auto* text = std::get_if<std::string>(&v);
    return 12 + key.size() + (text ? text->size() : 0);
}

// The record at `at`, or false when there is none that reads there.
bool readRecord(std::span<const std::uint8_t> bytes, const LogHeader& h, std::uint64_t at, LogRecord& out) {
    if (at + kRecordHead > bytes.size()) return false;
    const std::uint8_t* p = bytes.data() + at;
    const std::uint64_t length = get32(p + 8);
    const std::uint32_t count = get32(p + 12);
    if (length < kRecordHead + 12 || length % 8 != 0 || at + length > bytes.size() || count == 0 || count > kMaxRows)
        return false;
    if (get64(p) != avalanche(mix(recordSeed(h.salt, h.generation, at), p + 8, length - 8))) return false;
    out.at = at;
    out.next = at + length;
    out.rows.clear();
    std::size_t off = kRecordHead;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (off + 12 > length) return false;
        const std::uint32_t keyLen = get32(p + off);
        const std::uint32_t kind = get32(p + off + 4);
        const std::uint32_t v = get32(p + off + 8);
        off += 12;
        if (keyLen > kMaxKey || kind > 1 || off + keyLen > length) return false;
        std::string key(reinterpret_cast<const char*>(p + off), keyLen);
        off += keyLen;
        if (kind == 0) {
            out.rows.push_back({std::move(key), static_cast<std::int32_t>(v)});
        } else {
            if (v > length - off) return false;
            out.rows.push_back({std::move(key), std::string(reinterpret_cast<const char*>(p + off), v)});
            off += v;
        }
    }
    return align8(off) == length;
}

std::string offsetText(std::uint64_t at) { return "offset " + std::to_string(at); }

bool syncRange(std::uint8_t* base, std::size_t bytes) { return msync(base, bytes, MS_SYNC) == 0; }

} // namespace

std::uint64_t fingerprint(const Rows& rows) {
    std::uint64_t h = kSeed;
    for (const auto& [key, value] : rows) {
        std::uint8_t n[8];
        put64(n, key.size());
        h = mix(h, n, 8);
        h = mix(h, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
        if (const auto* i = std::get_if<std::int32_t>(&value)) {
            put64(n, 0x100000000ull | static_cast<std::uint32_t>(*i));
            h = mix(h, n, 8);
        } else {
            const auto& s = std::get<std::string>(value);
            put64(n, 0x200000000ull + s.size());
            h = mix(h, n, 8);
            h = mix(h, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        }
    }
    return avalanche(h);
}

fs::path logPathOf(const fs::path& save) {
    fs::path p = save;
    p += "-log";
    return p;
}

LogReading readLog(std::span<const std::uint8_t> bytes, std::uint64_t fileFp) {
    LogReading r;
    if (bytes.empty()) return r; // an empty file holds nothing to lose
    auto damaged = [&](std::string what) {
        r.state = LogReading::State::Damaged;
        r.what = std::move(what);
        r.records.clear();
        return r;
    };
    LogHeader slots[2];
    bool valid[2] = {false, false};
    for (int i = 0; i < 2; ++i)
        valid[i] = bytes.size() >= (i + 1) * kSlotBytes && decodeHeader(bytes.data() + i * kSlotBytes, slots[i]);
    if (!valid[0] && !valid[1]) return damaged("does not read as a log of this game");
    // The slots take turns: when the newest was torn by a power cut, the one before it holds.
    r.header = !valid[1] || (valid[0] && slots[0].seq > slots[1].seq) ? slots[0] : slots[1];
    const LogHeader& h = r.header;
    const auto inRecords = [&](std::uint64_t at) { return at >= RedoLog::kRecordsAt && at % 8 == 0 && at <= h.size; };
    if (h.size < RedoLog::kRecordsAt || !inRecords(h.applied) || !inRecords(h.synced) || h.synced < h.applied ||
        (h.pendingEnd != 0 && (!inRecords(h.pendingEnd) || h.pendingEnd < h.applied)))
        return damaged("has a header that makes no sense");
    r.wrongSize = h.size != bytes.size();

    std::uint64_t at = h.applied;
    for (LogRecord rec; readRecord(bytes, h, at, rec); at = rec.next) r.records.push_back(std::move(rec));
    r.validEnd = at;
    // What the worker had synced was on the disk: a record there that does not read is damage,
    // not the torn tail of a kill or a power cut.
    if (at < h.synced) return damaged("is damaged at " + offsetText(at) + ", before the end of what was synced");
    r.start = h.applied;
    if (r.records.empty()) return r;
    if (fileFp == h.fp) {
        r.state = LogReading::State::Pending;
        return r;
    }
    if (h.pendingEnd != 0 && fileFp == h.pendingFp) {
        // Killed after the file took [applied, pendingEnd) and before the header said so.
        const bool boundary = h.pendingEnd == h.applied ||
                              std::any_of(r.records.begin(), r.records.end(), [&](const LogRecord& x) { return x.next == h.pendingEnd; });
        if (!boundary) return damaged("has a header that makes no sense");
        std::erase_if(r.records, [&](const LogRecord& x) { return x.at < h.pendingEnd; });
        r.start = h.pendingEnd;
        r.state = r.records.empty() ? LogReading::State::Clean : LogReading::State::Pending;
        return r;
    }
    return damaged("holds changes written over another state of this save (a log from another save, or a save "
                   "older or newer than its log)");
}

LogReading readLogFile(const fs::path& path, std::uint64_t fileFp, bool& present) {
    std::error_code ec;
    present = fs::exists(fs::symlink_status(path, ec));
    if (!present) return {};
    // Through the program's one reader: a pipe in its place would hold the game at its start.
    // Never more than the log is made to be, and a little: a huge file is not ours. Nor is a link:
    // the game only ever makes the log as a file, and the mapping would write into what it names.
    std::string why;
    const auto text = readFile(path, 64 * RedoLog::kSize, why, Links::Refuse);
    if (!text) {
        LogReading r;
        r.state = LogReading::State::Damaged;
        r.what = why;
        return r;
    }
    return readLog({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()}, fileFp);
}

// --- the mapping ---------------------------------------------------------------------------------

RedoLog::~RedoLog() {
    if (base_) munmap(base_, size_);
    if (fd_ >= 0) close(fd_); // and with it the lock
}

std::unique_ptr<RedoLog> RedoLog::map(const fs::path& path, int fd, std::string& error) {
    struct stat st{};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kRecordsAt)) {
        error = "its log is too short";
        close(fd);
        return nullptr;
    }
    void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
        error = std::string("its log cannot be mapped (") + std::strerror(errno) + ")";
        close(fd);
        return nullptr;
    }
    std::unique_ptr<RedoLog> log(new RedoLog());
    log->path_ = path;
    log->fd_ = fd;
    log->base_ = static_cast<std::uint8_t*>(p);
    log->size_ = static_cast<std::uint64_t>(st.st_size);
    return log;
}

namespace {

// Another copy of the game playing the same save would append to the same log.
bool lockLog(int fd, std::string& error) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    error = errno == EWOULDBLOCK ? "its log is in use by another copy of the game"
                                 : std::string("its log cannot be locked (") + std::strerror(errno) + ")";
    return false;
}

bool syncFolder(const fs::path& file) {
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

std::unique_ptr<RedoLog> RedoLog::create(const fs::path& path, std::uint64_t fp, std::string& error) {
    fs::path temp = path;
    temp += ".new";
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::string("its log cannot be made (") + std::strerror(errno) + ")";
        return nullptr;
    }
    auto fail = [&](const std::string& why) -> std::unique_ptr<RedoLog> {
        error = "its log cannot be made (" + why + ")";
        close(fd);
        std::error_code ec;
        fs::remove(temp, ec);
        return nullptr;
    };
    if (!lockLog(fd, error)) return fail(error);
    // Every block the mapping will write is taken now, and written (zeros), so a full disk later
    // cannot fault a write and the file system has no blocks to convert under the game's writes.
    if (int rc = posix_fallocate(fd, 0, static_cast<off_t>(kSize)); rc != 0) return fail(std::strerror(rc));
    {
        const std::vector<char> zeros(kSize, 0);
        if (pwrite(fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size()))
            return fail(std::strerror(errno));
    }
    LogHeader h;
    h.size = kSize;
    h.salt = (static_cast<std::uint64_t>(std::random_device{}()) << 32) ^ std::random_device{}();
    h.seq = 1;
    h.generation = 1;
    h.applied = h.synced = kRecordsAt;
    h.fp = fp;
    // Both slots hold it (the first as the one before): the next header goes into the first.
    std::array<std::uint8_t, 2 * kSlotBytes> slots{};
    encodeHeader(h, slots.data() + kSlotBytes);
    h.seq = 0;
    encodeHeader(h, slots.data());
    h.seq = 1;
    if (pwrite(fd, slots.data(), slots.size(), 0) != static_cast<ssize_t>(slots.size())) return fail(std::strerror(errno));
    if (fsync(fd) != 0) return fail(std::strerror(errno));
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) return fail(ec.message());
    syncFolder(path);
    auto log = map(path, fd, error);
    if (!log) return nullptr;
    log->header_ = h;
    log->salt_ = h.salt;
    log->generation_ = h.generation;
    log->end_.store(kRecordsAt, std::memory_order_relaxed);
    return log;
}

std::unique_ptr<RedoLog> RedoLog::open(const fs::path& path, const LogReading& reading, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("its log cannot be opened (") + std::strerror(errno) + ")";
        return nullptr;
    }
    if (!lockLog(fd, error)) {
        close(fd);
        return nullptr;
    }
    auto log = map(path, fd, error);
    if (!log) return nullptr;
    log->header_ = reading.header;
    log->header_.applied = reading.start;
    if (reading.header.pendingEnd != 0 && reading.start == reading.header.pendingEnd)
        log->header_.fp = reading.header.pendingFp;
    log->header_.pendingEnd = log->header_.pendingFp = 0;
    log->salt_ = reading.header.salt;
    log->generation_ = reading.header.generation;
    log->end_.store(reading.validEnd, std::memory_order_relaxed);
    return log;
}

void RedoLog::lock() const {
    // Held for a copy or a few stores; should the other thread lose its processor meanwhile,
    // waiting gives it back.
    for (int spins = 0; busy_.test_and_set(std::memory_order_acquire); ++spins)
        if (spins > 64) std::this_thread::yield();
}
void RedoLog::unlock() const { busy_.clear(std::memory_order_release); }

bool RedoLog::append(std::span<const Row> rows, void (*step)(bool)) {
    std::uint64_t bytes = kRecordHead;
    for (const auto& [key, value] : rows) {
        // What a reading would refuse must not go in: it would end the log there.
        if (key.size() > kMaxKey) return false;
        bytes += rowBytes(key, *value);
    }
    bytes = align8(bytes);
    const bool several = rows.size() > 1;
    lock();
    const std::uint64_t at = end_.load(std::memory_order_relaxed);
    if (at + bytes > size_ || rows.empty() || rows.size() > kMaxRows) {
        unlock();
        return false;
    }
    std::uint8_t* p = base_ + at;
    // The head goes in last: a record cut short by a kill never reads as whole.
    std::size_t off = kRecordHead;
    for (const auto& [key, value] : rows) {
        if (step) step(several);
        const auto* text = std::get_if<std::string>(value);
        put32(p + off, static_cast<std::uint32_t>(key.size()));
        put32(p + off + 4, text ? 1 : 0);
        put32(p + off + 8, text ? static_cast<std::uint32_t>(text->size()) : static_cast<std::uint32_t>(std::get<std::int32_t>(*value)));
        off += 12;
        std::memcpy(p + off, key.data(), key.size());
        off += key.size();
        if (text) {
            std::memcpy(p + off, text->data(), text->size());
            off += text->size();
        }
    }
    std::memset(p + off, 0, bytes - off);
    put32(p + 8, static_cast<std::uint32_t>(bytes));
    put32(p + 12, static_cast<std::uint32_t>(rows.size()));
    if (step && several) step(true);
    put64(p, avalanche(mix(recordSeed(salt_, generation_, at), p + 8, bytes - 8)));
    end_.store(at + bytes, std::memory_order_release);
    unlock();
    return true;
}

std::vector<LogRecord> RedoLog::recordsUpTo(std::uint64_t end) const {
    std::vector<LogRecord> out;
    LogHeader h = header_;
    h.generation = generation_;
    const std::span<const std::uint8_t> bytes(base_, static_cast<std::size_t>(std::min(end, size_)));
    std::uint64_t at = header_.applied;
    for (LogRecord rec; at < end && readRecord(bytes, h, at, rec); at = rec.next) out.push_back(std::move(rec));
    return out;
}

bool RedoLog::syncRecords(std::uint64_t) { return syncRange(base_, static_cast<std::size_t>(size_)); }

bool RedoLog::writeHeader(const LogHeader& h) {
    header_ = h;
    header_.seq += 1;
    encodeHeader(header_, base_ + (header_.seq % 2) * kSlotBytes);
    return true;
}

bool RedoLog::writePending(std::uint64_t end, std::uint64_t fpAfter) {
    LogHeader h = header_;
    h.synced = end;
    h.pendingEnd = end;
    h.pendingFp = fpAfter;
    writeHeader(h);
    return syncRange(base_, kRecordsAt);
}

bool RedoLog::finish(std::uint64_t end, std::uint64_t fpAfter, void (*step)(int)) {
    LogHeader h = header_;
    h.applied = h.synced = end;
    h.fp = fpAfter;
    h.pendingEnd = h.pendingFp = 0;
    writeHeader(h);
    if (!syncRange(base_, kRecordsAt)) return false;
    if (step) step(static_cast<int>(LogStep::Reset));
    // Starting over while the game appends would lose its record: only when nothing came after.
    lock();
    const bool idle = end_.load(std::memory_order_relaxed) == end;
    if (idle && end > kRecordsAt) {
        h = header_;
        h.generation += 1;
        h.applied = h.synced = kRecordsAt;
        writeHeader(h); // in the page cache before the game's next record: a kill keeps it
        generation_ = h.generation;
        end_.store(kRecordsAt, std::memory_order_release);
    }
    unlock();
    return !idle || syncRange(base_, kRecordsAt);
}

void RedoLog::prepareAhead() {
#ifdef MADV_POPULATE_WRITE
    constexpr std::uint64_t kPage = 4096, kAhead = 2 * kPage;
    const std::uint64_t from = end_.load(std::memory_order_acquire) & ~(kPage - 1);
    if (from >= size_) return;
    // Older systems refuse the advice: the game thread then takes the fault itself.
    madvise(base_ + from, static_cast<std::size_t>(std::min(kAhead, size_ - from)), MADV_POPULATE_WRITE);
#endif
}

bool RedoLog::restart(std::uint64_t fpNow) {
    LogHeader h = header_;
    h.generation += 1;
    h.applied = h.synced = kRecordsAt;
    h.fp = fpNow;
    h.pendingEnd = h.pendingFp = 0;
    writeHeader(h);
    generation_ = h.generation;
    end_.store(kRecordsAt, std::memory_order_release);
    return syncRange(base_, kRecordsAt);
}

} // namespace vigil::sqlite
