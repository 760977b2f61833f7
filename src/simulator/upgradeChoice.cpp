#include "simulator/upgradeChoice.hpp"

#include "hud/hudMath.hpp"
#include "state/balance.hpp"

#include <algorithm>
#include <cmath>

namespace vigil::autoplay {

namespace {

const Balance& rules(const Shop& s) {
    static const Balance none;
    return s.balance ? *s.balance : none;
}

// The knight's values as the hero state derives them from the balance (the game's rules the
// planner has to believe in to plan at all), in doubles: an estimate, never written back.
double knightDamage(const Shop& s) {
    const Balance::Knight& k = rules(s).knight;
    const double sword = s.sword <= 0 ? 0 : k.damageBySword.estimate(s.sword);
    return std::min(k.damageByStrength.estimate(s.str) + sword, static_cast<double>(Balance::kDamageCap));
}
double critBonus(const Shop& s) { return rules(s).knight.criticalByAgility.estimate(s.agi); }
double maxHp(const Shop& s) { return s.knightBaseHp + rules(s).knight.hpByLevel.estimate(s.hp); }
double maxSp(const Shop& s) { return s.knightBaseSp + rules(s).knight.spByLevel.estimate(s.sp); }
double healSp(const Shop& s) {
    return std::min(rules(s).skills.heal.estimate(s.heal), static_cast<double>(Balance::kEffectCap));
}
double doubleDamageSp(const Shop& s) {
    return std::min(rules(s).skills.doubleDamageSp.estimate(s.doubleDamage), static_cast<double>(Balance::kEffectCap));
}
double doubleDamageHit(const Shop& s) { return rules(s).skills.doubleDamageHit.estimate(s.doubleDamage); }

std::int32_t& levelOf(Shop& s, Item item) {
    switch (item) {
    case Item::Strength:
        return s.str;
    case Item::Agility:
        return s.agi;
    case Item::Hp:
        return s.hp;
    case Item::Sp:
        return s.sp;
    case Item::Heal:
        return s.heal;
    case Item::DoubleDamage:
        return s.doubleDamage;
    case Item::Sword:
        return s.sword;
    }
    return s.str;
}

std::int32_t capOf(const Shop& s, Item item) {
    switch (item) {
    case Item::Strength:
        return s.strMax;
    case Item::Agility:
        return s.agiMax;
    case Item::Hp:
        return s.hpMax;
    case Item::Sp:
        return s.spMax;
    case Item::Heal:
        return s.healMax;
    case Item::DoubleDamage:
        return s.doubleDamageMax;
    case Item::Sword:
        return s.swordMax;
    }
    return 0;
}

// Strikes a foe lands before it falls: its first comes one interval after the contact, so a foe
// brought down within about half an interval lands none on average.
double strikesTaken(double killSeconds, const Foe& foe) {
    return std::max(0.0, killSeconds / std::max(foe.interval, 0.1) - 0.5);
}

struct Skills {
    double doubleDamageCasts = 0, healCasts = 0; // per second
};

// How often the two skills can fire: limited by the button's refill and by the SP the kills
// bring in, shared between the two when both are unlocked.
Skills skillRates(const Shop& s, double killsPerSecond) {
    Skills k;
    const double spIncome = s.spPerKill * killsPerSecond;
    const bool dd = s.doubleDamageUnlocked && doubleDamageSp(s) <= maxSp(s);
    const bool heal = s.healUnlocked && healSp(s) <= maxSp(s);
    const double share = dd && heal ? 0.5 : 1.0;
    const double refill = 1.0 / std::max(s.skillRefill, 0.1);
    if (dd) k.doubleDamageCasts = std::min(refill, spIncome * share / doubleDamageSp(s));
    if (heal) k.healCasts = std::min(refill, spIncome * share / healSp(s));
    return k;
}

struct Bundle {
    Item first;
    std::int32_t price = 0;
    Shop result;
};

// A skill level the knight's SP cannot pay for is worth nothing alone, and SP alone is worth
// nothing to a skill that is not there: a level of a skill comes with the SP levels it needs.
Bundle bundleFor(const Shop& s, Item item) {
    Bundle b{item, price(s, item), after(s, item)};
    if (item != Item::Heal && item != Item::DoubleDamage) return b;
    const double skillSp = item == Item::Heal ? healSp(b.result) : doubleDamageSp(b.result);
    for (int guard = 0; guard < 100 && skillSp > maxSp(b.result) && !capped(b.result, Item::Sp); ++guard) {
        if (b.first == item) b.first = Item::Sp;
        b.price = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::int64_t{b.price} + price(b.result, Item::Sp), 999999999));
        b.result = after(b.result, Item::Sp);
    }
    return b;
}

} // namespace

