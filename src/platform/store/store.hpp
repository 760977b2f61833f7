#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vigil {

/// The progress store: 32-bit integers and texts under text keys. A key holds one or the other; a
/// write replaces whatever was there. Reading a key that was never written gives 0 or "".
/// Every write survives a kill of the process once the call returns. Writes made between
/// `beginGroup` and `endGroup` (or inside a `Group`) reach the disk together or not at all.
class Store {
public:
    using Value = std::variant<std::int32_t, std::string>;
    struct Entry {
        std::string key;
        Value value;
    };

    /// Groups the writes made while it lives into one: a whole record is never half on disk.
    /// Groups nest; only the outermost one commits.
    class Group {
    public:
        explicit Group(Store& store) : store_(store) { store_.beginGroup(); }
        ~Group() { store_.endGroup(); }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        Store& store_;
    };

    virtual ~Store() = default;

    /// Starts a group of writes; reads see each write at once, the disk sees them at the end.
    virtual void beginGroup() {}
    /// Ends the innermost group; the outermost end writes the whole group.
    virtual void endGroup() {}
    /// False while progress is not reaching the disk (a full or read-only disk, no save file).
    virtual bool keeping() const { return true; }
    /// While not keeping: tries again to write what has not reached the disk (at most once a
    /// second), so a disk with room again is used even when nothing new is written.
    virtual void retry() {}
    /// What the save's worker last did and how long ago ("log applied 0.2 s ago"), for the
    /// designer's overlay; empty for a store without one.
    virtual std::string workerNote() const { return {}; }

    /// A sound copy of the save from before, kept beside it.
    struct Backup {
        std::int64_t secondsOld = 0;
        std::vector<Entry> entries;
    };
    /// The backup offered in place of a save that had to be moved aside when it was opened (the
    /// newest sound one), or none.
    virtual const Backup* offeredBackup() const { return nullptr; }

    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual std::int32_t getInt(std::string_view key) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual std::string getString(std::string_view key) = 0;
    virtual bool hasKey(std::string_view key) = 0;
    /// Every key with its value, sorted by key.
    virtual std::vector<Entry> entries() = 0;
};

} // namespace vigil
