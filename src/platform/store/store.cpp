/*
 * Keeps progress in memory alone: setters replace a key's entry, its kind included, and getters
 * look it up without adding a missing one.
 */
#include "platform/store/store.hpp"

#include "platform/store/memoryStore.hpp"

namespace vigil {

void MemoryStore::setInt(std::string_view key, std::int32_t value) {
    values_.insert_or_assign(std::string(key), value);
}

std::int32_t MemoryStore::getInt(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    // `get_if` gives null for the other kind, so a key holding the text "7" reads as 0 here rather
    // than throwing; `getString` likewise gives an empty text for a number.
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : 0;
}

void MemoryStore::setString(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}

std::string MemoryStore::getString(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string{};
}

bool MemoryStore::hasKey(std::string_view key) { return values_.find(key) != values_.end(); }

std::vector<Store::Entry> MemoryStore::entries() {
    std::vector<Entry> out;
    for (const auto& [k, v] : values_) out.push_back({k, v});
    return out;
}

} // namespace vigil
