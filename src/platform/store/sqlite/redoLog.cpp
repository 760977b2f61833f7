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
    const std::uint64_t fields[] = {h.size,   h.salt, h.seq,        h.generation, h.applied,
                                    h.synced, h.fp,   h.pendingEnd, h.pendingFp};
    for (std::size_t i = 0; i < 9; ++i) put64(slot + 16 + 8 * i, fields[i]);
    put64(slot + kHeaderBytes, avalanche(mix(kSeed, slot, kHeaderBytes)));
}

bool decodeHeader(const std::uint8_t* slot, LogHeader& h) {
    if (std::memcmp(slot, kMagic.data(), kMagic.size()) != 0 || get32(slot + 8) != kVersion) return false;
    if (get64(slot + kHeaderBytes) != avalanche(mix(kSeed, slot, kHeaderBytes))) return false;
    std::uint64_t* fields[] = {&h.size,   &h.salt, &h.seq,        &h.generation, &h.applied,
                               &h.synced, &h.fp,   &h.pendingEnd, &h.pendingFp};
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

// A row of a record as it lies in the log's bytes.
struct RowView {
    std::string_view key;
    bool text = false;
    std::int32_t number = 0;
    std::string_view chars;
};

enum class Read { None, Padding, Record };

// The record placed at `at` in a log of `size` bytes, or None when there is none that reads there.
// `verify` false skips the checksum: for the worker, which reads what this process wrote.
Read readRecord(std::span<const std::uint8_t> bytes, std::uint64_t size, std::uint64_t seed, std::uint64_t at,
                bool verify, std::uint64_t& next, std::vector<RowView>& rows) {
    const std::uint64_t place = placeInRing(at, size);
    const std::uint64_t room = size - place;
    if (place + kRecordHead > bytes.size() || room < kRecordHead) return Read::None;
    const std::uint8_t* p = bytes.data() + place;
    const std::uint64_t length = get32(p + 8);
    const std::uint32_t count = get32(p + 12);
    rows.clear();
    if (count == 0) {
        // Padding to the ring's end: its head alone is checksummed, what it covers is stale.
        if (length != room || (verify && get64(p) != avalanche(mix(seed, p + 8, 8)))) return Read::None;
        next = at + length;
        return Read::Padding;
    }
    if (length < kRecordHead + 12 || length % 8 != 0 || length > room || place + length > bytes.size() ||
        count > kMaxRows)
        return Read::None;
    if (verify && get64(p) != avalanche(mix(seed, p + 8, length - 8))) return Read::None;
    std::size_t off = kRecordHead;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (off + 12 > length) return Read::None;
        const std::uint32_t keyLen = get32(p + off);
        const std::uint32_t kind = get32(p + off + 4);
        const std::uint32_t v = get32(p + off + 8);
        off += 12;
        if (keyLen > kMaxKey || kind > 1 || off + keyLen > length) return Read::None;
        RowView row;
        row.key = {reinterpret_cast<const char*>(p + off), keyLen};
        off += keyLen;
        if (kind == 0) {
            row.number = static_cast<std::int32_t>(v);
        } else {
            if (v > length - off) return Read::None;
            row.text = true;
            row.chars = {reinterpret_cast<const char*>(p + off), v};
            off += v;
        }
        rows.push_back(row);
    }
    if (align8(off) != length) return Read::None;
    next = at + length;
    return Read::Record;
}

// Where reading goes on from `at`: past the end of a lap with no room for a record head left.
std::uint64_t skipShortLap(std::uint64_t at, std::uint64_t size) {
    const std::uint64_t room = size - placeInRing(at, size);
    return room < kRecordHead ? at + room : at;
}

Store::Value valueOf(const RowView& row) {
    if (row.text) return std::string(row.chars);
    return row.number;
}

