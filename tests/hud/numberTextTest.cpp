#include "hud/numberText.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vigil {
namespace {

TEST(NumberText, CompactFormsCutAtEachUnitWithoutRoundingUp) {
    constexpr std::int64_t i32max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {9999, "9999"},        // the last number written in full
        {10000, "10.0K"},      // the first one compact, the tenth kept so the width holds
        {12345, "12.3K"},
        {99999, "99.9K"},      // cut: a readout never shows more than there is
        {100000, "100K"},
        {999999, "999K"},
        {1000000, "1.0M"},
        {4567890, "4.5M"},
        {99999999, "99.9M"},   // the coin cap
        {999999999, "999M"},   // the price cap
        {1000000000, "1.0B"},
        {i32max, "2.1B"},
        {-3, "-3"},
        {-12345, "-12.3K"},
        {i64min, "-9.2E"},     // no magnitude overflows, the most negative included
        {std::numeric_limits<std::int64_t>::max(), "9.2E"},
    };
    for (const auto& c : cases) EXPECT_EQ(compactNumber(c.value), c.text) << c.value;
}

TEST(NumberText, AFractionIsCompactOnBothSides) {
    EXPECT_EQ(compactFraction(75, 110), "75/110");
    EXPECT_EQ(compactFraction(0, 6250013), "0/6.2M");
    EXPECT_EQ(compactFraction(9809, 9902), "9809/9902");
}

} // namespace
} // namespace vigil
