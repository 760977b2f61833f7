/*
 * Exposes five operations by name and applies them to the object it sits on: three write the
 * Animator's "AnimState" integer, two switch off or destroy the object. The Animator is looked up
 * once, in start().
 */
#include "combat/AnimationBreaker.hpp"

#include "combat/knightBehavior.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void AnimationBreaker::describe(ClassBuilder<AnimationBreaker>& c) {
    c.op("StartBasicAttackEffect", &AnimationBreaker::StartBasicAttackEffect);
    c.op("ExitKnightsBasicAttackEffect", &AnimationBreaker::ExitKnightsBasicAttackEffect);
    c.op("ExitAttackEffect", &AnimationBreaker::ExitAttackEffect);
    c.op("hideEffect", &AnimationBreaker::hideEffect);
    c.op("destroyEffect", &AnimationBreaker::destroyEffect);
}

void AnimationBreaker::start() { animator = object().get<Animator>(); }

void AnimationBreaker::setAnimState(int value) {
    // Before start() the pointer is still null, and the state change is dropped.
    if (animator) animator->setInteger("AnimState", value);
}

void AnimationBreaker::StartBasicAttackEffect() { setAnimState(1); }

void AnimationBreaker::ExitKnightsBasicAttackEffect() {
    // Back to standing while an enemy still touches the knight, on to walking otherwise.
    setAnimState(0);
    const auto* knight = object().get<knightBehavior>();
    // Without a knightBehavior the state stays 0; with `range` false it goes 0, then 1, within
    // this call.
    if (knight && !knight->range) setAnimState(1);
}

void AnimationBreaker::ExitAttackEffect() { setAnimState(0); }

// The object is kept and can be switched on again, unlike after destroyEffect.
void AnimationBreaker::hideEffect() { object().setActive(false); }

void AnimationBreaker::destroyEffect() { destroy(object()); }

} // namespace vigil