// The game's log memory: the file itself, mapped and shared with the page cache, so a record
// belongs to the file as soon as it is copied in, and `msync` puts it on the disk.
class MappedFile final : public LogMemory {
public:
    MappedFile(std::uint8_t* base, std::uint64_t size) : base_(base), size_(size) {}
    ~MappedFile() override { munmap(base_, static_cast<std::size_t>(size_)); }
    std::uint8_t* bytes() override { return base_; }
    std::uint64_t size() const override { return size_; }
    bool sync(std::uint64_t from, std::uint64_t n) override {
        const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const std::uint64_t start = from & ~(page - 1);
        if (start >= size_) return true;
        return msync(base_ + start, static_cast<std::size_t>(std::min(from + n, size_) - start), MS_SYNC) == 0;
    }
    void prepare([[maybe_unused]] std::uint64_t from, [[maybe_unused]] std::uint64_t n) override {
#ifdef MADV_POPULATE_WRITE
        // Older systems refuse the advice: the game thread then takes the fault itself.
        const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
        const std::uint64_t start = from & ~(page - 1);
        if (start < size_)
            madvise(base_ + start, static_cast<std::size_t>(std::min(from + n, size_) - start), MADV_POPULATE_WRITE);
#endif
    }

private:
    std::uint8_t* base_;
    std::uint64_t size_;
};

std::unique_ptr<LogMemory> mapFile(int fd, std::uint64_t size, std::string& error) {
    void* p = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        error = std::string("its log cannot be mapped (") + std::strerror(errno) + ")";
        return nullptr;
    }
    return std::make_unique<MappedFile>(static_cast<std::uint8_t*>(p), size);
}

LogMemoryMaker memoryMaker = nullptr;

} // namespace

void setLogMemoryMaker(LogMemoryMaker maker) { memoryMaker = maker; }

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
    const auto aligned = [](std::uint64_t at) { return at >= RedoLog::kRecordsAt && at % 8 == 0; };
    // Nothing waiting may span more than the ring: the game never writes over what is not applied.
    const std::uint64_t ring = h.size > RedoLog::kRecordsAt ? h.size - RedoLog::kRecordsAt : 0;
    if (h.size < RedoLog::kRecordsAt + kRecordHead || h.size % 8 != 0 || h.size > (std::uint64_t{1} << 32) ||
        !aligned(h.applied) || !aligned(h.synced) || h.synced < h.applied || h.synced - h.applied > ring ||
        (h.pendingEnd != 0 && (!aligned(h.pendingEnd) || h.pendingEnd < h.applied || h.pendingEnd - h.applied > ring)))
        return damaged("has a header that makes no sense");
    r.wrongSize = h.size != bytes.size();

    // Killed (or cut) after the file took the pending records and before the next header: they
    // may have been written over since, and the file needs only what follows them.
    const bool tookPending = h.pendingEnd != 0 && fileFp == h.pendingFp;
    std::vector<RowView> rows;
    const auto scan = [&](std::uint64_t from) {
        r.records.clear();
        std::uint64_t at = from;
        for (;;) {
            at = skipShortLap(at, h.size);
            std::uint64_t next = 0;
            const Read got = at - from < ring
                                 ? readRecord(bytes, h.size, recordSeed(h.salt, h.generation, at), at, true, next, rows)
                                 : Read::None;
            if (got == Read::None) break;
            if (got == Read::Record) {
                LogRecord rec;
                rec.at = at;
                rec.next = next;
                for (const RowView& row : rows) rec.rows.push_back({std::string(row.key), valueOf(row)});
                r.records.push_back(std::move(rec));
            }
            at = next;
        }
        return at;
    };
    r.start = tookPending ? h.pendingEnd : h.applied;
    r.validEnd = scan(r.start);
    if (tookPending || fileFp == h.fp) {
        r.state = r.records.empty() ? LogReading::State::Clean : LogReading::State::Pending;
        return r;
    }
    // Neither state the log knows: with nothing waiting for it, no file is wrong for it (a
    // restored copy of the save); with records waiting, it was written over another file.
    if (r.records.empty() && h.pendingEnd != 0) r.validEnd = scan(h.pendingEnd);
    if (r.records.empty()) return r;
    return damaged("holds changes written over another state of this save (a log from another save, or a save "
                   "older or newer than its log)");
}

LogReading readLogFile(const fs::path& path, std::uint64_t fileFp, bool& present) {
    std::error_code ec;
    const auto own = fs::symlink_status(path, ec);
    present = fs::exists(own);
    if (!present) return {};
    // Through the program's one reader: a pipe in its place would hold the game at its start.
    // Never more than the log is made to be, and a little: a huge file is not ours. Nor is a link:
    // the game only ever makes the log as a file, and the mapping would write into what it names.
    // Whatever stands there instead (a folder, a link, one to nothing, a pipe) is refused alike,
    // and the save is judged without it.
    std::string why;
    const auto text = readFile(path, 4 * RedoLog::kSize, why, Links::Refuse);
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
    memory_.reset();
    if (fd_ >= 0) close(fd_); // and with it the lock
}

