#include "combat/weaponBehavior.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

void weaponBehavior::describe(ClassBuilder<weaponBehavior>& c) {
    c.field("variables", &weaponBehavior::variables);
    c.op("showWeaponAnimation", &weaponBehavior::showWeaponAnimation);
}

void weaponBehavior::start() {
    if (!variables) variables = find("HeroVariables");
    animator = object().get<Animator>();
}

void weaponBehavior::showWeaponAnimation() {
    const HeroVariables* hv = variables ? variables->get<HeroVariables>() : nullptr;
    if (!hv || !animator) return;
    // One swing clip per sword level; a level outside them keeps whatever swing is showing.
    if (hv->swordLvl < 0 || hv->swordLvl > 9) return;
    animator->setInteger("AnimState", hv->swordLvl + 1);
}

void weaponBehavior::update() {
    const HeroVariables* hv = variables ? variables->get<HeroVariables>() : nullptr;
    if (!hv || !animator) return;
    // Relative changes, so the speed from the scene data comes back exactly when the buff ends.
    if (hv->speedMultiplier && !speedApplier) {
        speedApplier = true;
        animator->speed *= 2.0f;
    } else if (!hv->speedMultiplier && speedApplier) {
        speedApplier = false;
        animator->speed *= 0.5f;
    }
}

} // namespace vigil
