#pragma once

// The values that tune play: prices, the curves of the derived values, the skills' effects, the
// buffs' length and the rewards. They live in the data folder's balance.json, read once when the
// game starts into the plain struct below, which behaviours read as they use a value (a field,
// never a name); a reload puts a new one in its place. The caps, the floors and the shape of each
// rule are the game's own and stay here: a file can change the numbers, never let a price go
// below 0 or above its cap, or a 32-bit value wrap.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vigil {

class Component;
class Engine;

/// A curve of a level n: t * T(n) + square * n * n + linear * n + plus, with T(n) = n * n + n.
/// Worked out exactly whatever the level and the coefficients, saturated at the 64-bit limits.
struct Formula {
    std::int64_t t = 0, square = 0, linear = 0, plus = 0;

    std::int64_t at(std::int64_t n) const;
    /// The same in real numbers, for the autoplayer's estimates.
    double estimate(double n) const { return t * (n * n + n) + square * (n * n) + linear * n + plus; }
};

struct Balance {
    /// What the upgrade screen's buttons and the buff windows ask, from the level L an item is
    /// at: each curve is of n = L + 1, the level bought (for a buff, the strength level's).
    struct Prices {
        Formula attribute, skillUnlock, skillLevel, sword, buff;
    } prices;
    /// The hero state's derived values and the knight's maxima.
    struct Knight {
        Formula damageByStrength, damageBySword, criticalByAgility, hpByLevel, spByLevel;
        /// A strike is critical when two throws of a die with this many sides agree.
        std::int32_t criticalOneIn = 1;
    } knight;
    /// The two skills, of their level.
    struct Skills {
        Formula heal, doubleDamageSp, doubleDamageHit;
        std::int32_t doubleDamageTargets = 0;
    } skills;
    struct Buffs {
        std::int32_t speedSeconds = 0, autoSeconds = 0;
        /// Seconds between the knight's strikes of his own while the auto-attack buff runs.
        double autoAttackEvery = 1;
    } buffs;
    /// An enemy's values of its level, added to its template's.
    struct Enemies {
        Formula hpByLevel, spByLevel, damageByLevel, coinsByLevel, spByKill;
        /// Levels that take one second off a freshly made enemy's strike interval.
        float levelsPerSecondFaster = 1;
    } enemies;
    /// The spawner: the level step of an enemy level m, and the stage's quota of regular
    /// enemies from it (step + step / divisor, the late divisor from the gentler level on).
    struct Stages {
        Formula levelStep;
        std::int32_t quotaAtLevel0 = 1, quotaGentlerFromLevel = 0, quotaEarlyDivisor = 1, quotaLateDivisor = 1;
    } stages;
    struct Rewards {
        std::int32_t rebirthCoins = 0, rebirthEnemyLevel = 0, addRewardCoins = 0;
    } rewards;

    // --- the rules, with their caps ----------------------------------------------------------

    static constexpr std::int64_t kPriceCap = 999999999;
    /// What a shown effect value and a skill's SP cost stop at.
    static constexpr std::int64_t kEffectCap = 99999;
    static constexpr std::int64_t kDamageCap = 99999;

    std::int32_t attributePrice(std::int32_t level) const;
    /// The unlock has no cap of its own: only the 32-bit limit holds it.
    std::int32_t skillUnlockPrice(std::int32_t level) const;
    std::int32_t skillLevelPrice(std::int32_t level) const;
    std::int32_t swordPrice(std::int32_t level) const;
    /// A 2x-speed or auto-attack buff, from the strength level, as the windows show it.
    std::int32_t buffPrice(std::int32_t strLevel) const;
    /// Before the cap, in 64 bits, for the per-step button test: a price past the 32-bit range
    /// stays out of reach instead of wrapping into it.
    std::int64_t buffPriceUncapped(std::int32_t strLevel) const;

    /// The hero state's `damage`: strength's and (from sword level 1) the sword's share and the
    /// base, at most the damage cap.
    std::int32_t damage(std::int32_t strLvl, std::int32_t swordLvl, std::int32_t defaultDamage) const;
    std::int32_t criticalBonus(std::int32_t agiLvl) const;
    std::int32_t knightMaxHp(std::int32_t defaultHp, std::int32_t hpLvl) const;
    std::int32_t knightMaxSp(std::int32_t defaultSp, std::int32_t spLvl) const;

    /// What the heal skill heals, which is also its SP cost.
    std::int32_t healAmount(std::int32_t level) const;
    std::int32_t doubleDamageSp(std::int32_t level) const;
    /// The double-damage skill's hit on each enemy: no cap but the 32-bit limit.
    std::int32_t doubleDamageHit(std::int32_t level) const;
    /// The same as the upgrade screen shows it, at most the effect cap.
    std::int32_t doubleDamageShown(std::int32_t level) const;

    std::int32_t enemyMaxHp(std::int32_t defaultHp, std::int32_t level) const;
    std::int32_t enemyMaxSp(std::int32_t defaultSp, std::int32_t level) const;
    std::int32_t enemyDamage(std::int32_t defaultDamage, std::int32_t level) const;
    /// Coins and SP a kill pays: at least 1.
    std::int32_t enemyCoins(std::int32_t level) const;
    std::int32_t enemySpReward(std::int32_t level) const;

    std::int32_t levelStep(std::int32_t mobsLvl) const;
    /// The quota of regular enemies of a stage at enemy level `mobsLvl` with level step `step`;
    /// at least 1, so the progress bar always has something to divide by.
    std::int32_t stageQuota(std::int32_t mobsLvl, std::int32_t step) const;

    /// A value of one number by its name in the file ("buffs.speed_seconds"), for a text of the
    /// scene data that states it; nothing for a name the file does not hold as one number.
    std::optional<std::int32_t> wholeNamed(std::string_view name) const;
};

/// The balance the engine runs with. One that was never given one (a bare engine of a test)
/// gets every value 0, each divisor 1.
const Balance& balanceOf(const Engine& engine);
const Balance& balanceOf(const Component& c);
/// Changes whenever a balance is put in (a reload): what was worked out from the old one is
/// worked out again.
std::uint64_t balanceRevision(const Component& c);

} // namespace vigil