std::unique_ptr<RedoLog> RedoLog::map(const fs::path& path, int fd, std::string& error) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kRecordsAt)) {
        error = "its log is too short";
        close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    auto memory = (memoryMaker ? memoryMaker : mapFile)(fd, size, error);
    if (!memory) {
        close(fd);
        return nullptr;
    }
    std::unique_ptr<RedoLog> log(new RedoLog());
    log->path_ = path;
    log->fd_ = fd;
    log->base_ = memory->bytes();
    log->size_ = size;
    log->ring_ = size - kRecordsAt;
    log->memory_ = std::move(memory);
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

} // namespace

std::unique_ptr<RedoLog> RedoLog::create(const fs::path& path, std::uint64_t fp, std::string& error,
                                         std::uint64_t size) {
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
    // Every block the mapping will write is taken now, so a full disk later cannot fault a write;
    // the part that ordinary play uses (the log starts over every round) is written, zeros, so
    // the file system has no blocks to convert under the game's writes there.
    if (size < kRecordsAt + kRecordHead || size % 8 != 0) return fail("a log of " + std::to_string(size) + " bytes");
    if (int rc = posix_fallocate(fd, 0, static_cast<off_t>(size)); rc != 0) return fail(std::strerror(rc));
    {
        const std::vector<char> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(size, kWrittenAhead)), 0);
        if (pwrite(fd, zeros.data(), zeros.size(), 0) != static_cast<ssize_t>(zeros.size()))
            return fail(std::strerror(errno));
    }
    LogHeader h;
    h.size = size;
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
    if (pwrite(fd, slots.data(), slots.size(), 0) != static_cast<ssize_t>(slots.size()))
        return fail(std::strerror(errno));
    if (fsync(fd) != 0) return fail(std::strerror(errno));
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) return fail(ec.message());
    syncFolderOf(path);
    auto log = map(path, fd, error);
    if (!log) return nullptr;
    log->header_ = h;
    log->durableSlot_ = static_cast<int>(h.seq % 2);
    log->salt_ = h.salt;
    log->generation_ = h.generation;
    log->applied_.store(kRecordsAt, std::memory_order_relaxed);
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
    // A log grown or cut short since it was made is placed as it was made; what it lacks does
    // not read, and it is made again once applied.
    log->size_ = reading.header.size;
    log->ring_ = log->size_ - kRecordsAt;
    log->header_ = reading.header;
    log->durableSlot_ = static_cast<int>(reading.header.seq % 2);
    log->header_.applied = reading.start;
    if (reading.header.pendingEnd != 0 && reading.start == reading.header.pendingEnd)
        log->header_.fp = reading.header.pendingFp;
    log->header_.pendingEnd = log->header_.pendingFp = 0;
    log->salt_ = reading.header.salt;
    log->generation_ = reading.header.generation;
    log->applied_.store(reading.start, std::memory_order_relaxed);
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
    if (rows.empty() || rows.size() > kMaxRows || bytes > ring_) return false;
    const bool several = rows.size() > 1;
    lock();
    const std::uint64_t from = end_.load(std::memory_order_relaxed);
    // A record never straddles the ring's end: what is left of the lap is padding.
    const std::uint64_t room = size_ - placeInRing(from, size_);
    const std::uint64_t padding = bytes > room ? room : 0;
    const std::uint64_t at = from + padding;
    if (at + bytes - applied_.load(std::memory_order_acquire) > ring_) {
        unlock();
        return false;
    }
    const std::uint64_t seed = recordSeed(salt_, generation_, at);
    std::uint8_t* p = base_ + placeInRing(at, size_);
    // The head goes in last: a record cut short by a kill never reads as whole.
    std::size_t off = kRecordHead;
    for (const auto& [key, value] : rows) {
        if (step) step(several);
        const auto* text = std::get_if<std::string>(value);
        put32(p + off, static_cast<std::uint32_t>(key.size()));
        put32(p + off + 4, text ? 1 : 0);
        put32(p + off + 8, text ? static_cast<std::uint32_t>(text->size())
                                : static_cast<std::uint32_t>(std::get<std::int32_t>(*value)));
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
    put64(p, avalanche(mix(seed, p + 8, bytes - 8)));
    if (padding >= kRecordHead) {
        // After the record: until the padding reads, the lap ends before it, and the record with it.
        std::uint8_t* pad = base_ + placeInRing(from, size_);
        put32(pad + 8, static_cast<std::uint32_t>(padding));
        put32(pad + 12, 0);
        put64(pad, avalanche(mix(recordSeed(salt_, generation_, from), pad + 8, 8)));
    }
    end_.store(at + bytes, std::memory_order_release);
    unlock();
    return true;
}

