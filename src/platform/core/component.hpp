#pragma once

#include "platform/core/classInfo.hpp"

namespace vigil {

class SceneObject;
class Engine;

/// Anything attached to a scene object and described by a field table: behaviours, widgets,
/// bodies and trigger areas.
class Component {
public:
    virtual ~Component() = default;

    SceneObject& object() const { return *object_; }
    Engine& engine() const { return *engine_; }
    const ClassInfo& classInfo() const { return *info_; }

private:
    friend class World;
    template <class T> friend T* componentAs(Component& c);
    SceneObject* object_ = nullptr;
    Engine* engine_ = nullptr;
    const ClassInfo* info_ = nullptr;
};

/// `c` as a `T`, or null: what `dynamic_cast` says, asked once per class of component and then
/// read from the class's table, since every component of a class has the same C++ type.
template <class T> T* componentAs(Component& c) {
    if (!c.info_) return dynamic_cast<T*>(&c);
    const auto n = static_cast<std::size_t>(detail::kindNumber<T>());
    auto& kinds = c.info_->kinds;
    if (n < kinds.size() && kinds[n] != 0) return kinds[n] > 0 ? static_cast<T*>(&c) : nullptr;
    T* t = dynamic_cast<T*>(&c);
    if (n >= kinds.size()) kinds.resize(n + 1, 0);
    kinds[n] = t ? 1 : -1;
    return t;
}
template <class T> const T* componentAs(const Component& c) { return componentAs<T>(const_cast<Component&>(c)); }

} // namespace vigil
