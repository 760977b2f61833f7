#include "combat/EnemySpawner.hpp"

#include "combat/enemyBehavior.hpp"
#include "flow/LevelDetails.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/world.hpp"
#include "pools/hitFeel.hpp"
#include "pools/objectPool.hpp"
#include "scenery/spyObject.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

namespace vigil {

namespace {

HeroVariables* heroState(const Ref& variables) { return variables ? variables->get<HeroVariables>() : nullptr; }

} // namespace

void EnemySpawner::describe(ClassBuilder<EnemySpawner>& c) {
    c.field("variables", &EnemySpawner::variables);
    c.field("spawnPos", &EnemySpawner::spawnPos).field("edgePos", &EnemySpawner::edgePos);
    c.field("enemies", &EnemySpawner::enemies).field("boss", &EnemySpawner::boss);
    c.field("mobsPerStage", &EnemySpawner::mobsPerStage).field("upgradeCounter", &EnemySpawner::upgradeCounter);
    c.field("mobsLvl", &EnemySpawner::mobsLvl).field("nextLvlVal", &EnemySpawner::nextLvlVal);
    c.field("enemyCount", &EnemySpawner::enemyCount).field("enemyVariations", &EnemySpawner::enemyVariations);
    c.field("offset", &EnemySpawner::offset).field("boss_deployed", &EnemySpawner::boss_deployed);
    c.field("enemyReserve", &EnemySpawner::enemyReserve);
    c.op("spawnNewEnemy", &EnemySpawner::spawnNewEnemy);
    c.op("spawnEnemyesAfterMagicAttack", &EnemySpawner::spawnEnemyesAfterMagicAttack);
}

std::int32_t EnemySpawner::levelStep(std::int32_t m) const { return balanceOf(*this).levelStep(m); }

void EnemySpawner::start() {
    if (!variables) variables = find("HeroVariables");
    enemyVariations = saturate(static_cast<std::int64_t>(enemies.size()));
    if (const HeroVariables* hv = heroState(variables)) mobsLvl = saturate(std::int64_t{mobsLvl} + hv->mobLvl);
    nextLvlVal = levelStep(mobsLvl);
    // The first stage's quota is fixed however the step works out; later ones grow with it.
    mobsPerStage = balanceOf(*this).stageQuota(mobsLvl, nextLvlVal);
    // Copies made ahead for every enemy this scene makes fresh: one of each kind for the
    // opening line-up, the boss, and for the batches that replace skill kills as many as the
    // rest of the quota (each batch counts towards it), at most `enemyReserve`, shared by the
    // kinds since any of them may be drawn.
    std::vector<const SceneObject*> kinds;
    for (const Ref& e : enemies)
        if (e) {
            world().reserveCopies(*e, static_cast<std::size_t>(std::count(enemies.begin(), enemies.end(), e)));
            kinds.push_back(e.get());
        }
    if (boss) world().reserveCopies(*boss, 1);
    const std::int64_t afterLineUp = std::int64_t{enemyCount} + (enemyCount < enemyVariations ? enemyVariations : 0);
    const std::int64_t batches = inFinalFight() ? 0 : std::int64_t{mobsPerStage} - afterLineUp;
    const auto ahead = static_cast<std::size_t>(std::clamp<std::int64_t>(batches, 0, std::max(enemyReserve, 0)));
    world().reserveCopies(kinds, ahead);
    // Every enemy of the scene waits in the pool once removed: room for all made ahead.
    if (objectPool* p = pool()) p->enemyPool.reserve(p->enemyPool.size() + enemies.size() + ahead + 1);
    spawnNewEnemy();
}

void EnemySpawner::update() { nextLvlVal = levelStep(mobsLvl); }

bool EnemySpawner::inFinalFight() const {
    SceneObject* details = find(detailsName_);
    const auto* ld = details ? details->get<LevelDetails>() : nullptr;
    // Asked every frame by the HUD: as a view, another scene's name of another length is told
    // apart by its length alone.
    return ld && ld->currentSceneName == std::string_view(kFinalFightScene);
}

objectPool* EnemySpawner::pool() { return object().get<objectPool>(); }

void EnemySpawner::levelRise(std::int32_t placed) {
    upgradeCounter = saturate(std::int64_t{upgradeCounter} + placed);
    if (upgradeCounter <= nextLvlVal) return;
    upgradeCounter = 0;
    mobsLvl = saturate(std::int64_t{mobsLvl} + 1);
    // Carried at once, so a death or an exit mid-stage keeps the level reached.
    if (HeroVariables* hv = heroState(variables)) hv->mobLvl = mobsLvl;
    nextLvlVal = levelStep(mobsLvl);
}

SceneObject* EnemySpawner::placeFresh(const Ref& templ, double x, float y, const char* what) {
    if (!templ) {
        log().warning(std::string("EnemySpawner: no template for ") + what + ", nothing placed");
        return nullptr;
    }
    SceneObject* copy = instantiate(*templ, Vec3{static_cast<float>(x), y, 0.0f});
    if (!copy) return nullptr;
    if (auto* enemy = copy->get<enemyBehavior>()) {
        enemy->lvl = mobsLvl;
        enemy->manageAttackTime(mobsLvl);
    }
    if (objectPool* p = pool()) p->repositeSpawnObject(*copy);
    hitFeel::placedInView(*this, *copy);
    return copy;
}

void EnemySpawner::placeBoss(double x, float y) {
    boss_deployed = true;
    bossPlaced_ = placeFresh(boss, x, y, "the boss");
}

SceneObject* EnemySpawner::bossOnField() const {
    return bossPlaced_ && bossPlaced_->activeInHierarchy() ? bossPlaced_.get() : nullptr;
}

void EnemySpawner::spawnNewEnemy() {
    // The final fight has no quota: the demon comes alone, at once, whatever the scene lists.
    if (inFinalFight()) enemyCount = mobsPerStage;
    if (!spawnPos) {
        log().warning("EnemySpawner: no spawnPos, nothing placed");
        return;
    }
    const Vec3 origin = spawnPos->position();

    if (enemyCount < enemyVariations) {
        for (std::int32_t n = 0; n < enemyVariations; ++n) {
            const std::int32_t i = enemyCount;
            const bool known = i >= 0 && static_cast<std::size_t>(i) < enemies.size();
            const std::string what = "line-up place " + std::to_string(i);
            placeFresh(known ? enemies[static_cast<std::size_t>(i)] : Ref{},
                       double{origin.x} + static_cast<double>(i) * offset, origin.y, what.c_str());
            enemyCount = saturate(std::int64_t{enemyCount} + 1);
            upgradeCounter = saturate(std::int64_t{upgradeCounter} + 1);
        }
        return;
    }

    if (enemyCount < mobsPerStage) {
        levelRise(1);
        if (objectPool* p = pool()) {
            p->spawnRandomEnemyFromPool(*spawnPos, offset, mobsLvl);
            // The one brought back is the one the spawn marker follows now.
            const auto* spy = p->spawnObject ? p->spawnObject->get<spyObject>() : nullptr;
            if (spy && spy->target) hitFeel::placedInView(*this, *spy->target);
        }
        enemyCount = saturate(std::int64_t{enemyCount} + 1);
        return;
    }

    if (boss_deployed) return;
    // The boss walks in from the edge of the play area at the nearest, however far the line of
    // enemies had got.
    if (edgePos) {
        const Vec3 edge = edgePos->position();
        if (edge.x > origin.x + static_cast<float>(offset)) spawnPos->setPosition(Vec3{edge.x, origin.y, origin.z});
    }
    const Vec3 from = spawnPos->position();
    placeBoss(double{from.x} + offset, from.y);
}

void EnemySpawner::placeDrawnEnemies(std::int32_t n) {
    const Vec3 origin = spawnPos->position();
    for (std::int32_t k = 1; k <= n; ++k) {
        const std::int32_t i = random().range(0, enemyVariations);
        const bool known = i >= 0 && static_cast<std::size_t>(i) < enemies.size();
        placeFresh(known ? enemies[static_cast<std::size_t>(i)] : Ref{},
                   double{origin.x} + static_cast<double>(k) * offset, origin.y, "a replacement");
    }
}

void EnemySpawner::spawnEnemyesAfterMagicAttack(std::int32_t count) {
    std::int64_t n = std::min<std::int64_t>(count, std::int64_t{mobsPerStage} - enemyCount);
    if (inFinalFight()) n = 0;
    if (n < 0) return;
    if (!spawnPos) {
        log().warning("EnemySpawner: no spawnPos, nothing placed");
        return;
    }
    if (n == 0) {
        // No edge test here, unlike the boss of the one-by-one path.
        if (!boss_deployed) placeBoss(double{spawnPos->position().x} + offset, spawnPos->position().y);
        return;
    }
    // A batch is at most three, the most one skill strike can kill.
    const std::int32_t placed = static_cast<std::int32_t>(std::min<std::int64_t>(n, 3));
    levelRise(placed);
    placeDrawnEnemies(placed);
    enemyCount = saturate(std::int64_t{enemyCount} + placed);
}

} // namespace vigil