std::string_view itemName(Item item) {
    switch (item) {
    case Item::Strength:
        return "str";
    case Item::Agility:
        return "agi";
    case Item::Hp:
        return "hp";
    case Item::Sp:
        return "sp";
    case Item::Heal:
        return "heal";
    case Item::DoubleDamage:
        return "double_damage";
    case Item::Sword:
        return "sword";
    }
    return "?";
}

std::int32_t price(const Shop& s, Item item) {
    const Balance& b = rules(s);
    switch (item) {
    case Item::Strength:
        return b.attributePrice(s.str);
    case Item::Agility:
        return b.attributePrice(s.agi);
    case Item::Hp:
        return b.attributePrice(s.hp);
    case Item::Sp:
        return b.attributePrice(s.sp);
    case Item::Heal:
        return s.healUnlocked ? b.skillLevelPrice(s.heal) : b.skillUnlockPrice(s.heal);
    case Item::DoubleDamage:
        return s.doubleDamageUnlocked ? b.skillLevelPrice(s.doubleDamage) : b.skillUnlockPrice(s.doubleDamage);
    case Item::Sword:
        return b.swordPrice(s.sword);
    }
    return 0;
}

bool capped(const Shop& s, Item item) {
    // A locked skill can always be unlocked; the cap holds its levels.
    if (item == Item::Heal && !s.healUnlocked) return false;
    if (item == Item::DoubleDamage && !s.doubleDamageUnlocked) return false;
    Shop copy = s;
    return levelOf(copy, item) >= capOf(s, item);
}

Shop after(Shop s, Item item) {
    if (item == Item::Heal && !s.healUnlocked)
        s.healUnlocked = true;
    else if (item == Item::DoubleDamage && !s.doubleDamageUnlocked)
        s.doubleDamageUnlocked = true;
    else {
        std::int32_t& level = levelOf(s, item);
        if (level < 2147483647) ++level;
    }
    return s;
}

double expectedStrike(const Shop& s) {
    return knightDamage(s) + critBonus(s) / std::max(rules(s).knight.criticalOneIn, 1);
}

double stageCost(const Shop& s) {
    const double taps = std::max(s.tapsPerSecond, 0.5);
    const double strike = expectedStrike(s) * taps;
    // First the kill rate without skills, to know the SP income; then with them.
    const double plainKill = s.regular.hp / strike;
    const Skills skills = skillRates(s, 1.0 / (s.walkSeconds + plainKill));
    const double dd = doubleDamageHit(s);
    // The magic strike falls on the engaged foe and on about one more on its way.
    const double regularDps = strike + skills.doubleDamageCasts * std::min(dd, s.regular.hp) * 2;
    const double bossDps = strike + skills.doubleDamageCasts * std::min(dd, s.boss.hp);
    const double kill = s.regular.hp / regularDps, bossKill = s.boss.hp / bossDps;
    const double seconds = s.quota * (kill + s.walkSeconds) + bossKill + s.walkSeconds;
    const double taken =
        s.quota * strikesTaken(kill, s.regular) * s.regular.damage + strikesTaken(bossKill, s.boss) * s.boss.damage;
    const double pool = maxHp(s) + skills.healCasts * healSp(s) * seconds;
    if (taken <= pool) return seconds;
    const double shortfall = taken / pool;
    return seconds * shortfall * shortfall;
}

