#pragma once

#include "platform/core/owned.hpp"

#include <cstdint>
#include <vector>

namespace vigil {

class SceneObject;
class World;

/// Where every scene object lives: the slots behind `Ref`, so that a reference to a destroyed
/// object reads as empty.
class ObjectTable {
public:
    SceneObject* resolve(std::uint32_t slot, std::uint32_t generation) const {
        if (slot >= slots_.size()) return nullptr;
        const auto& s = slots_[slot];
        return s.generation == generation ? s.object.get() : nullptr;
    }

private:
    friend class World;
    struct Slot {
        Owned<SceneObject> object;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

/// A reference to a scene object that goes empty, instead of dangling, once the object is gone.
/// Behaviours keep these in fields; a raw `SceneObject*` is only good for the current call.
class Ref {
public:
    Ref() = default;
    Ref(SceneObject* object); // NOLINT: a live object converts freely

    SceneObject* get() const { return table_ ? table_->resolve(slot_, generation_) : nullptr; }
    SceneObject* operator->() const { return get(); }
    SceneObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

private:
    const ObjectTable* table_ = nullptr;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

} // namespace vigil
