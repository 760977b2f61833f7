/*
 * Connects the inherited texture slide to the frame hooks: start takes the sprite that update then
 * scrolls.
 */
#include "scenery/AnimStarfield.hpp"

#include "platform/core/describe.hpp"

namespace vigil {

void AnimStarfield::describe(ClassBuilder<AnimStarfield>& c) { c.field<Vec3>("speed", &AnimStarfield::speed); }

void AnimStarfield::start() { takeMaterial(); }

void AnimStarfield::update() { scroll(); }

} // namespace vigil
