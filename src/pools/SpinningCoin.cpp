#include "pools/SpinningCoin.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/heroVariables.hpp"

#include <string>

namespace vigil {

void SpinningCoin::describe(ClassBuilder<SpinningCoin>& c) { c.field("totalCoins", &SpinningCoin::totalCoins); }

void SpinningCoin::start() {
    animator = object().get<Animator>();
    startSequence(startSpin());
}

Task SpinningCoin::startSpin() {
    co_await wait(5.0);
    // Bringing "AnimState" back to rest is the controller's business.
    if (animator) animator->setInteger("AnimState", 1);
    startSequence(startSpin());
}

void SpinningCoin::update() {
    SceneObject* heroState = find("HeroVariables");
    auto* hv = heroState ? heroState->get<HeroVariables>() : nullptr;
    auto* label = totalCoins ? totalCoins->get<TextLabel>() : nullptr;
    if (hv && label) label->text = std::to_string(hv->coins);
}

} // namespace vigil
