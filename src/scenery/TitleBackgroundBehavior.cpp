/*
 * Takes the sprite at start and scrolls it every update; with speed at zero the offset stays where
 * it is.
 */
#include "scenery/TitleBackgroundBehavior.hpp"

#include "platform/core/describe.hpp"

namespace vigil {

void TitleBackgroundBehavior::describe(ClassBuilder<TitleBackgroundBehavior>& c) {
    c.field<Vec3>("speed", &TitleBackgroundBehavior::speed);
}

void TitleBackgroundBehavior::start() { takeMaterial(); }

void TitleBackgroundBehavior::update() { scroll(); }

} // namespace vigil
