#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vigil {

class Animator;
class SceneObject;
class objectPool;

/// How the removal of an enemy plays out: a regular enemy is replaced, a boss opens the upgrade
/// panel, the demon leads to the credits. Whether a kind is a boss its template says (`boss`);
/// the demon is the kind whose `tag` is "bossDemon".
enum class EnemyClass { Regular, Boss, FinalBoss };

inline constexpr std::string_view kFinalBossTag = "bossDemon";

class enemyBehavior;
/// Exact and case-sensitive on the tag: "BossDemon" is no demon.
EnemyClass enemyClassOf(const enemyBehavior& enemy);

/// Every enemy and boss: its level-scaled values, the strike cycle against the knight, the three
/// ways it takes damage, and its part of the shared enemy bars and of the 2x-speed buff. Sits on
/// a scene object tagged "Enemy" beside its `patrolBehavior` and a trigger area.
class enemyBehavior : public Behavior {
public:
    static void describe(ClassBuilder<enemyBehavior>& c);

    Ref variables;   // "HeroVariables"
    Ref pool;        // "ObjectPool"
    std::string tag; // the enemy's kind
    std::int32_t lvl = 0;
    Ref hpBar;  // "EnemyHp", a UiRect
    Ref hpText; // "EnemyHp_txt", a TextLabel
    Ref spBar;  // "EnemySp"
    Ref spText; // "EnemySp_txt"
    std::int32_t hp = 0;
    std::int32_t defaultHp = 0;
    std::int32_t maxHp = 0;
    std::int32_t sp = 0;
    std::int32_t defaultSp = 0;
    std::int32_t maxSp = 0;

private:
    std::int32_t reward = 0;
    std::int32_t reward_sp = 0;

public:
    float attackTime = 0;

private:
    bool speedApplier = false;
    bool range = false;
    std::int32_t damage = 0;

public:
    std::int32_t defaultDamage = 0;
    /// What the kind is, shows and throws, kept in its template: whether it is a boss, the
    /// picture of the HUD's opponent portrait (empty: none given, the last portrait stays), and
    /// the debris its hits throw ("slime", or "blood" for anything else).
    bool boss = false;
    std::string portrait;
    std::string debris = "blood";

private:
    bool death = false;
    Animator* animator = nullptr;                            // its own, so never outlives it
    NameLookup hpBarName_{"EnemyHp"}, spBarName_{"EnemySp"}; // asked every step
    // The bar texts as this enemy last worded them, and the values they say.
    std::string hpLabel_, spLabel_;
    static constexpr std::int64_t kNotLabelled = std::int64_t{INT32_MIN} - 1; // no 32-bit value is this
    std::int64_t labelledHp_ = kNotLabelled, labelledMaxHp_ = kNotLabelled, labelledSp_ = kNotLabelled,
                 labelledMaxSp_ = kNotLabelled;

public:
    void start() override;
    void fixedUpdate() override;
    void contactBegin(SceneObject& other) override;
    void contactEnd(SceneObject& other) override;

    void recalcHpSpDamageReward();
    void manageAttackTime(std::int32_t lvl);
    void dealDamage(std::int32_t knightDamage);
    void dealCriticalDamage(std::int32_t knightDamage);
    /// `count` (how many enemies the skill struck) is carried for the caller's sake only.
    void dealMagicDamage(std::int32_t knightDoubleDamage, std::int32_t count);
    void dealMagicDoubleDamageForAll(std::int32_t knightDoubleDamage, std::int32_t count);
    void respawnEnemy();
    void resetAnimation();
    Task makeAttack();

    // What the private state looks like from outside, for the readouts and tests.
    std::int32_t strikeDamage() const { return damage; }
    std::int32_t coinReward() const { return reward; }
    std::int32_t spReward() const { return reward_sp; }
    bool engaged() const { return range; }
    bool dead() const { return death; }
    bool speedDoubled() const { return speedApplier; }
    /// Writes this enemy's HP and SP into the shared bars and their labels, as it does every
    /// fixed step while engaged (and the final fight's panel does for the demon all along).
    void refreshBars();

private:
    enum class Hit { Regular, Critical, Magic };
    void takeHit(Hit hit, std::int32_t amount);
    void die(Hit hit);
    objectPool* poolBehavior();
    void applySpeedBuff();
};

} // namespace vigil
