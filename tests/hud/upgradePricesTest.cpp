#include "hud/hudMath.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace vigil::hud {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The prices and effect values are the balance's: tests/state/balanceTest.cpp.

TEST(Affordable, CoinsEqualToThePriceAreEnoughAndNothingWraps) {
    EXPECT_TRUE(affordable(10, 10));
    EXPECT_FALSE(affordable(9, 10));
    EXPECT_FALSE(affordable(kMin, 12));
    EXPECT_FALSE(affordable(kMax, std::int64_t{kMax} + 1));
}

TEST(UpgradeMeters, AreNinetyFourWideAtTheCapAndTruncate) {
    struct Row {
        std::int32_t level, cap, width;
    };
    const Row rows[] = {
        {0, 99, 0},      {1, 99, 0}, {2, 99, 1}, {50, 99, 47}, {99, 99, 94}, {-5, 99, 0},
        {1, 1, 94},      {5, 9, 52}, {3, 0, 94}, {3, -4, 94},  {0, 0, 0}, // a broken cap is never divided by
        {kMax, 1, kMax},                                                  // saturated, not wrapped
    };
    for (const Row& r : rows) EXPECT_EQ(meterWidth(r.level, r.cap), r.width) << r.level << "/" << r.cap;
}

} // namespace
} // namespace vigil::hud
