/*
 * Hands the demon's arrival on to the knight's script, and does nothing when the Ref or the script
 * is absent.
 */
#include "story/dummyDemon.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "story/dummyHero.hpp"

namespace vigil {

void dummyDemon::describe(ClassBuilder<dummyDemon>& c) {
    c.field("dummyHero", &dummyDemon::dummyHero);
    c.op("setPosition", &dummyDemon::setPosition);
}

void dummyDemon::setPosition() {
    if (!dummyHero) return;
    // The field dummyHero hides the class of that name here, hence the vigil:: in front of the
    // type.
    if (auto* script = dummyHero->get<vigil::dummyHero>()) script->attackPosition();
}

} // namespace vigil
