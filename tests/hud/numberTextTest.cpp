#include "hud/numberText.hpp"

#include <cstdint>
#include <gtest/gtest.h>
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
        {9999, "9999"},   // the last number written in full
        {10000, "10.0K"}, // the first one compact, the tenth kept so the width holds
        {12345, "12.3K"},
        {99999, "99.9K"}, // cut: a readout never shows more than there is
        {100000, "100K"},
        {999999, "999K"},
        {1000000, "1.0M"},
        {4567890, "4.5M"},
        {99999999, "99.9M"}, // the coin cap
        {999999999, "999M"}, // the price cap
        {1000000000, "1.0B"},
        {i32max, "2.1B"},
        {-3, "-3"},
        {-12345, "-12.3K"},
        {i64min, "-9.2E"}, // no magnitude overflows, the most negative included
        {std::numeric_limits<std::int64_t>::max(), "9.2E"},
    };
    for (const auto& c : cases) EXPECT_EQ(compactNumber(c.value), c.text) << c.value;
}

TEST(NumberText, AFractionIsCompactOnBothSides) {
    EXPECT_EQ(compactFraction(75, 110), "75/110");
    EXPECT_EQ(compactFraction(0, 6250013), "0/6.2M");
    EXPECT_EQ(compactFraction(9809, 9902), "9809/9902");
}

// Plain decimal, as the game's texts are written, for as many characters as the label's box
// holds; the compact form only past that.
TEST(NumberText, ANumberIsPlainDecimalWhileItFitsItsFiguresAndCompactPast) {
    const struct {
        std::int64_t value;
        std::size_t figures;
        const char* text;
    } cases[] = {
        {10174, 5, "10174"},                        // a late knight's damage: "DMG: +10174", not "+10.1K"
        {99999, 5, "99999"},                        // the damage cap
        {100000, 5, "100K"},                        // one figure too many
        {9802, 5, "9802"},     {-1234, 5, "-1234"}, // the sign counts
        {-12345, 5, "-12.3K"}, {2147483647, 5, "2.1B"}, {2147483647, 10, "2147483647"}, {0, 1, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(fittedNumber(c.value, c.figures), c.text) << c.value << " in " << c.figures;

    EXPECT_EQ(fittedFraction(15000, 20000, 11), "15000/20000") << "the demon's HP beside its bar";
    EXPECT_EQ(fittedFraction(15000, 200000, 11), "15.0K/200K");
    EXPECT_EQ(fittedFraction(0, 2147483647, 16), "0/2147483647");
    EXPECT_EQ(fittedFraction(2147483647, 2147483647, 16), "2.1B/2.1B");
    EXPECT_EQ(fittedFractionIn<11>(150, 200), fittedFraction(150, 200, 11));
}

} // namespace
} // namespace vigil
