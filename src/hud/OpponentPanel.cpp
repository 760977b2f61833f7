#include "hud/OpponentPanel.hpp"

#include "combat/knightBehavior.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

namespace vigil {

void OpponentPanel::describe(ClassBuilder<OpponentPanel>& c) {
    c.field("hero", &OpponentPanel::hero).field("fadeTime", &OpponentPanel::fadeTime);
}

void OpponentPanel::start() {
    if (!hero) hero = find("Hero");
    // Nobody to show before the first contact.
    if (auto* group = object().get<PanelGroup>()) group->setAlpha(0);
}

void OpponentPanel::update() {
    auto* group = object().get<PanelGroup>();
    if (!group) return;
    const auto* knight = hero && !hero->destroyed() ? hero->get<knightBehavior>() : nullptr;
    const bool engaged = knight && knight->range && !knight->death;
    const float step = fadeTime > 0 ? static_cast<float>(clock().delta()) / fadeTime : 1.0f;
    group->setAlpha(group->alpha + (engaged ? step : -step));
}

} // namespace vigil
