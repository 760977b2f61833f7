#pragma once

#include <cstdint>

namespace vigil {

class SceneObject;
class ObjectTable;

/// A reference to a scene object that goes empty, instead of dangling, once the object is gone.
/// Behaviours keep these in fields; a raw `SceneObject*` is only good for the current call.
class Ref {
public:
    Ref() = default;
    Ref(SceneObject* object); // NOLINT: a live object converts freely

    SceneObject* get() const;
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
