/*
 * Moves the object a step nearer its target each frame, reading the target's position anew so that
 * a moving target is followed.
 */
#include "scenery/LandscapeMover.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void LandscapeMover::describe(ClassBuilder<LandscapeMover>& c) {
    c.field("target", &LandscapeMover::target).field("speed", &LandscapeMover::speed);
}

void LandscapeMover::update() {
    if (!target) return;
    const Vec3 goal = target->position();
    if (object().position() == goal) return;
    // Scaled by frame time: speed 100 over a 0.02 s frame allows a step of 2 units.
    object().setPosition(moveTowards(object().position(), goal, speed * clock().delta()));
}

} // namespace vigil
