#include "pools/specialEffectBehavior.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/settings/settings.hpp"

#include <algorithm>

namespace vigil {

namespace {

// Weighted this way round so the ends of a fade land exactly on their colours.
Color lerp(const Color& from, const Color& to, float f) {
    const float g = 1.0f - f;
    return {from.r * g + to.r * f, from.g * g + to.g * f, from.b * g + to.b * f, from.a * g + to.a * f};
}

} // namespace

void specialEffectBehavior::describe(ClassBuilder<specialEffectBehavior>& c) {
    c.field("shade", &specialEffectBehavior::shade).field("fade_in", &specialEffectBehavior::fade_in);
    c.op("fadeIn", &specialEffectBehavior::fadeIn);
}

void specialEffectBehavior::start() {
    Sprite* sprite = shade ? shade->get<Sprite>() : nullptr;
    if (!sprite) return;
    origin = sprite->color;
    startColor = origin;
    endColor = origin;
    endColor.a = 0;
    sprite->materialColor = endColor;
}

void specialEffectBehavior::update() {
    t += 10.0f * clock().delta();
    const float f = std::clamp(t * 0.5f, 0.0f, 1.0f);
    Color c = fade_in ? lerp(endColor, startColor, f) : lerp(startColor, endColor, f);
    // The skill's shade falls over the whole field: dimmed for a player who asked for reduced flashes.
    if (settings().reducedFlashes) c.a *= kReducedShade;
    if (Sprite* sprite = shade ? shade->get<Sprite>() : nullptr) sprite->materialColor = c;
}

void specialEffectBehavior::fadeIn() {
    fade_in = true;
    t = 0;
    startSequence(exitSpecialEffect());
}

Task specialEffectBehavior::exitSpecialEffect() {
    co_await wait(0.5);
    // Each call ends its own hold, so a second fadeIn within the hold fades out from full colour.
    t = 0;
    fade_in = false;
}

} // namespace vigil
