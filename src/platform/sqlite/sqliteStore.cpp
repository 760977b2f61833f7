// The store itself: reads from the copy in memory, every write straight through to the file.

#include "platform/sqlite/sqliteSupport.hpp"

#include "platform/log.hpp"

#include <cmath>
#include <limits>

namespace vigil {

using namespace sqlite;

namespace {

// One statement serves both a new key and an overwrite: when k already exists, excluded.v is the
// value the insert tried to store, so a key keeps a single row.
constexpr const char* kUpsertSql = "INSERT INTO kv(k, v) VALUES(?1, ?2) ON CONFLICT(k) DO UPDATE SET v = excluded.v";

// Clamps instead of wrapping: 3000000000 in the file is read as 2147483647.
std::int32_t saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : v > hi ? hi : v);
}

std::int32_t saturate(double v) {
    // NaN would fail both range checks below and reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    // In range by now, so the cast is defined; it drops the fraction, 2.9 to 2 and -2.9 to -2.
    return static_cast<std::int32_t>(v);
}

// Texts come out as UTF-8 whatever the file's encoding, blobs byte for byte.
std::string columnBytes(sqlite3_stmt* stmt, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col); // after column_text: the UTF-8 length
    // The explicit length keeps zero bytes inside the value; a null pointer, as for a NULL column,
    // becomes an empty string.
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string{};
}

// Only integers and texts are ever written; anything else got there by hand, and is read as the
// nearest thing we have rather than rejected, so one odd row does not cost the whole save.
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
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must stay alive
    // until the statement has been stepped and its bindings cleared.
    sqlite3_bind_text64(stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

} // namespace

namespace sqlite {

std::string oneLine(std::string_view text, std::size_t limit) {
    std::string out;
    for (char c : text) {
        // Tested before each character, so with a limit of 80 a plain text of 80 comes back whole
        // and one of 81 becomes 80 characters plus the dots.
        if (out.size() >= limit) {
            out += "...";
            break;
        }
        if (c == '\n') {
            // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative
            // there and turn into question marks.
            out += "; ";
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            out += '?';
        } else {
            out += c;
        }
    }
    return out;
}

// Returns SQLITE_OK only after the last row; on an error the rows read so far remain in the map,
// so callers must check the result.
int loadRows(sqlite3* db, Cache& into) {
    StmtHandle rows = prepare(db, "SELECT k, v FROM kv");
    if (!rows) return sqlite3_errcode(db);
    int rc;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW)
        into.emplace(columnBytes(rows.get(), 0), columnValue(rows.get(), 1));
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

} // namespace sqlite

SqliteStore::Impl::~Impl() {
    // Last chance for changes that failed earlier; what still fails is counted in the log.
    retryUnsaved();
    if (!unsaved.empty())
        log.error("save file " + path.string() + ": " + std::to_string(unsaved.size()) +
                  " change(s) could not be written and are lost");
    // A statement must be finalized before its connection can close.
    upsert.reset();
}

// Takes the connection as an argument because openFile calls this before it hands db over.
bool SqliteStore::Impl::prepareWrites(sqlite3* connection) {
    upsert = prepare(connection, kUpsertSql, SQLITE_PREPARE_PERSISTENT);
    return upsert != nullptr;
}

bool SqliteStore::Impl::writeRow(std::string_view key, const Value& value) {
    sqlite3_stmt* s = upsert.get();
    bindText(s, 1, key);
    if (const auto* i = std::get_if<std::int32_t>(&value))
        sqlite3_bind_int(s, 2, *i);
    else
        bindText(s, 2, std::get<std::string>(value));
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    // Copied before the reset, since a later SQLite call may replace the connection's message.
    if (!ok) lastError = oneLine(sqlite3_errmsg(db.get()));
    // Without the reset the next bind on this statement would be refused.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
}

// Only keys are remembered; the value comes from the cache, so a key changed several times is
// written once, with its latest value. The first failure ends the pass and leaves that key and the
// rest for the next one.
void SqliteStore::Impl::retryUnsaved() {
    for (auto it = unsaved.begin(); it != unsaved.end();) {
        auto found = cache.find(*it);
        if (found != cache.end() && !writeRow(found->first, found->second)) return;
        it = unsaved.erase(it);
    }
}

void SqliteStore::Impl::set(std::string_view key, Value value) {
    // The cache changes before the file, so reads see the new value even if the write fails.
    auto [it, inserted] = cache.insert_or_assign(std::string(key), std::move(value));
    if (!writeRow(it->first, it->second)) {
        unsaved.insert(it->first);
        log.error("save file " + path.string() + ": could not write \"" + oneLine(it->first, 80) + "\": " + lastError);
        return;
    }
    // This key has just reached the file, so it is dropped before the retry; a successful write is
    // also the sign that older failures may now go through.
    unsaved.erase(it->first);
    if (!unsaved.empty()) retryUnsaved();
}

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SqliteStore::~SqliteStore() = default;

void SqliteStore::setInt(std::string_view key, std::int32_t value) { impl_->set(key, value); }

// A missing key and a key holding text both give 0; hasKey tells a missing key from a stored 0.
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
    // No conversion: a key holding an integer gives an empty string, not its digits.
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

const std::filesystem::path& SqliteStore::path() const { return impl_->path; }

} // namespace vigil