std::size_t RedoLog::fold(std::uint64_t end, Rows& into) const {
    const std::span<const std::uint8_t> bytes(base_, static_cast<std::size_t>(memory_->size()));
    std::vector<RowView> rows;
    std::size_t records = 0;
    std::uint64_t at = header_.applied;
    while (at < end) {
        at = skipShortLap(at, size_);
        std::uint64_t next = 0;
        const Read got = readRecord(bytes, size_, 0, at, false, next, rows);
        if (got == Read::None) break; // cannot be: the game published it whole
        for (const RowView& row : rows) {
            const auto it = into.find(row.key);
            if (it == into.end())
                into.emplace(std::string(row.key), valueOf(row));
            else if (row.text)
                it->second = std::string(row.chars);
            else
                it->second = row.number;
        }
        records += got == Read::Record ? 1 : 0;
        at = next;
    }
    return records;
}

bool RedoLog::sync() {
    // One flush for the records and the header together: the file takes nothing before both
    // are on the disk, and a header that reached it without its records only names a state the
    // file is still in.
    if (!memory_->sync(0, size_)) return false;
    durableSlot_ = static_cast<int>(header_.seq % 2);
    return true;
}

bool RedoLog::writeHeader(const LogHeader& h) {
    // Into the slot that does not hold the newest header on the disk, so a write torn by a power
    // cut, or one not yet synced, always leaves that one to read.
    const std::uint64_t seq = header_.seq + 1;
    header_ = h;
    header_.seq = static_cast<int>(seq % 2) != durableSlot_ ? seq : seq + 1;
    encodeHeader(header_, base_ + (header_.seq % 2) * kSlotBytes);
    return true;
}

bool RedoLog::writePending(std::uint64_t end, std::uint64_t fpAfter) {
    LogHeader h = header_;
    h.synced = h.applied;
    h.pendingEnd = end;
    h.pendingFp = fpAfter;
    writeHeader(h);
    return sync();
}

bool RedoLog::finish(std::uint64_t end, std::uint64_t fpAfter, void (*step)(int)) {
    // The header on the disk says the file may hold [applied, end), and the file does: an opening
    // reads on from `end`, so the game may write over what lies before it. Nothing more is
    // written unless the log starts over.
    header_.applied = header_.synced = end;
    header_.fp = fpAfter;
    header_.pendingEnd = header_.pendingFp = 0;
    if (step) step(static_cast<int>(LogStep::Reset));
    // Starting over while the game appends would lose its record: only when nothing came after.
    lock();
    const bool over = end_.load(std::memory_order_relaxed) == end && end > kRecordsAt;
    if (over) {
        LogHeader h = header_;
        h.generation += 1;
        h.applied = h.synced = kRecordsAt;
        writeHeader(h); // in the page cache before the game's next record: a kill keeps it
        generation_ = h.generation;
        end_.store(kRecordsAt, std::memory_order_release);
    }
    applied_.store(header_.applied, std::memory_order_release);
    unlock();
    // Synced before the next header goes into the other slot.
    return !over || sync();
}

void RedoLog::prepareAhead(std::uint64_t bytes) {
    // As far as the game may write before the next round, within a lap.
    const std::uint64_t ahead = std::clamp<std::uint64_t>(bytes, 2 * 4096, ring_ / 4);
    const std::uint64_t at = placeInRing(end_.load(std::memory_order_acquire), size_);
    memory_->prepare(at, std::min(ahead, size_ - at));
    if (size_ - at < ahead) memory_->prepare(kRecordsAt, ahead - (size_ - at));
}

bool RedoLog::restart(std::uint64_t fpNow) {
    LogHeader h = header_;
    h.generation += 1;
    h.applied = h.synced = kRecordsAt;
    h.fp = fpNow;
    h.pendingEnd = h.pendingFp = 0;
    writeHeader(h);
    generation_ = h.generation;
    applied_.store(kRecordsAt, std::memory_order_release);
    end_.store(kRecordsAt, std::memory_order_release);
    return sync();
}

} // namespace vigil::sqlite
