/*
 * Caches its own animator and the gun's at creation, then writes each requested state to both as
 * the integer `AnimState`, skipping a missing one.
 */
#include "combat/PlayerManager.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void PlayerManager::describe(ClassBuilder<PlayerManager>& c) {
    c.field("Gun", &PlayerManager::Gun);
    c.op("ChangeAnimationState", &PlayerManager::ChangeAnimationState);
}

void PlayerManager::created() {
    animator = object().get<Animator>();
    // `Gun` is read only here, so assigning another later leaves `gunAnimator` unchanged.
    gunAnimator = Gun ? Gun->get<Animator>() : nullptr;
}

void PlayerManager::ChangeAnimationState(std::int32_t value) {
    if (animator) animator->setInteger("AnimState", value);
    if (gunAnimator) gunAnimator->setInteger("AnimState", value);
}

} // namespace vigil
