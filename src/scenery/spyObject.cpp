#include "scenery/spyObject.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void spyObject::describe(ClassBuilder<spyObject>& c) { c.field("target", &spyObject::target); }

void spyObject::update() {
    // A switched-off target still has a position, and the marker keeps following it.
    if (!target) return;
    const Vec3 own = object().position();
    object().setPosition({target->position().x, own.y, own.z});
}

} // namespace vigil
