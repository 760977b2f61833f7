#pragma once

#include "platform/store/store.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// A store that lives in memory only (tests, and the fallback when no save file can be made).
class MemoryStore final : public Store {
public:
    MemoryStore() = default;
    /// `keeps` false: it stands in for a save that could not be used, and says so.
    explicit MemoryStore(bool keeps) : keeps_(keeps) {}

    bool keeping() const override { return keeps_; }
    void setInt(std::string_view key, std::int32_t value) override;
    std::int32_t getInt(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    std::string getString(std::string_view key) override;
    bool hasKey(std::string_view key) override;
    std::vector<Entry> entries() override;

private:
    std::map<std::string, Value, std::less<>> values_;
    bool keeps_ = true;
};

} // namespace vigil
