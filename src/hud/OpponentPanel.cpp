#include "hud/OpponentPanel.hpp"

#include "combat/EnemySpawner.hpp"
#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

namespace vigil {

void OpponentPanel::describe(ClassBuilder<OpponentPanel>& c) {
    c.field("hero", &OpponentPanel::hero).field("pool", &OpponentPanel::pool);
    c.field("portrait", &OpponentPanel::portrait).field("fadeTime", &OpponentPanel::fadeTime);
}

void OpponentPanel::start() {
    if (!hero) hero = find("Hero");
    if (!pool) pool = find("ObjectPool");
    // Nobody to show before the first contact.
    if (auto* group = object().get<PanelGroup>()) group->setAlpha(0);
}

enemyBehavior* OpponentPanel::finalBoss() const {
    const auto* spawner = pool ? pool->get<EnemySpawner>() : nullptr;
    if (!spawner || !spawner->inFinalFight()) return nullptr;
    SceneObject* boss = spawner->bossOnField();
    auto* demon = boss ? boss->get<enemyBehavior>() : nullptr;
    return demon && !demon->dead() ? demon : nullptr;
}

void OpponentPanel::update() {
    auto* group = object().get<PanelGroup>();
    if (!group) return;
    const auto* knight = hero && !hero->destroyed() ? hero->get<knightBehavior>() : nullptr;
    bool shown = knight && knight->range && !knight->death;
    // The demon's bar stands over the whole fight, full while it walks in; once it is engaged
    // it writes the bars itself, as every enemy does.
    if (enemyBehavior* demon = finalBoss(); demon && !(knight && knight->death)) {
        shown = true;
        if (!demon->engaged()) {
            demon->refreshBars();
            // The picture its template names, as the knight shows it once they fight.
            if (auto* image = portrait ? portrait->get<Image>() : nullptr;
                image && !demon->portrait.empty() && image->picture != demon->portrait)
                image->picture = demon->portrait;
        }
    }
    const float step = fadeTime > 0 ? static_cast<float>(clock().delta()) / fadeTime : 1.0f;
    group->setAlpha(group->alpha + (shown ? step : -step));
}

} // namespace vigil
