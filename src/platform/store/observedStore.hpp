/*
 * Wraps a store it owns so that writes and groups can be watched from outside. Each write or group
 * call reaches the inner store first and the callback after, so a listener runs once the inner
 * call has returned. Reads and status queries are forwarded untouched.
 */
#pragma once

#include "platform/store/store.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// Passes everything through to another store and tells a listener of every write: how the
/// headless runner reports when each key changed.
class ObservedStore final : public Store {
public:
    using Listener = std::function<void(std::string_view key, const Value& value)>;
    /// Told when an outermost group begins (true) and ends (false).
    using GroupListener = std::function<void(bool begins)>;
    // `inner` must not be null: the forwarding calls dereference it unchecked.
    explicit ObservedStore(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}

    void setListener(Listener l) { listener_ = std::move(l); }
    void setGroupListener(GroupListener l) { groupListener_ = std::move(l); }
    void beginGroup() override {
        inner_->beginGroup();
        // Depth is counted even with no listener set; nested begins take it 0, 1, 2 and only the
        // first reports.
        if (depth_++ == 0 && groupListener_) groupListener_(true);
    }
    void endGroup() override {
        inner_->endGroup();
        // An unmatched end still reaches the inner store, but the depth stays at 0; at -1 the next
        // outermost begin would go unreported.
        if (depth_ > 0 && --depth_ == 0 && groupListener_) groupListener_(false);
    }
    bool keeping() const override { return inner_->keeping(); }
    void retry() override { inner_->retry(); }
    std::string workerNote() const override { return inner_->workerNote(); }
    const Backup* offeredBackup() const override { return inner_->offeredBackup(); }
    // Writes made through this reference skip both the count and the listener.
    Store& inner() { return *inner_; }
    /// Writes so far, for the designer's overlay.
    std::uint64_t writes() const { return writes_; }
    void setInt(std::string_view key, std::int32_t value) override {
        ++writes_;
        inner_->setInt(key, value);
        if (listener_) listener_(key, Value{value});
    }
    std::int32_t getInt(std::string_view key) override { return inner_->getInt(key); }
    void setString(std::string_view key, std::string_view value) override {
        ++writes_;
        inner_->setString(key, value);
        // The `Value` is a temporary: a listener must copy what it keeps.
        if (listener_) listener_(key, Value{std::string(value)});
    }
    std::string getString(std::string_view key) override { return inner_->getString(key); }
    bool hasKey(std::string_view key) override { return inner_->hasKey(key); }
    std::vector<Entry> entries() override { return inner_->entries(); }

private:
    std::unique_ptr<Store> inner_;
    Listener listener_;
    GroupListener groupListener_;
    int depth_ = 0;
    std::uint64_t writes_ = 0;
};

} // namespace vigil
