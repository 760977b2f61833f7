#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vigil {

/// The progress store: 32-bit integers and texts under text keys. A key holds one or the other; a
/// write replaces whatever was there. Reading a key that was never written gives 0 or "".
/// Every write is durable when the call returns.
class Store {
public:
    using Value = std::variant<std::int32_t, std::string>;
    struct Entry {
        std::string key;
        Value value;
    };

    virtual ~Store() = default;

    virtual void setInt(std::string_view key, std::int32_t value) = 0;
    virtual std::int32_t getInt(std::string_view key) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual std::string getString(std::string_view key) = 0;
    virtual bool hasKey(std::string_view key) = 0;
    /// Every key with its value, sorted by key.
    virtual std::vector<Entry> entries() = 0;
};

/// A store that lives in memory only (tests, and the fallback when no save file can be made).
class MemoryStore final : public Store {
public:
    void setInt(std::string_view key, std::int32_t value) override;
    std::int32_t getInt(std::string_view key) override;
    void setString(std::string_view key, std::string_view value) override;
    std::string getString(std::string_view key) override;
    bool hasKey(std::string_view key) override;
    std::vector<Entry> entries() override;

private:
    std::map<std::string, Value, std::less<>> values_;
};

/// Passes everything through to another store and tells a listener of every write: how the
/// headless runner reports when each key changed.
class ObservedStore final : public Store {
public:
    using Listener = std::function<void(std::string_view key, const Value& value)>;
    explicit ObservedStore(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}

    void setListener(Listener l) { listener_ = std::move(l); }
    void setInt(std::string_view key, std::int32_t value) override {
        inner_->setInt(key, value);
        if (listener_) listener_(key, Value{value});
    }
    std::int32_t getInt(std::string_view key) override { return inner_->getInt(key); }
    void setString(std::string_view key, std::string_view value) override {
        inner_->setString(key, value);
        if (listener_) listener_(key, Value{std::string(value)});
    }
    std::string getString(std::string_view key) override { return inner_->getString(key); }
    bool hasKey(std::string_view key) override { return inner_->hasKey(key); }
    std::vector<Entry> entries() override { return inner_->entries(); }

private:
    std::unique_ptr<Store> inner_;
    Listener listener_;
};

} // namespace vigil
