// What a file holds, found by reading only: the examination every open starts with, and the
// `vigil save check` command, which must not change the file it looks at.

#include "platform/core/fileText.hpp"
#include "platform/store/sqlite/sqliteSupport.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vigil {

namespace fs = std::filesystem;
using namespace sqlite;

namespace {

bool kvHasOurShape(sqlite3* db) {
    struct Column {
        const char* name;
        const char* type;
        int notNull;
        int pk;
    };
    static constexpr std::array<Column, 2> expected{{{"k", "TEXT", 1, 1}, {"v", "", 1, 0}}};

    StmtHandle cols = prepare(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('kv') ORDER BY cid");
    if (!cols) return false;
    std::size_t n = 0;
    while (sqlite3_step(cols.get()) == SQLITE_ROW) {
        if (n == expected.size()) return false;
        const Column& want = expected[n++];
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(cols.get(), 1));
        if (!name || sqlite3_stricmp(name, want.name) != 0) return false;
        if (sqlite3_stricmp(type ? type : "", want.type) != 0) return false;
        if (sqlite3_column_int(cols.get(), 2) != want.notNull) return false;
        if (sqlite3_column_int(cols.get(), 3) != want.pk) return false;
    }
    if (n != expected.size()) return false;

    StmtHandle kind = prepare(db, "SELECT type, wr FROM pragma_table_list WHERE schema='main' AND name='kv'");
    if (!kind || sqlite3_step(kind.get()) != SQLITE_ROW) return false;
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(kind.get(), 0));
    return type && std::string_view(type) == "table" && sqlite3_column_int(kind.get(), 1) == 1;
}

std::string immutableUri(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = path;
    // The empty authority keeps a path that starts with "//" from being read as a host name.
    std::string uri = "file://";
    for (unsigned char c : abs.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                           c == '.' || c == '_' || c == '-' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    uri += "?mode=ro&immutable=1";
    return uri;
}

// Opens `path` to read. Even a read-only connection makes or writes the -shm of a WAL database
// with a -wal beside it, and a hot -journal would have to be rolled back: such a file is read from
// a copy of our own (`readCopy`), opened to write so that SQLite may recover it there. With
// neither beside it, nobody has the save open and the main file holds everything, so it is read
// as immutable, touching nothing.
enum class Reading { InPlace, OwnCopy };

DbHandle openToRead(const fs::path& path, Reading how, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = how == Reading::InPlace ? sqlite3_open_v2(immutableUri(path).c_str(), &raw,
                                                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, saveVfs)
                                           : sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, saveVfs);
    DbHandle db(raw);
    if (rc != SQLITE_OK) {
        error = "cannot be opened (" + oneLine(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)) + ")";
        return nullptr;
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    return db;
}

Finding readWith(const fs::path& path, Reading how, const SaveFormat* format, Cache& rows) {
    std::string error;
    DbHandle db = openToRead(path, how, error);
    if (!db) return {Verdict::Unavailable, error};
    Finding found = examine(db.get());
    if (found.verdict != Verdict::Sound) return found;
    return loadRows(db.get(), rows, format);
}

std::uint32_t bigEndian32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Whether SQLite would take anything from the side file `side` of a save: a -wal or a -journal
// that does not start with a header of SQLite's own is passed over by it whole (a -wal is then
// empty, a -journal plays back nothing), so the save reads the same without it. Read without it,
// it is neither copied nor opened: a hollow -wal of 100 GB (made in a moment) costs nothing.
bool sideFileCounts(const fs::path& file, std::string_view side) {
    std::string error;
    const auto head = readFileStart(file, 32, SIZE_MAX, error);
    if (!head || head->empty()) return false;
    if (side == "-journal") return head->rfind(std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8), 0) == 0;
    // The WAL's header: its magic (the last bit says the order of its checksum's words), the
    // format 3007000, a page size, and the checksum of its first 24 bytes.
    if (head->size() < 32) return false;
    const std::uint32_t magic = bigEndian32(*head, 0);
    if ((magic & ~1u) != 0x377f0682u || bigEndian32(*head, 4) != 3007000u) return false;
    std::uint32_t s0 = 0, s1 = 0;
    for (std::size_t at = 0; at < 24; at += 8) {
        auto word = [&](std::size_t w) {
            const std::uint32_t v = bigEndian32(*head, w);
            return (magic & 1) ? v : __builtin_bswap32(v);
        };
        s0 += word(at) + s1;
        s1 += word(at + 4) + s0;
    }
    return s0 == bigEndian32(*head, 24) && s1 == bigEndian32(*head, 28);
}

} // namespace

