/*
 * Watches the knight and the enemy pool each frame and puts up one of two cues when the stage is
 * decided. The state runs one way: waiting, then shown_, then done_ once the upgrade panel is
 * active. A final fight goes straight from waiting to done_, with no cue.
 */
#include "hud/StageCue.hpp"

#include "combat/EnemySpawner.hpp"
#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "pools/objectPool.hpp"

#include <algorithm>

namespace vigil {

void StageCue::describe(ClassBuilder<StageCue>& c) {
    c.field("pool", &StageCue::pool).field("hero", &StageCue::hero);
    c.field("cleared", &StageCue::cleared).field("fell", &StageCue::fell).field("minX", &StageCue::minX);
}

void StageCue::start() {
    if (!pool) pool = find("ObjectPool");
    if (!hero) hero = find("Hero");
    for (const Ref* cue : {&cleared, &fell})
        if (*cue) (*cue)->setActive(false);
}

bool StageCue::bossFell() const {
    const auto* spawner = pool->get<EnemySpawner>();
    const auto* enemies = pool->get<objectPool>();
    // Only once the boss is out can it have fallen; until then the look costs one flag.
    if (!spawner || !enemies || !spawner->boss_deployed) return false;
    // A boss counts as fallen when it is found in enemyPool; empty and destroyed entries are
    // passed over.
    return std::any_of(enemies->enemyPool.begin(), enemies->enemyPool.end(), [](const Ref& r) {
        const auto* e = r && !r->destroyed() ? r->get<enemyBehavior>() : nullptr;
        return e && enemyClassOf(*e) == EnemyClass::Boss;
    });
}

void StageCue::update() {
    if (done_ || !pool) return;
    const auto* enemies = pool->get<objectPool>();
    if (shown_) {
        // The upgrade screen takes over from the cue.
        if (enemies && enemies->upgradePanel && enemies->upgradePanel->activeSelf()) {
            for (const Ref* cue : {&cleared, &fell})
                if (*cue) (*cue)->setActive(false);
            done_ = true;
        }
        return;
    }
    const auto* spawner = pool->get<EnemySpawner>();
    // Tested before either outcome, so a death in the final fight raises no cue.
    if (spawner && spawner->inFinalFight()) {
        done_ = true;
        return;
    }
    const auto* knight = hero ? hero->get<knightBehavior>() : nullptr;
    // The knight's death is tested first: if he and the boss are both down, the cue is the one for
    // his fall.
    if (knight && knight->death)
        show(fell);
    else if (bossFell())
        show(cleared);
}

void StageCue::show(const Ref& cue) {
    // Set even when the cue is missing, so update stops looking for an outcome and only waits for
    // the panel.
    shown_ = true;
    if (!cue) return;
    // In the middle of the screen at any width: the view reaches further right on wider screens.
    if (const SceneObject* cameraObject = find("Main Camera"))
        if (const auto* camera = cameraObject->get<Camera>()) {
            Vec3 p = cue->position();
            // With minX at 2, a view centre of 1.5 gives 2 and one of 3 gives 3. Without a camera
            // the cue shows where it already stands.
            p.x = std::max(minX, camera->viewCentreX(cameraObject->position().x, world().screenWidth()));
            cue->setPosition(p);
        }
    cue->setActive(true);
}

} // namespace vigil
