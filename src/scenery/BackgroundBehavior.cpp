#include "scenery/BackgroundBehavior.hpp"

#include "combat/knightBehavior.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "state/heroVariables.hpp"

#include <string_view>

namespace vigil {

void BackgroundBehavior::describe(ClassBuilder<BackgroundBehavior>& c) {
    c.field("variables", &BackgroundBehavior::variables).field("Knight", &BackgroundBehavior::Knight);
    c.field<Vec3>("speed", &BackgroundBehavior::speed);
}

void BackgroundBehavior::start() {
    takeMaterial();
    if (!variables) variables = find("HeroVariables");
}

void BackgroundBehavior::update() {
    if (!variables) variables = find("HeroVariables");
    // Without its knight a layer has nothing to follow; every fighting scene sets one.
    const knightBehavior* knight = Knight ? Knight->get<knightBehavior>() : nullptr;
    if (!knight) return;

    // The knight's flags first: a walking knight scrolls every layer without its tag being read.
    if ((!knight->range && !knight->death) || object().tag() == std::string_view(kIndependentTag)) scroll();

    // After the scroll, so a change of speed shows from the next frame on.
    applySpeedBuff();
}

void BackgroundBehavior::applySpeedBuff() {
    const HeroVariables* hero = variables ? variables->get<HeroVariables>() : nullptr;
    if (!hero) return;
    // The doubling follows the buff even while the layer stands still, so a fight that ends
    // during the buff goes on at double speed at once.
    if (hero->speedMultiplier && !speedApplier) {
        speedApplier = true;
        speed = speed * 2.0f;
    } else if (!hero->speedMultiplier && speedApplier) {
        speedApplier = false;
        speed = speed * 0.5f;
    }
}

} // namespace vigil