namespace sqlite {

namespace {

// What identifies a state of a file: it changed when any of these did.
struct Stamp {
    bool present = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    bool operator==(const Stamp& o) const {
        return present == o.present && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Stamp stampOf(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// A folder of our own for a copy, removed with everything in it.
class CopyFolder {
public:
    CopyFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "vigil-check-XXXXXX").string();
        if (ec) pattern = "/tmp/vigil-check-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~CopyFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The file and its -wal copied aside and read there, so SQLite's reading (the -shm it makes,
// the WAL's recovery) happens beside the copy. A copy taken while the game wrote either file
// may mix two moments: it is taken again until neither changed while it was made.
Finding readCopy(const fs::path& path, const SaveFormat* format, Cache& rows) {
    const CopyFolder folder;
    if (folder.path().empty()) return {Verdict::Unavailable, "cannot be read now (no folder for a copy of it)"};
    static constexpr std::array<const char*, 2> kSides{"-wal", "-journal"};
    const fs::path copy = folder.path() / "save.db";
    for (int attempt = 0;; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Stamp file = stampOf(path), wal = stampOf(withSuffix(path, kSides[0])),
                    journal = stampOf(withSuffix(path, kSides[1]));
        std::error_code ec;
        for (const char* side : {"", "-wal", "-journal", "-shm"}) fs::remove(withSuffix(copy, side), ec);
        fs::copy_file(path, copy, ec);
        if (ec) return {Verdict::Unavailable, "cannot be read now (" + ec.message() + ")"};
        for (const char* side : kSides) {
            if (!pathExists(withSuffix(path, side)) || !sideFileCounts(withSuffix(path, side), side)) continue;
            fs::copy_file(withSuffix(path, side), withSuffix(copy, side), ec);
            if (ec)
                return {Verdict::Unavailable,
                        std::string("cannot be read now (its ") + side + ": " + ec.message() + ")"};
        }
        const bool still = stampOf(path) == file && stampOf(withSuffix(path, kSides[0])) == wal &&
                           stampOf(withSuffix(path, kSides[1])) == journal;
        if (still || attempt == 9) break;
    }
    rows.clear();
    return readWith(copy, Reading::OwnCopy, format, rows);
}

Finding readFileOnly(const fs::path& path, const SaveFormat* format, Cache& rows) {
    if (const std::string why = sideFilesNotPlain(path); !why.empty()) return {Verdict::Unavailable, why};
    const auto alone = [&] {
        return !sideFileCounts(withSuffix(path, "-wal"), "-wal") &&
               !sideFileCounts(withSuffix(path, "-journal"), "-journal");
    };
    if (alone()) {
        Finding found = readWith(path, Reading::InPlace, format, rows);
        // Should the game have opened it meanwhile (a -wal appeared), that reading may be stale.
        if (alone()) return found;
        rows.clear();
    }
    return readCopy(path, format, rows);
}

} // namespace

Finding readOnly(const fs::path& path, const SaveFormat* format, Cache& rows) {
    // The file and its log are read one after the other: while the game plays and applies the
    // log, the two may not fit together for a moment. Damage stays; that moment passes.
    Finding found{Verdict::Sound, {}};
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        rows.clear();
        Finding file = readFileOnly(path, format, rows);
        if (file.verdict != Verdict::Sound && file.verdict != Verdict::Fresh) return file;
        bool present = false;
        const LogReading log = readLogFile(logPathOf(path), fingerprint(rows), present);
        if (file.verdict == Verdict::Fresh && log.records.empty() && log.state != LogReading::State::Damaged)
            return file;
        found = withLog(log, rows, format);
        found.notes.insert(found.notes.begin(), file.notes.begin(), file.notes.end());
        // An empty file whose log is left out is a new save, as the game makes it.
        if (file.verdict == Verdict::Fresh && !found.logLeftOut.empty()) found.verdict = Verdict::Fresh;
        if ((found.verdict == Verdict::Sound || found.verdict == Verdict::Fresh) && found.logLeftOut.empty())
            return found;
    }
    return found;
}

} // namespace sqlite

namespace {

// One line about the file at `path`; true when it is a sound save.
bool describeSave(const fs::path& path, const SaveFormat* format, std::ostream& out) {
    const std::string name = "save file " + shownPath(path);
    if (!pathExists(path)) {
        out << name << " does not exist\n";
        return false;
    }
    Cache rows;
    const Finding found = readOnly(path, format, rows);
    // What the game would read past, on the same line.
    std::string besides;
    for (const auto& note : found.notes) besides += "; it " + note;
    if (!found.logLeftOut.empty()) besides += "; it " + found.logLeftOut + ", which the game leaves out";
    if (found.verdict != Verdict::Sound) {
        out << oneLine(name + " " + (found.verdict == Verdict::Fresh ? "is an empty database" : found.what) + besides,
                       2000)
            << "\n";
        return false;
    }
    out << oneLine(name + " is sound (" + std::to_string(rows.size()) + (rows.size() == 1 ? " entry)" : " entries)") +
                       besides,
                   2000)
        << "\n";
    return true;
}

} // namespace

namespace sqlite {

Finding readFailure(sqlite3* db, int rc) {
    const std::string msg = oneLine(sqlite3_errmsg(db));
    switch (primary(rc)) {
    case SQLITE_NOTADB:
        return {Verdict::Broken, "is not a database"};
    case SQLITE_CORRUPT:
        return {Verdict::Broken, "is damaged (" + msg + ")"};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {Verdict::Unavailable, "is locked by another program (" + msg + ")"};
    case SQLITE_FORMAT:
        return {Verdict::Broken, "is not in a format SQLite can read (" + msg + ")"};
    default:
        // A full disk, an I/O error, a missing permission: nothing against the file itself.
        return {Verdict::Unavailable, "cannot be read now (" + msg + ")"};
    }
}

std::optional<Finding> pragmaInt(sqlite3* db, const char* sql, std::int64_t& out) {
    StmtHandle stmt = prepare(db, sql);
    if (!stmt) return readFailure(db, sqlite3_errcode(db));
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return readFailure(db, rc);
    out = sqlite3_column_int64(stmt.get(), 0);
    return std::nullopt;
}

Finding examine(sqlite3* db) {
    std::int64_t appId = 0;
    // The first read of the header is where a file of junk shows itself (SQLITE_NOTADB).
    if (auto bad = pragmaInt(db, "PRAGMA application_id", appId)) return *bad;

    {
        StmtHandle check = prepare(db, "PRAGMA quick_check");
        if (!check) return readFailure(db, sqlite3_errcode(db));
        const int rc = sqlite3_step(check.get());
        if (rc != SQLITE_ROW) return readFailure(db, rc);
        const auto* first = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
        if (!first || std::string_view(first) != "ok")
            return {Verdict::Broken, "failed its integrity check (" + oneLine(first ? first : "?") + ")"};
    }

    std::int64_t objects = 0;
    if (auto bad = pragmaInt(db, "SELECT count(*) FROM sqlite_schema", objects)) return *bad;

    if (appId != kApplicationId) {
        if (appId == 0 && objects == 0) return {Verdict::Fresh, "is empty"};
        char id[16];
        std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(appId));
        return {Verdict::Broken, appId == 0 ? std::string("is another program's database")
                                            : std::string("is not a Vigil save (application id ") + id + ")"};
    }

    std::int64_t version = 0;
    if (auto bad = pragmaInt(db, "PRAGMA user_version", version)) return *bad;
    // A later game may have changed the layout; leave its save alone rather than misread it.
    if (version > kFormatVersion)
        return {Verdict::Refused, "was written by a newer version of Vigil (format " + std::to_string(version) + ")"};
    if (!kvHasOurShape(db)) return {Verdict::Broken, "has an unexpected layout"};
    return {Verdict::Sound, "is sound"};
}

} // namespace sqlite

int checkSaveFile(const fs::path& path, std::ostream& out, const SaveFormat* format) {
    return describeSave(path, format, out) ? 0 : 1;
}

bool readSaveFile(const fs::path& path, const SaveFormat* format, std::vector<Store::Entry>& entries,
                  std::string& why) {
    entries.clear();
    if (!pathExists(path)) {
        why = "does not exist";
        return false;
    }
    Cache rows;
    const Finding found = readOnly(path, format, rows);
    if (found.verdict != Verdict::Sound) {
        why = found.verdict == Verdict::Fresh ? "is an empty database" : found.what;
        return false;
    }
    for (auto& [k, v] : rows) entries.push_back({k, std::move(v)});
    return true;
}

} // namespace vigil
