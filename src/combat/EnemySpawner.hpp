#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <vector>

namespace vigil {

class SceneObject;
class objectPool;

/// Fills a fighting scene: the stage's quota of regular enemies, the opening line-up, the
/// replacement of every kill, the rise of the enemy level, and the boss once the quota is placed.
/// Sits on "ObjectPool" beside `objectPool`, which hands it the removed enemies.
class EnemySpawner : public Behavior {
public:
    static void describe(ClassBuilder<EnemySpawner>& c);

    static constexpr const char* kFinalFightScene = "scene_final_fight";

    Ref variables;            // "HeroVariables"
    Ref spawnPos;             // new enemies stand `offset` (or a multiple) right of its x
    Ref edgePos;              // the boss never stands left of it on the ordinary path
    std::vector<Ref> enemies; // templates of the stage's regular kinds
    Ref boss;                 // template of the stage's boss
    std::int32_t mobsPerStage = 0;
    std::int32_t upgradeCounter = 0;
    std::int32_t mobsLvl = 0;
    std::int32_t nextLvlVal = 0;
    std::int32_t enemyCount = 0;
    std::int32_t enemyVariations = 0;
    std::int32_t offset = 72;
    bool boss_deployed = false;
    std::int32_t enemyReserve = 0; // the most copies made ahead for the batches after skill kills

    void start() override;
    void update() override;

    void spawnNewEnemy();
    void spawnEnemyesAfterMagicAttack(std::int32_t count);

    /// The level step of the balance (m * (m + 2) + 8 as the game ships), saturating for a
    /// tampered level.
    std::int32_t levelStep(std::int32_t m) const;

    /// Whether this scene is the final fight, by the `currentSceneName` of "LevelDetails".
    bool inFinalFight() const;
    /// The boss this spawner placed, while it is on the field (switched on); else null.
    SceneObject* bossOnField() const;

private:
    void levelRise(std::int32_t placed);
    /// Copies `templ` to (x, y, 0) at the current level and makes the spawn marker follow it.
    SceneObject* placeFresh(const Ref& templ, double x, float y, const char* what);
    void placeBoss(double x, float y);
    void placeDrawnEnemies(std::int32_t n);
    objectPool* pool();
    mutable NameLookup detailsName_{"LevelDetails"}; // asked every frame
    Ref bossPlaced_;
};

} // namespace vigil
