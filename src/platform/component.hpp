#pragma once

#include "platform/classInfo.hpp"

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
    SceneObject* object_ = nullptr;
    Engine* engine_ = nullptr;
    const ClassInfo* info_ = nullptr;
};

} // namespace vigil
