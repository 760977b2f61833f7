/*
 * Pins the arithmetic behind the upgrade panel: prices, affordability, skill effects and meter
 * widths. Most checks are tables of level and expected result, and the prices share the triangle
 * number T(n) = n(n+1)/2, taken at level + 1. Ordinary levels sit beside extreme ones, so that a
 * change of formula, cap or integer width shows up as a wrong row.
 */
#include "hud/hudMath.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vigil::hud {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct PriceRow {
    const char* what;
    std::int32_t (*price)(std::int32_t);
    std::int32_t level;
    std::int32_t expected;
};

TEST(UpgradePrices, FollowTheTriangleFormulaAndCapAtNineNines) {
    // Attribute prices are 8T + 12: level 2 gives T(3) = 6 and so 60. In the same way skill levels
    // cost 90T + 180, swords and unlocks 180T + 900, buffs 4T + 6.
    const PriceRow rows[] = {
        {"attribute", attributePrice, 0, 20},
        {"attribute", attributePrice, 1, 36},
        {"attribute", attributePrice, 2, 60},
        {"attribute", attributePrice, 10, 540},
        {"attribute", attributePrice, 98, 39612},
        {"attribute", attributePrice, 15809, 999887652}, // just under the cap
        {"attribute", attributePrice, 15810, 999999999}, // just over it
        {"skill unlock", skillUnlockPrice, 1, 1440},
        {"skill level", skillLevelPrice, 1, 450},
        {"skill level", skillLevelPrice, 2, 720},
        {"skill level", skillLevelPrice, 10, 6120},
        {"skill level", skillLevelPrice, 98, 445680},
        {"sword", swordPrice, 0, 1080},
        {"sword", swordPrice, 1, 1440},
        {"sword", swordPrice, 8, 9000},
        {"buff", buffPrice, 0, 10},
        {"buff", buffPrice, 1, 18},
        {"buff", buffPrice, 2, 30},
        {"buff", buffPrice, 10, 270},
        {"buff", buffPrice, 99, 20206},
    };
    for (const PriceRow& r : rows) EXPECT_EQ(r.price(r.level), r.expected) << r.what << " at level " << r.level;
}

TEST(UpgradePrices, TamperedLevelsGiveCappedOrSaturatedPricesNeverNegative) {
    // For kMin both factors of T are negative, so the product is large and positive and meets the
    // cap just as kMax does.
    const PriceRow rows[] = {
        {"attribute", attributePrice, kMax, 999999999},
        {"attribute", attributePrice, kMin, 999999999},
        {"attribute", attributePrice, -1, 12}, // T(0) = 0
        {"skill level", skillLevelPrice, kMax, 999999999},
        {"sword", swordPrice, kMax, 999999999},
        {"sword", swordPrice, kMin, 999999999},
        {"buff", buffPrice, kMax, 999999999},
        // The unlock has no cap of its own, so only the 32-bit limit holds it.
        {"skill unlock", skillUnlockPrice, 4883, 2147251500},
        {"skill unlock", skillUnlockPrice, 4884, kMax},
        {"skill unlock", skillUnlockPrice, kMax, kMax},
        {"skill unlock", skillUnlockPrice, kMin, kMax},
    };
    for (const PriceRow& r : rows) EXPECT_EQ(r.price(r.level), r.expected) << r.what << " at level " << r.level;
}

TEST(UpgradePrices, TheUncappedBuffPriceStaysOutOfReachForHugeLevels) {
    EXPECT_EQ(buffPriceUncapped(99), 20206);
    EXPECT_GT(buffPriceUncapped(kMax), kMax) << "must not wrap into a price someone can pay";
    EXPECT_FALSE(affordable(kMax, buffPriceUncapped(kMax)));
    EXPECT_TRUE(affordable(10, 10)) << "coins equal to the price are enough";
    EXPECT_FALSE(affordable(9, 10));
    // Subtracting the price would overflow for a balance this low, so the two have to be compared
    // directly.
    EXPECT_FALSE(affordable(kMin, 12));
}

TEST(UpgradeEffects, ShowTheSkillValuesCappedAtFiveNines) {
    struct Row {
        std::int32_t level, heal, doubleDamage;
    };
    // Healing is level squared plus 1, double damage 9 times (level squared + level + 1). At level
    // 105 the latter would be 100179, so it is held at 99999.
    const Row rows[] = {
        {1, 2, 27}, {2, 5, 63}, {10, 101, 999}, {104, 10817, 98289}, {105, 11026, 99999}, {316, 99857, 99999},
        {317, 99999, 99999}, {kMax, 99999, 99999}, {kMin, 99999, 99999}, {0, 1, 9}, {-1, 2, 9},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(healEffect(r.level), r.heal) << r.level;
        EXPECT_EQ(doubleDamageEffect(r.level), r.doubleDamage) << r.level;
        EXPECT_EQ(skillSpPrice(r.level), r.heal) << r.level;
    }
}

TEST(UpgradeMeters, AreNinetyFourWideAtTheCapAndTruncate) {
    struct Row {
        std::int32_t level, cap, width;
    };
    // Width is level * 94 / cap, cut to a whole number: 5 of 9 gives 52.2, so 52. A negative level
    // gives 0; with a cap of zero or less, a positive level fills the bar.
    const Row rows[] = {
        {0, 99, 0},  {1, 99, 0},   {2, 99, 1},  {50, 99, 47}, {99, 99, 94}, {-5, 99, 0},
        {1, 1, 94},  {5, 9, 52},
        {3, 0, 94},  {3, -4, 94},  {0, 0, 0}, // a broken cap is never divided by
        {kMax, 1, kMax},                       // saturated, not wrapped
    };
    for (const Row& r : rows) EXPECT_EQ(meterWidth(r.level, r.cap), r.width) << r.level << "/" << r.cap;
}

} // namespace
} // namespace vigil::hud
