#include "pools/floatEffect.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

#include <cmath>

namespace vigil {

void floatEffect::describe(ClassBuilder<floatEffect>&) {}

void floatEffect::start() { startY = object().position().y; }

void floatEffect::update() {
    // Driven by the game clock, not a per-object phase, so every bobbing object swings together.
    const double time = clock().time();
    const float y = startY + static_cast<float>(std::cos(2.0 * duration * time) / 0.6);
    object().setPosition({object().position().x, y, 0});
}

} // namespace vigil
