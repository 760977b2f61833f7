/*
 * Repeats the shine by having doShine start itself again after each wait, so a makeShine call adds
 * a loop that goes on beside the first.
 */
#include "story/logoTransitionEffect.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void logoTransitionEffect::describe(ClassBuilder<logoTransitionEffect>& c) {
    c.op("makeShine", &logoTransitionEffect::makeShine);
}

void logoTransitionEffect::start() {
    animator = object().get<Animator>();
    startSequence(doShine());
}

// A call 2 s after the start gives shines at about 5, 7, 10 and 12 s.
void logoTransitionEffect::makeShine() { startSequence(doShine()); }

Task logoTransitionEffect::doShine() {
    co_await wait(kShineEvery);
    if (animator) animator->setInteger("AnimState", 1);
    startSequence(doShine());
}

} // namespace vigil
