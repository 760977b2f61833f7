#pragma once

#include "platform/core/classInfo.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vigil {

/// What the game keeps beside the engine's services: values it reads once from its data (its
/// balance), one object of each type, reached by type at the cost of an index. The engine only
/// holds them; whoever runs the game puts them in, and may put a new one in over the old (a
/// reload), which every reader sees from its next look.
class GameData {
public:
    /// The object of type `T`, or null when none was put in.
    template <class T> T* find() const {
        const auto n = static_cast<std::size_t>(detail::kindNumber<T>());
        return n < held_.size() ? static_cast<T*>(held_[n].get()) : nullptr;
    }
    /// Puts `value` in, over what was there; returns it where it is kept.
    template <class T> T& put(T value) {
        ++revision_;
        const auto n = static_cast<std::size_t>(detail::kindNumber<T>());
        if (n >= held_.size()) held_.resize(n + 1);
        if (T* kept = static_cast<T*>(held_[n].get())) return *kept = std::move(value);
        auto made = std::make_shared<T>(std::move(value));
        T& kept = *made;
        held_[n] = std::move(made);
        return kept;
    }

    /// Goes up with every `put`: what a reader worked out from these values and kept is good
    /// while this stays the same (a new object may be put in where the old one was).
    std::uint64_t revision() const { return revision_; }

private:
    std::vector<std::shared_ptr<void>> held_; // by kind number
    std::uint64_t revision_ = 0;
};

} // namespace vigil