namespace {

struct Duel {
    double seconds = 0, taken = 0, pool = 1;
};

// One foe, full SP at the start and none coming in: each skill fires as often as its button
// refills while the SP lasts, the SP shared when both are unlocked.
Duel duel(const Shop& s, const Foe& foe) {
    const double taps = std::max(s.tapsPerSecond, 0.5);
    const double strike = expectedStrike(s) * taps;
    const bool dd = s.doubleDamageUnlocked && doubleDamageSp(s) <= maxSp(s);
    const bool heal = s.healUnlocked && healSp(s) <= maxSp(s);
    const double share = dd && heal ? 0.5 : 1.0;
    const double refill = std::max(s.skillRefill, 0.1);
    double seconds = foe.hp / strike;
    double ddCasts = 0;
    if (dd) {
        ddCasts = std::min(seconds / refill + 1, std::floor(maxSp(s) * share / doubleDamageSp(s)));
        seconds = std::max(0.05, (foe.hp - ddCasts * doubleDamageHit(s)) / strike);
    }
    double heals = 0;
    if (heal) heals = std::min(seconds / refill + 1, std::floor(maxSp(s) * share / healSp(s))) * healSp(s);
    return {seconds, strikesTaken(seconds, foe) * foe.damage, maxHp(s) + heals};
}

} // namespace

bool wins(const Shop& s, const Foe& foe) {
    const Duel d = duel(s, foe);
    return d.taken < d.pool;
}

double duelCost(const Shop& s, const Foe& foe) {
    const Duel d = duel(s, foe);
    if (d.taken < d.pool) return d.seconds;
    // A lost fight costs a whole return to it: far more than any stage's seconds.
    const double shortfall = d.taken / d.pool;
    return 3600 * shortfall;
}

std::optional<Choice> choose(const Shop& s, Policy::Buy rule) {
    std::optional<Choice> best;
    switch (rule) {
    case Policy::Buy::Nothing:
        return std::nullopt;
    case Policy::Buy::Cheapest: {
        std::int32_t lowest = 0;
        for (Item i : kItems) {
            if (capped(s, i)) continue;
            const std::int32_t p = price(s, i);
            if (!best || p < lowest) best = Choice{i, true}, lowest = p;
        }
        if (best && !hud::affordable(s.coins, lowest)) return std::nullopt;
        return best;
    }
    case Policy::Buy::DamagePerCoin: {
        // The best ratio of all, saved up for: a cheap but weak level is not bought in its place.
        double bestRatio = 0;
        for (Item i : {Item::Strength, Item::Sword, Item::Agility}) {
            if (capped(s, i)) continue;
            const double ratio = (expectedStrike(after(s, i)) - expectedStrike(s)) / std::max(price(s, i), 1);
            if (ratio > bestRatio) bestRatio = ratio, best = Choice{i, false};
        }
        if (best) best->affordable = hud::affordable(s.coins, price(s, best->item));
        return best;
    }
    case Policy::Buy::Planner:
        return plan(s, false);
    }
    return std::nullopt;
}

std::optional<Choice> plan(const Shop& s, bool spendSurplus) {
    auto cost = [](const Shop& x) { return stageCost(x) + (x.finalBoss ? duelCost(x, *x.finalBoss) : 0.0); };
    const double now = cost(s);
    std::optional<Choice> best;
    double bestGain = 0, bestRatio = 0;
    std::int32_t bestPrice = 0;
    for (Item i : kItems) {
        if (capped(s, i)) continue;
        const Bundle b = bundleFor(s, i);
        const double gain = now - cost(b.result);
        const double ratio = gain / std::max(b.price, 1);
        if (ratio > bestRatio) {
            bestRatio = ratio;
            bestGain = gain;
            bestPrice = price(s, b.first);
            best = Choice{b.first, false};
        }
    }
    if (spendSurplus && (!best || bestGain < now * 1e-3)) return choose(s, Policy::Buy::Cheapest);
    if (best) best->affordable = hud::affordable(s.coins, bestPrice);
    return best;
}

} // namespace vigil::autoplay
