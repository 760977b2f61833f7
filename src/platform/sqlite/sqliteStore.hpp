#pragma once

#include "platform/store.hpp"

#include <filesystem>
#include <iosfwd>
#include <memory>

namespace vigil {

class Log;

/// The progress store kept in an SQLite file. Reads come from a copy held in memory, so they
/// always give what was last written, even when the disk refused the write; writes go through to
/// the file at once and are on disk when the call returns. Made by `openSaveStore`.
class SqliteStore final : public Store {
public:
    ~SqliteStore() override;

    void setInt(std::string_view key, std::int32_t value) override;
    std::int32_t getInt(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    std::string getString(std::string_view key) override;
    bool hasKey(std::string_view key) override;
    std::vector<Entry> entries() override;

    const std::filesystem::path& path() const;

    struct Impl;

private:
    explicit SqliteStore(std::unique_ptr<Impl> impl);
    friend std::unique_ptr<Store> openSaveStore(const std::filesystem::path& path, Log& log);

    std::unique_ptr<Impl> impl_;
};

/// Opens the save at `path`, making its folder and the file when needed. Never fatal: a save that
/// cannot be read is moved aside to `<name>.broken-<date>-<time>` (with its side files) and a new
/// one is started; when no file can be used at all, the game goes on with a `MemoryStore`.
/// Either way exactly one error line tells what happened.
std::unique_ptr<Store> openSaveStore(const std::filesystem::path& path, Log& log);

/// Checks the save at `path` without changing it: prints one line and returns 0 when it is sound,
/// 1 when it is missing or would not be usable.
int checkSaveFile(const std::filesystem::path& path, std::ostream& out);

/// $XDG_DATA_HOME/vigil/save.db, else ~/.local/share/vigil/save.db.
std::filesystem::path defaultSavePath();

} // namespace vigil
