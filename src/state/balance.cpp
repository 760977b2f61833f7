/*
 * Reads the balance file into a Balance and works out prices, strengths and rewards from it. Three
 * tables tie names in the file to fields and allowed ranges, and readBalance uses them both to
 * refuse unknown names and to demand the ones it needs. The rules then take a Formula at a level,
 * add a base value where there is one, and cut the result to 32 bits and to their own limits.
 * loadBalance hands a finished Balance to the engine's game data, where balanceOf finds it for the
 * behaviours.
 */
#include "state/balance.hpp"

#include "platform/core/checked.hpp"
#include "platform/core/component.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/numberFile.hpp"
#include "platform/core/text.hpp"
#include "state/balanceFile.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <string_view>

namespace vigil {

namespace {

// A 128-bit integer, an extension of GCC and Clang; the keyword keeps their pedantic warnings
// quiet. It has room for sums of values that already stand at the 64-bit limits.
__extension__ using Wide = __int128;

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// 5999 seconds, which a clock shows as 99:59.
constexpr std::int64_t kLongestBuff = 99 * 60 + 59;

// A value outside 64 bits ends at the nearer limit, where a plain cast would drop its high bits
// and could change its sign.
std::int64_t narrow(Wide v) {
    return v < kInt64Min ? kInt64Min : v > kInt64Max ? kInt64Max : static_cast<std::int64_t>(v);
}

// `lo` and `hi` must themselves fit in 32 bits, with lo not above hi, or the final cast would
// change the value.
std::int32_t clampTo(Wide v, std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(std::clamp(narrow(v), lo, hi));
}

// --- what the file holds -------------------------------------------------------------------------

// Each curve's coefficients, and the values of one number each, by their names in the file.
struct FormulaField {
    // Only the front part of the names in the file: "prices.sword" stands for
    // "prices.sword.linear" and its three siblings.
    const char* name;
    // Returns a reference into the Balance it is given, so the reader can write the field through
    // it.
    std::function<Formula&(Balance&)> of;
    bool negativeAllowed; // the curve of a reward or a level step may start below 0 and be floored
};

struct WholeField {
    const char* name;
    std::function<std::int32_t&(Balance&)> of;
    // Both ends are allowed, and both must fit in 32 bits because the field does.
    std::int64_t lo, hi;
};

struct RealField {
    const char* name;
    // A setter rather than a reference, since the fields behind it differ in type: one is a
    // double, the other a float.
    std::function<void(Balance&, double)> set;
    double lo, hi;       // lo itself is not allowed: every real here divides or waits
    bool single = false; // kept as a float: the range holds for the float it becomes
};

// Built on the first call and shared after that. A new curve needs a row here: without one its
// names are refused as unknown and its coefficients stay 0. With one, every balance file must give
// the curve.
const std::vector<FormulaField>& formulas() {
    static const std::vector<FormulaField> table = {
        {"prices.attribute", [](Balance& b) -> Formula& { return b.prices.attribute; }, false},
        {"prices.skill_unlock", [](Balance& b) -> Formula& { return b.prices.skillUnlock; }, false},
        {"prices.skill_level", [](Balance& b) -> Formula& { return b.prices.skillLevel; }, false},
        {"prices.sword", [](Balance& b) -> Formula& { return b.prices.sword; }, false},
        {"prices.buff", [](Balance& b) -> Formula& { return b.prices.buff; }, false},
        {"knight.damage_by_strength", [](Balance& b) -> Formula& { return b.knight.damageByStrength; }, false},
        {"knight.damage_by_sword", [](Balance& b) -> Formula& { return b.knight.damageBySword; }, false},
        {"knight.critical_by_agility", [](Balance& b) -> Formula& { return b.knight.criticalByAgility; }, false},
        {"knight.hp_by_level", [](Balance& b) -> Formula& { return b.knight.hpByLevel; }, false},
        {"knight.sp_by_level", [](Balance& b) -> Formula& { return b.knight.spByLevel; }, false},
        {"skills.heal", [](Balance& b) -> Formula& { return b.skills.heal; }, false},
        {"skills.double_damage_sp", [](Balance& b) -> Formula& { return b.skills.doubleDamageSp; }, false},
        {"skills.double_damage_hit", [](Balance& b) -> Formula& { return b.skills.doubleDamageHit; }, false},
        {"enemies.hp_by_level", [](Balance& b) -> Formula& { return b.enemies.hpByLevel; }, false},
        {"enemies.sp_by_level", [](Balance& b) -> Formula& { return b.enemies.spByLevel; }, false},
        {"enemies.damage_by_level", [](Balance& b) -> Formula& { return b.enemies.damageByLevel; }, false},
        {"enemies.coins_by_level", [](Balance& b) -> Formula& { return b.enemies.coinsByLevel; }, true},
        {"enemies.sp_by_kill", [](Balance& b) -> Formula& { return b.enemies.spByKill; }, true},
        {"stages.level_step", [](Balance& b) -> Formula& { return b.stages.levelStep; }, true},
    };
    return table;
}

// Each row is both permitted and required in the file. The lower limit of 1 on the two quota
// divisors keeps stageQuota from dividing by zero.
const std::vector<WholeField>& wholes() {
    static const std::vector<WholeField> table = {
        {"knight.critical_one_in", [](Balance& b) -> std::int32_t& { return b.knight.criticalOneIn; }, 1, 1000000},
        {"skills.double_damage_targets", [](Balance& b) -> std::int32_t& { return b.skills.doubleDamageTargets; }, 0,
         1000},
        // At most 99:59: the buffs' clocks and windows read minutes and seconds in the room of "04:59".
        {"buffs.speed_seconds", [](Balance& b) -> std::int32_t& { return b.buffs.speedSeconds; }, 1, kLongestBuff},
        {"buffs.auto_seconds", [](Balance& b) -> std::int32_t& { return b.buffs.autoSeconds; }, 1, kLongestBuff},
        {"stages.quota_at_level_0", [](Balance& b) -> std::int32_t& { return b.stages.quotaAtLevel0; }, 1, kInt32Max},
        {"stages.quota_gentler_from_level", [](Balance& b) -> std::int32_t& { return b.stages.quotaGentlerFromLevel; },
         kInt32Min, kInt32Max},
        {"stages.quota_early_divisor", [](Balance& b) -> std::int32_t& { return b.stages.quotaEarlyDivisor; }, 1,
         kInt32Max},
        {"stages.quota_late_divisor", [](Balance& b) -> std::int32_t& { return b.stages.quotaLateDivisor; }, 1,
         kInt32Max},
        {"rewards.rebirth_coins", [](Balance& b) -> std::int32_t& { return b.rewards.rebirthCoins; }, 0, 99999999},
        {"rewards.rebirth_enemy_level", [](Balance& b) -> std::int32_t& { return b.rewards.rebirthEnemyLevel; }, 0,
         kInt32Max},
        {"rewards.add_reward_coins", [](Balance& b) -> std::int32_t& { return b.rewards.addRewardCoins; }, 0, 99999999},
    };
    return table;
}

const std::vector<RealField>& reals() {
    static const std::vector<RealField> table = {
        {"buffs.auto_attack_every", [](Balance& b, double v) { b.buffs.autoAttackEvery = v; }, 0, 3600},
        // A float, as the strike interval it is taken from: the same single-precision sum as ever.
        {"enemies.levels_per_second_faster",
         [](Balance& b, double v) { b.enemies.levelsPerSecondFaster = static_cast<float>(v); }, 0, 1e9, true},
    };
    return table;
}

constexpr std::string_view kCoefficients[] = {"t", "square", "linear", "plus"};

// Any name but the first three means `plus`, so pass only names from kCoefficients.
std::int64_t& coefficient(Formula& f, std::string_view name) {
    if (name == "t") return f.t;
    if (name == "square") return f.square;
    if (name == "linear") return f.linear;
    return f.plus;
}

// A name from the file is quoted by its start: a key a megabyte long makes no such line.
std::string inQuotes(std::string_view name) { return "\"" + printable(name, 60) + "\""; }

// The shortest text that reads back as the same number: "0.15", "50", "1e+30".
std::string shown(double v) {
    // The longest shortest-form double takes 24 characters, as in "-2.2250738585072014e-308", so
    // the buffer always suffices and the result's error code needs no test.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// A number written with a fraction stays one in the message: "4.0" is told apart from 4.
std::string shown(const NumberFile::Number& n) {
    if (n.whole) return std::to_string(n.integer);
    std::string text = shown(n.real);
    // 4.0 comes back from to_chars as "4" and becomes "4.0"; "0.15" and "1e+30" already show that
    // they are not whole.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// Why `n` is not a whole number from lo to hi, or nothing.
std::optional<std::string> wholeFault(const NumberFile::Number& n, std::int64_t lo, std::int64_t hi) {
    // The `whole` test comes first, as `integer` is only meaningful for a number that passes it.
    if (n.whole && n.integer >= lo && n.integer <= hi) return std::nullopt;
    return inQuotes(n.name) + " must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
           ", found " + shown(n);
}

// A curve's name counts only with a coefficient after it: "prices.sword.linear" is known,
// "prices.sword" alone is not.
bool known(std::string_view name) {
    for (const auto& f : formulas())
        for (std::string_view c : kCoefficients)
            if (name == std::string(f.name) + "." + std::string(c)) return true;
    for (const auto& w : wholes())
        if (name == w.name) return true;
    for (const auto& r : reals())
        if (name == r.name) return true;
    return false;
}

} // namespace

// --- the curves and the rules ----------------------------------------------------------------------

std::int64_t Formula::at(std::int64_t n) const {
    // Coefficients are stored in 64 bits but count only within the 32-bit range, and the bounds on
    // the products below rest on that. Those read from a file are in range already; the clamp
    // covers a Formula filled in some other way. As an example of the curve, t 2, linear 5 and
    // plus 10 at n = 3 give 2 * 12 + 15 + 10 = 49.
    auto coef = [](std::int64_t c) { return std::clamp<std::int64_t>(c, kInt32Min, kInt32Max); };
    // Asked several times a frame, nearly always of a level below 2^15: there every term is
    // below 2^61 and their sum below 2^63, so 64 bits give the same as 128.
    if (n >= -(std::int64_t{1} << 15) && n <= std::int64_t{1} << 15)
        return coef(t) * (n * n + n) + coef(square) * (n * n) + coef(linear) * n + coef(plus);
    // Bounded first, so that every product below fits in 128 bits: far past any cap either way.
    const Wide x = std::clamp<std::int64_t>(n, -(std::int64_t{1} << 32), std::int64_t{1} << 32);
    // Widens each coefficient before it is multiplied, so that the product is worked out in 128
    // bits.
    auto wide = [&](std::int64_t c) { return Wide{coef(c)}; };
    // With x at most 2^32 the largest products are near 2^95. The sum may still be past 64 bits,
    // and narrow then stops it at the limit.
    return narrow(wide(t) * (x * x + x) + wide(square) * (x * x) + wide(linear) * x + wide(plus));
}

std::int32_t Balance::attributePrice(std::int32_t level) const {
    // The level is widened before 1 is added, as the highest 32-bit level would overflow
    // otherwise. An item at level 4 is priced by the curve at 5. The other prices are worked out
    // the same way.
    return clampTo(prices.attribute.at(std::int64_t{level} + 1), 0, kPriceCap);
}

std::int32_t Balance::skillUnlockPrice(std::int32_t level) const {
    return clampTo(prices.skillUnlock.at(std::int64_t{level} + 1), 0, kInt32Max);
}

std::int32_t Balance::skillLevelPrice(std::int32_t level) const {
    return clampTo(prices.skillLevel.at(std::int64_t{level} + 1), 0, kPriceCap);
}

std::int32_t Balance::swordPrice(std::int32_t level) const {
    return clampTo(prices.sword.at(std::int64_t{level} + 1), 0, kPriceCap);
}

std::int32_t Balance::buffPrice(std::int32_t strLevel) const {
    return clampTo(prices.buff.at(std::int64_t{strLevel} + 1), 0, kPriceCap);
}

std::int64_t Balance::buffPriceUncapped(std::int32_t strLevel) const {
    // Only the floor is applied: a curve worth 5000000000 is returned whole here, while buffPrice
    // gives 999999999.
    return std::max<std::int64_t>(prices.buff.at(std::int64_t{strLevel} + 1), 0);
}

std::int32_t Balance::damage(std::int32_t strLvl, std::int32_t swordLvl, std::int32_t defaultDamage) const {
    // At sword level 0 or below the curve is not asked at all, so its `plus` adds nothing to the
    // damage of a knight without a sword level.
    const Wide sword = swordLvl <= 0 ? 0 : knight.damageBySword.at(swordLvl);
    // Both curves can stand at the 64-bit limit, so they are added in 128 bits.
    const Wide sum = Wide{knight.damageByStrength.at(strLvl)} + sword + defaultDamage;
    // The cap works only upwards: a sum of 120000 gives 99999, while a sum below 0 is kept, down
    // to the 32-bit minimum.
    return sum >= kDamageCap ? static_cast<std::int32_t>(kDamageCap) : clampTo(sum, kInt32Min, kInt32Max);
}

std::int32_t Balance::criticalBonus(std::int32_t agiLvl) const { return saturate(knight.criticalByAgility.at(agiLvl)); }

std::int32_t Balance::knightMaxHp(std::int32_t defaultHp, std::int32_t hpLvl) const {
    // The base is widened first because the curve may already be at the 64-bit limit. The result
    // is held to 32 bits but not floored at 0. The knight's SP and the enemies' maxima and damage
    // follow the same pattern.
    return clampTo(Wide{defaultHp} + knight.hpByLevel.at(hpLvl), kInt32Min, kInt32Max);
}

std::int32_t Balance::knightMaxSp(std::int32_t defaultSp, std::int32_t spLvl) const {
    return clampTo(Wide{defaultSp} + knight.spByLevel.at(spLvl), kInt32Min, kInt32Max);
}

std::int32_t Balance::healAmount(std::int32_t level) const { return clampTo(skills.heal.at(level), 0, kEffectCap); }

std::int32_t Balance::doubleDamageSp(std::int32_t level) const {
    return clampTo(skills.doubleDamageSp.at(level), 0, kEffectCap);
}

std::int32_t Balance::doubleDamageHit(std::int32_t level) const {
    return clampTo(skills.doubleDamageHit.at(level), 0, kInt32Max);
}

// Differs from doubleDamageHit in the upper limit alone: a hit of 250000 strikes in full and is
// shown as 99999.
std::int32_t Balance::doubleDamageShown(std::int32_t level) const {
    return clampTo(skills.doubleDamageHit.at(level), 0, kEffectCap);
}

std::int32_t Balance::enemyMaxHp(std::int32_t defaultHp, std::int32_t level) const {
    return clampTo(Wide{defaultHp} + enemies.hpByLevel.at(level), kInt32Min, kInt32Max);
}

std::int32_t Balance::enemyMaxSp(std::int32_t defaultSp, std::int32_t level) const {
    return clampTo(Wide{defaultSp} + enemies.spByLevel.at(level), kInt32Min, kInt32Max);
}

std::int32_t Balance::enemyDamage(std::int32_t defaultDamage, std::int32_t level) const {
    return clampTo(Wide{defaultDamage} + enemies.damageByLevel.at(level), kInt32Min, kInt32Max);
}

std::int32_t Balance::enemyCoins(std::int32_t level) const {
    // The curve may start below 0, and the floor then pays 1: with linear 3 and plus -10, level 2
    // works out at -4 and pays 1, while level 4 pays 2.
    return clampTo(enemies.coinsByLevel.at(level), 1, kInt32Max);
}

std::int32_t Balance::enemySpReward(std::int32_t level) const {
    return clampTo(enemies.spByKill.at(level), 1, kInt32Max);
}

std::int32_t Balance::levelStep(std::int32_t mobsLvl) const { return saturate(stages.levelStep.at(mobsLvl)); }

std::int32_t Balance::stageQuota(std::int32_t mobsLvl, std::int32_t step) const {
    // Level 0 has a fixed quota and ignores the step. The floor of 1 holds even for a Balance that
    // was not read from a file.
    if (mobsLvl == 0) return std::max(stages.quotaAtLevel0, 1);
    // The early divisor serves levels below quotaGentlerFromLevel, the late one that level and
    // those above. The floor of 1 guards the division below.
    const std::int64_t divisor =
        std::max(mobsLvl < stages.quotaGentlerFromLevel ? stages.quotaEarlyDivisor : stages.quotaLateDivisor, 1);
    // Widened because a divisor of 1 doubles the step, which could pass 32 bits. The division
    // drops its fraction: step 25 with divisor 10 gives 25 + 2 = 27.
    const std::int64_t s = step;
    return clampTo(s + s / divisor, 1, kInt32Max);
}

// Searches the whole-number table only, so the names of curves, coefficients and real values give
// nothing.
std::optional<std::int32_t> Balance::wholeNamed(std::string_view name) const {
    for (const auto& w : wholes())
        if (name == w.name) {
            Balance copy = *this; // the table's fields are written through; this one only reads
            // The number itself is copied into the result, so nothing refers to `copy` once it is
            // gone.
            return w.of(copy);
        }
    return std::nullopt;
}

// --- reading -------------------------------------------------------------------------------------

std::optional<Balance> readBalance(const std::filesystem::path& file, std::string& error) {
    // Messages name the file without its folder.
    const std::string display = file.filename().string();
    NumberFile numbers;
    if (!numbers.read(file, display, error)) return std::nullopt;
    // Returns nullopt, which becomes an empty optional<Balance>, so `return fail(...)` sets the
    // message and leaves in one step.
    const auto fail = [&](const std::string& why) {
        error = display + ": " + why;
        return std::nullopt;
    };
    // Unknown names are looked for before missing ones, so a misspelt name is reported as it was
    // written and not as the absence of the right one.
    for (const auto& n : numbers.numbers())
        if (!known(n.name))
            return fail("unknown value " + inQuotes(n.name) + " (data/README.md lists what the file holds)");

    // Filled as a local: a fault further down discards it, and the caller never gets a half-read
    // balance.
    Balance b;
    for (const auto& f : formulas()) {
        if (!numbers.hasGroup(f.name))
            return fail(inQuotes(f.name) +
                        " is missing: give it at least one of \"t\", \"square\", \"linear\" and \"plus\"");
        Formula& formula = f.of(b);
        for (std::string_view c : kCoefficients) {
            const NumberFile::Number* n = numbers.find(std::string(f.name) + "." + std::string(c));
            // A coefficient left out keeps the 0 it starts with, so a curve given only "linear": 5
            // is 5 * n. The group test above still refuses a curve that is absent altogether.
            if (!n) continue;
            // With no coefficient below 0 a curve cannot fall below 0 at any level from 0 up; only
            // the curves marked in the table may have negative ones.
            if (auto why = wholeFault(*n, f.negativeAllowed ? kInt32Min : 0, kInt32Max)) return fail(*why);
            coefficient(formula, c) = n->integer;
        }
    }
    for (const auto& w : wholes()) {
        const NumberFile::Number* n = numbers.find(w.name);
        // Unlike a coefficient, a single value has no default: the file must give it.
        if (!n) return fail(inQuotes(w.name) + " is missing");
        if (auto why = wholeFault(*n, w.lo, w.hi)) return fail(*why);
        // The range test has passed and the table's limits all fit in 32 bits, so the cast keeps
        // the value.
        w.of(b) = static_cast<std::int32_t>(n->integer);
    }
    for (const auto& r : reals()) {
        const NumberFile::Number* n = numbers.find(r.name);
        if (!n) return fail(inQuotes(r.name) + " is missing");
        // 1e-50 is above 0 as a double and is 0 as a float: it would divide by nothing. (Made a
        // float only once it is known to be at most hi, which a float holds.)
        const bool inRange =
            n->real > r.lo && n->real <= r.hi && (!r.single || static_cast<double>(static_cast<float>(n->real)) > r.lo);
        // The lower limit is shown as "above" and the upper as "at most", matching the
        // comparisons: 0 is refused and the upper limit itself is accepted.
        if (!inRange)
            return fail(inQuotes(r.name) + " must be a number above " + shown(r.lo) + " and at most " + shown(r.hi) +
                        ", found " + shown(*n));
        r.set(b, n->real);
    }
    return b;
}

bool loadBalance(Engine& engine, const std::filesystem::path& dataDir, std::string& error) {
    auto b = readBalance(dataDir / "balance.json", error);
    // The engine is touched only after a full read, so a reload of a faulty file leaves the
    // balance it had in place.
    if (!b) return false;
    engine.gameData.put(std::move(*b));
    return true;
}

const Balance& balanceOf(const Engine& engine) {
    // Static, so that the reference returned stays valid after the call; it holds the defaults
    // written in the struct.
    static const Balance none;
    // Looked up on each call, so callers should ask again rather than keep the reference across a
    // reload, which puts in another balance.
    const Balance* b = engine.gameData.find<Balance>();
    return b ? *b : none;
}

const Balance& balanceOf(const Component& c) { return balanceOf(c.engine()); }

std::uint64_t balanceRevision(const Component& c) { return c.engine().gameData.revision(); }

} // namespace vigil
