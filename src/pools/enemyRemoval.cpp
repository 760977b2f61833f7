// The enemy side of the object pool: bringing a removed enemy back, and what the removal of a
// dead one sets off.

#include "combat/EnemySpawner.hpp"
#include "combat/enemyBehavior.hpp"
#include "flow/Fading.hpp"
#include "hud/ProgressbarBehavior.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "pools/objectPool.hpp"
#include "scenery/spyObject.hpp"

#include <algorithm>
#include <string>

namespace vigil {

namespace {

constexpr double kBossPanelDelay = 1.5;
constexpr double kHeroDeathPanelDelay = 3.0;
constexpr double kMagicBatchDelay = 0.2;
constexpr const char* kCreditsScene = "scene_credits";

EnemyClass classOf(const SceneObject& target, const EnemySpawner* spawner) {
    const auto* enemy = target.get<enemyBehavior>();
    const EnemyClass c = enemy ? enemyClassOf(*enemy) : EnemyClass::Regular;
    // Only the demon's fall ends the final fight; the bosses of its line-up fall like any enemy
    // of a stage, and the next one walks in.
    if (c == EnemyClass::Boss && spawner && spawner->inFinalFight()) return EnemyClass::Regular;
    return c;
}

void countKill(const Ref& progress) {
    if (auto* bar = progress ? progress->get<ProgressbarBehavior>() : nullptr) bar->updateProgressBar();
}

} // namespace

void objectPool::spawnRandomEnemyFromPool(SceneObject& pos, std::int32_t offset, std::int32_t mobsLvl) {
    // Enemies destroyed with an old scene cannot come back; drop them so the draw is fair.
    std::erase_if(enemyPool, [](const Ref& r) { return !r || r->destroyed(); });
    if (enemyPool.empty()) {
        log().warning("objectPool.spawnRandomEnemyFromPool: no enemy waiting in the pool, nothing placed");
        return;
    }
    const auto i = static_cast<std::size_t>(random().range(0, static_cast<std::int32_t>(enemyPool.size())));
    SceneObject& member = *enemyPool[i];
    const Vec3 origin = pos.position();
    member.setPosition(Vec3{origin.x + static_cast<float>(offset), origin.y, origin.z});
    member.setActive(true);
    if (auto* enemy = member.get<enemyBehavior>()) {
        enemy->lvl = mobsLvl;
        enemy->respawnEnemy();
    }
    repositeSpawnObject(member);
    const auto at = std::find(enemyPool.begin(), enemyPool.end(), Ref(&member));
    if (at != enemyPool.end()) enemyPool.erase(at);
}

void objectPool::repositeSpawnObject(SceneObject& clone) {
    if (auto* spy = spawnObject ? spawnObject->get<spyObject>() : nullptr) spy->target = &clone;
}

void objectPool::disableEnemy(SceneObject& target) {
    target.setActive(false);
    enemyPool.emplace_back(&target);
    switch (classOf(target, object().get<EnemySpawner>())) {
    case EnemyClass::Regular:
        if (auto* spawner = object().get<EnemySpawner>()) spawner->spawnNewEnemy();
        countKill(progress);
        break;
    case EnemyClass::Boss:
        // The boss counts towards nothing: the panel that ends the stage is what follows.
        startSequence(showUpgradePanel());
        break;
    case EnemyClass::FinalBoss:
        log().info("we are here");
        fadeToCredits();
        break;
    }
}

void objectPool::disableEnemyByMagic(SceneObject& target) {
    target.setActive(false);
    enemyPool.emplace_back(&target);
    ++magicCount;
    // One skill strike kills up to three at once; the first kill starts the batch that
    // replaces them all, the others only add to it.
    if (!magicspawn_activated) {
        magicspawn_activated = true;
        startSequence(spawnDelay());
    }
    switch (classOf(target, object().get<EnemySpawner>())) {
    case EnemyClass::Regular:
        break;
    case EnemyClass::Boss:
        startSequence(showUpgradePanel());
        break;
    case EnemyClass::FinalBoss:
        fadeToCredits();
        break;
    }
    countKill(progress);
}

void objectPool::callForUpgragePanel() { startSequence(showUpgradePanelAfterHeroDeath()); }

Task objectPool::showUpgradePanel() {
    co_await wait(kBossPanelDelay);
    if (upgradePanel) upgradePanel->setActive(true);
}

Task objectPool::showUpgradePanelAfterHeroDeath() {
    co_await wait(kHeroDeathPanelDelay);
    if (upgradePanel) upgradePanel->setActive(true);
}

Task objectPool::spawnDelay() {
    co_await wait(kMagicBatchDelay);
    if (auto* spawner = object().get<EnemySpawner>()) spawner->spawnEnemyesAfterMagicAttack(magicCount);
    magicspawn_activated = false;
    magicCount = 0;
}

void objectPool::fadeToCredits() {
    Fading* fading = findFading(*this);
    if (!fading) {
        log().warning("objectPool: no Fading on \"FadeCanvas\", the credits are not shown");
        return;
    }
    fading->fadeLoad(kCreditsScene);
}

} // namespace vigil
