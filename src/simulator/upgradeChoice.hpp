#pragma once

#include "simulator/policy.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vigil {
struct Balance;
}

namespace vigil::autoplay {

/// The seven purchases of the upgrade screen.
enum class Item { Strength, Agility, Hp, Sp, Heal, DoubleDamage, Sword };
inline constexpr std::array<Item, 7> kItems = {Item::Strength, Item::Agility,      Item::Hp,   Item::Sp,
                                               Item::Heal,     Item::DoubleDamage, Item::Sword};
/// "str", "agi", "hp", "sp", "heal", "double_damage", "sword": the names reports use.
std::string_view itemName(Item item);

/// An enemy as the player has seen it: its HP, the damage of one strike and the seconds between
/// strikes.
struct Foe {
    double hp = 10, damage = 1, interval = 3;
};

/// What the player knows when choosing: the levels on the upgrade screen, the coins, and the
/// enemies met lately.
struct Shop {
    /// The prices and curves the game runs with (none: every value 0).
    const Balance* balance = nullptr;
    std::int32_t str = 0, agi = 0, hp = 0, sp = 0, heal = 1, doubleDamage = 1, sword = 0;
    bool healUnlocked = false, doubleDamageUnlocked = false;
    std::int32_t strMax = 99, agiMax = 99, hpMax = 99, spMax = 99, healMax = 99, doubleDamageMax = 99, swordMax = 9;
    /// The coin readout: what a purchase is judged against.
    std::int32_t coins = 0;
    std::int32_t knightBaseHp = 7, knightBaseSp = 2;
    double tapsPerSecond = 5;
    /// Seconds a skill button takes to fill.
    double skillRefill = 100.0 / 12.0;
    Foe regular, boss;
    /// The final fight ahead, once the player means to go there soon: the planner then weighs
    /// each purchase by what it does against that foe too.
    std::optional<Foe> finalBoss;
    /// Regular enemies of the stage, SP a kill gives, and the seconds between two arrivals.
    double quota = 20, spPerKill = 1, walkSeconds = 3;
};

/// What one level of the item costs now (the upgrade screen's own prices).
std::int32_t price(const Shop& shop, Item item);
/// Whether the item's level has reached its cap (its buy button is gone).
bool capped(const Shop& shop, Item item);
/// The shop after buying one level of the item (the coins not deducted).
Shop after(Shop shop, Item item);

/// The item the rule buys next. The cheapest rule only names one the readout covers; the others
/// may name one they are saving up for (then `affordable` is false and nothing is bought yet).
struct Choice {
    Item item;
    bool affordable;
};
std::optional<Choice> choose(const Shop& shop, Policy::Buy rule);
/// The planner's pick, or with `spendSurplus` the cheapest upgrade once nothing is worth a
/// thousandth of its estimate.
std::optional<Choice> plan(const Shop& shop, bool spendSurplus);

/// The planner's estimate of the seconds a stage takes against these enemies, with a penalty
/// that grows as the damage taken outruns the knight's HP (deaths).
double stageCost(const Shop& shop);
/// Expected damage of one strike: the ordinary damage with the critical bonus one time in six.
double expectedStrike(const Shop& shop);
/// Whether the knight, as he stands, should bring down this foe before it brings him down.
bool wins(const Shop& shop, const Foe& foe);
/// The planner's estimate of a fight against one foe that the knight enters with full SP and no
/// SP coming in (the final fight): its seconds, with the same penalty for HP running out.
double duelCost(const Shop& shop, const Foe& foe);

} // namespace vigil::autoplay
