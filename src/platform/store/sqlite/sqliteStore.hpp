#pragma once

#include "platform/store/saveFormat.hpp"
#include "platform/store/store.hpp"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>

namespace vigil {

class Log;

/// The progress store kept in an SQLite file. Reads come from a copy held in memory, so they
/// always give what was last written, even when the disk refused the write. A write is in the
/// file's write-ahead log when the call returns, so a kill of the process cannot lose it; the
/// syncs that protect against a power cut run on a worker thread at most a quarter second later,
/// never on the game's. A write the disk refuses is kept and tried again with the next one.
/// Made by `openSaveStore`.
class SqliteStore final : public Store {
public:
    ~SqliteStore() override;

    void setInt(std::string_view key, std::int32_t value) override;
    std::int32_t getInt(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    std::string getString(std::string_view key) override;
    bool hasKey(std::string_view key) override;
    std::vector<Entry> entries() override;
    void beginGroup() override;
    void endGroup() override;
    bool keeping() const override;
    void retry() override;
    std::string workerNote() const override;
    const Backup* offeredBackup() const override;

    const std::filesystem::path& path() const;

    struct Impl;

private:
    explicit SqliteStore(std::unique_ptr<Impl> impl);
    friend std::unique_ptr<Store> openSaveStore(const std::filesystem::path&, Log&, const SaveFormat*,
                                                struct SaveOpening*);

    std::unique_ptr<Impl> impl_;
};

/// What opening the save found, for telling the player.
struct SaveOpening {
    /// The file there could not be read as a save and was moved to `movedTo`; `backup` is the
    /// newest sound backup beside it, offered in its place, or empty.
    bool movedAside = false;
    std::filesystem::path movedTo;
    std::filesystem::path backup;
    /// False when progress will not reach the disk (for now, or for this whole session).
    bool keeping = true;
    /// The save's redo log could not be used (damaged, not a file, not this save's) and was left
    /// out: the save plays as it was before its last changes.
    bool logLeftOut = false;
};

/// A backup of a save: a sound save file of its own beside it, `<name>.backup-<date>-<time>`.
struct SaveBackup {
    std::filesystem::path path;
    std::int64_t secondsOld = 0;
    std::vector<Store::Entry> entries;
};

/// The newest backup of the save at `path` that reads as a sound save, if any.
std::optional<SaveBackup> newestSoundBackup(const std::filesystem::path& path, const SaveFormat* format);

/// `vigil save restore`: puts the newest sound backup in place of the save at `path` (a link is
/// followed), keeping the save it replaces as `<name>.replaced-<date>-<time>` with its side files.
/// One line to `out`; 0 when restored, 1 when there is no sound backup, the save is open in a
/// running game, or a step failed (then nothing is lost).
int restoreSaveFile(const std::filesystem::path& path, std::ostream& out, const SaveFormat* format);

/// Opens the save at `path`, making its folder and the file when needed; a symbolic link is
/// followed and its target made. Never fatal: a file that cannot be read as a save (not a
/// database, damaged, or holding a key `format` does not know) is moved aside to
/// `<name>.broken-<date>-<time>` (with its side files) and a new one is started; a sound file
/// whose redo log is damaged or not its own plays without it, the log moved aside alone; a save
/// that is sound but cannot be written now (a full or read-only disk, another program's lock) is
/// read and played in memory, and writing is tried again later. Each of these is one error line.
/// A key holding a value of the wrong kind reads as its default, with one warning.
std::unique_ptr<Store> openSaveStore(const std::filesystem::path& path, Log& log, const SaveFormat* format = nullptr,
                                     SaveOpening* opening = nullptr);

/// Checks the save at `path` without changing it, by the same rules as the loader: prints one
/// line and returns 0 when it is sound, 1 when it is missing or would not be usable.
int checkSaveFile(const std::filesystem::path& path, std::ostream& out, const SaveFormat* format = nullptr);

/// Every key of the save at `path`, read without changing the file; false (with `why`) when it
/// is not a sound save.
bool readSaveFile(const std::filesystem::path& path, const SaveFormat* format, std::vector<Store::Entry>& entries,
                  std::string& why);

/// $XDG_DATA_HOME/vigil/save.db, else ~/.local/share/vigil/save.db.
std::filesystem::path defaultSavePath();

/// For the kill test only: called in the game thread before each row of a write goes to the file
/// and before each commit, so a test can end the process at that very point. `inTransaction` is
/// true inside a write of several rows (a group), which a kill must leave all or nothing.
void setSaveFaultPoint(void (*hook)(bool inTransaction));
/// For the power-cut tests only: every connection to a save from now on goes through the SQLite
/// VFS of this name (registered by the caller); null for SQLite's own.
void setSaveVfs(const char* name);
/// For the kill test only: called on the save's worker thread at each step of applying its log to
/// the file (the steps in order: 0 log synced, 1 pending header, 2 each row, 3 commit, 4 applied
/// header, 5 start over, 6 done).
void setSaveWorkerFaultPoint(void (*hook)(int step));

} // namespace vigil
