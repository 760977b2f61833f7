/*
 * Charges a skill button each frame and draws the charge on its icon, while the fixed step matches
 * the fill speed to the hero's 2x-speed flag. resetBtn starts the next charge from zero.
 */
#include "hud/SpecialButtonBehavior.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>

namespace vigil {

void SpecialButtonBehavior::describe(ClassBuilder<SpecialButtonBehavior>& c) {
    using S = SpecialButtonBehavior;
    c.field("icon", &S::icon).field("ready", &S::ready);
    c.field("currentAmmount", &S::currentAmmount).field("speed", &S::speed);
    c.op("resetBtn", &S::resetBtn);
}

void SpecialButtonBehavior::update() {
    if (currentAmmount < kCharged) {
        // The frame that reaches 100 still leaves ready false; the next one sets it.
        currentAmmount += speed * clock().delta();
        ready = false;
    } else {
        ready = true;
    }
    if (!icon) return;
    if (auto* image = icon->get<Image>()) image->fillAmount = std::clamp(currentAmmount / kCharged, 0.0f, 1.0f);
}

void SpecialButtonBehavior::fixedUpdate() {
    if (!variables) {
        variables = find("HeroVariables");
        return;
    }
    auto* hv = variables->get<HeroVariables>();
    if (!hv) return;
    // speedApplier lets each change of the buff count once: 20 becomes 40 and later 20 again,
    // instead of doubling on every fixed step.
    if (hv->speedMultiplier && !speedApplier) {
        speed *= 2;
        speedApplier = true;
    } else if (!hv->speedMultiplier && speedApplier) {
        speed *= 0.5f;
        speedApplier = false;
    }
}

void SpecialButtonBehavior::resetBtn() { currentAmmount = 0; }

} // namespace vigil
