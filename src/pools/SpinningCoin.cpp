#include "pools/SpinningCoin.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/heroVariables.hpp"

#include <cstdint>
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
    // Each run ends by starting the next, so the five-second rhythm goes on even without an
    // Animator.
    startSequence(startSpin());
}

namespace {
std::string coinsText(std::int64_t coins, std::int64_t) { return std::to_string(coins); }
} // namespace

void SpinningCoin::update() {
    SceneObject* heroState = find("HeroVariables");
    auto* hv = heroState ? heroState->get<HeroVariables>() : nullptr;
    auto* label = totalCoins ? totalCoins->get<TextLabel>() : nullptr;
    // Made again only when the total changed: the screen stands open for many frames of the same.
    if (hv && label) label->show(coinsText, hv->coins);
}

} // namespace vigil
