#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "pools/keyedPool.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vigil {

class SceneObject;
struct PoolKind;

/// The kinds `objectPool` hands out, besides enemies.
enum class PoolKey {
    RegularSlash,
    Slime,
    Blood,
    RegularDamage,
    CritDamage,
    EnemyDamage,
    MagicDamage,
    Explosion,
    Coin,
    DoubleStrife,
    SignLowSp,
    SignHeal,
    Count
};

/// The name scene data gives the kind's template ("slime", "coin"), for the designer's overlay.
std::string_view poolKindName(PoolKey key);

/// Hands out every short-lived object of a fight (slashes, debris, coins, explosions, floating
/// numbers, the low-SP sign, the double-strike effect) and takes each back when it has played,
/// so a fight only makes new scene objects while the number alive at once is still growing.
/// Lives on the scene object "ObjectPool", beside the enemy spawner.
///
/// Free lists are first in, first out: takes come from the front, returns go to the back. A copy
/// made because its list was empty joins the list the first time it is returned. The pool never
/// destroys a member and never trims a list.
class objectPool : public Behavior {
public:
    static void describe(ClassBuilder<objectPool>& c);
    void start() override;

    /// The pooled kinds, each a template, its free list and how many copies the scene makes
    /// ahead; scene data names them by the fields of the kind table in objectPool.cpp ("slime",
    /// "slimePool" and "slimeReserve", and so on).
    KeyedPool<PoolKey> pools;
    Ref spawnObject;            // the spawn marker, carrying spyObject
    std::vector<Ref> enemyPool; // removed enemies, switched off; drawn at random, never made here
    Ref upgradePanel;
    Ref progress; // carries ProgressbarBehavior

    // Take operations: `pos` gives the spawn origin (its world position), `damage` the number
    // a floating text shows.
    void createRegularSlash(SceneObject& pos);
    void createSlimeDebris(SceneObject& pos);
    void createBloodDebris(SceneObject& pos);
    void createCoins(SceneObject& pos);
    void createExplosion(SceneObject& pos);
    void createRegularDamageText(SceneObject& pos, std::int32_t damage);
    void createCriticalDamageText(SceneObject& pos, std::int32_t damage);
    void createMagicDamageText(SceneObject& pos, std::int32_t damage);
    void createEnemyDamageText(SceneObject& pos, std::int32_t damage);
    void createHealSignText(SceneObject& pos, std::int32_t damage);
    void createSignLowSpText(SceneObject& pos);
    void createDoubleStrifeEffect(SceneObject& pos);

    // Return operations, called by each member's own life cycle: switch `target` off and append
    // it to its kind's list. A second return of the same member is not detected. The
    // double-strike effect has none: it is never handed back.
    void disableRegularSlash(SceneObject& target);
    void disableSlimeDebris(SceneObject& target);
    void disableBloodDebris(SceneObject& target);
    void disableCoinDebris(SceneObject& target);
    void disableExplosionDebris(SceneObject& target);
    void disableRegularDamageText(SceneObject& target);
    void disableCriticalDamageText(SceneObject& target);
    void disableEnemyDamageText(SceneObject& target);
    void disableMagicDamageText(SceneObject& target);
    void disableHealSignText(SceneObject& target);
    void disableLowSpText(SceneObject& target);

    // The enemy side: removed enemies wait in `enemyPool`; a removal decides what comes next
    // (the next enemy, the upgrade panel after a boss, the credits after the demon).
    void spawnRandomEnemyFromPool(SceneObject& pos, std::int32_t offset, std::int32_t mobsLvl);
    void repositeSpawnObject(SceneObject& clone);
    void disableEnemy(SceneObject& target);
    void disableEnemyByMagic(SceneObject& target);
    void callForUpgragePanel();
    Task showUpgradePanel();
    Task showUpgradePanelAfterHeroDeath();
    Task spawnDelay();

    /// Skill kills waiting for the pending batch, and whether one is pending.
    std::int32_t pendingMagicKills() const { return magicCount; }
    bool magicBatchPending() const { return magicspawn_activated; }

private:
    std::int32_t magicCount = 0;       // enemies removed by the pending magic strike
    bool magicspawn_activated = false; // a magic-kill batch is pending

    void takeOrCreate(const PoolKind& kind, SceneObject& pos, std::int32_t damage = 0);
    void fadeToCredits();
};

} // namespace vigil
