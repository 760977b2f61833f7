#pragma once

// The prices, effect values, meter widths and buff clocks of the upgrade screen and the bottom
// panel. Levels come from the save, so any 32-bit value can turn up here: everything is worked
// out in 64 bits from terms bounded well past every cap, which keeps the results capped or
// saturated instead of wrapped, and never negative.

#include "platform/core/checked.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vigil::hud {

inline constexpr std::int64_t kPriceCap = 999999999;
inline constexpr std::int64_t kEffectCap = 99999;
inline constexpr std::int32_t kMeterWidth = 94;

namespace detail {

// Far above any cap yet small enough that 90 * bound + 900 stays inside 64 bits.
inline constexpr std::int64_t kBound = std::int64_t{1} << 40;

inline constexpr std::int32_t toInt32(std::int64_t v) { return saturate(v); }

/// T(level + 1) = n * n + n, never negative, bounded.
inline constexpr std::int64_t nextTriangle(std::int32_t level) {
    const std::int64_t n = std::int64_t{level} + 1;
    return std::min(n * n + n, kBound);
}

inline constexpr std::int32_t capped(std::int64_t v, std::int64_t cap) { return toInt32(std::min(v, cap)); }

} // namespace detail

/// One level of strength, agility, HP or SP.
inline constexpr std::int32_t attributePrice(std::int32_t level) {
    return detail::capped(4 * detail::nextTriangle(level) + 12, kPriceCap);
}

/// Unlocking a skill. Uncapped by design, so only the 32-bit limit holds it.
inline constexpr std::int32_t skillUnlockPrice(std::int32_t level) {
    return detail::toInt32(90 * detail::nextTriangle(level) + 900);
}

/// One level of an unlocked skill.
inline constexpr std::int32_t skillLevelPrice(std::int32_t level) {
    return detail::capped(45 * detail::nextTriangle(level) + 180, kPriceCap);
}

/// One sword level.
inline constexpr std::int32_t swordPrice(std::int32_t level) {
    return detail::capped(90 * detail::nextTriangle(level) + 900, kPriceCap);
}

/// A 2x-speed or auto-attack buff, from the strength level, as the windows show it.
inline constexpr std::int32_t buffPrice(std::int32_t strLevel) {
    return detail::capped(2 * detail::nextTriangle(strLevel) + 6, kPriceCap);
}

/// The buff price before the cap, for the per-step button test: kept in 64 bits so that a
/// price past the 32-bit range is still out of reach rather than wrapped into reach.
inline constexpr std::int64_t buffPriceUncapped(std::int32_t strLevel) { return 2 * detail::nextTriangle(strLevel) + 6; }

inline constexpr bool affordable(std::int32_t coins, std::int64_t price) { return std::int64_t{coins} - price >= 0; }

/// What the heal skill heals at a level (L * L + 1), as shown.
inline constexpr std::int32_t healEffect(std::int32_t level) {
    const std::int64_t l = level;
    return detail::capped(std::min(l * l, detail::kBound) + 1, kEffectCap);
}

/// The double-damage skill's damage at a level (9 * (L * L + L) + 9), as shown.
inline constexpr std::int32_t doubleDamageEffect(std::int32_t level) {
    const std::int64_t l = level;
    return detail::capped(9 * std::min(l * l + l, detail::kBound) + 9, kEffectCap);
}

/// The SP a skill costs the knight at a level (L * L + 1), as the skill buttons show it.
inline constexpr std::int32_t skillSpPrice(std::int32_t level) { return healEffect(level); }

/// A level meter's width: 94 at the cap. A cap below 1 (only a broken scene can give one)
/// counts every level as capped instead of dividing by it.
inline constexpr std::int32_t meterWidth(std::int32_t level, std::int32_t cap) {
    if (level < 1) return 0;
    if (cap < 1) return kMeterWidth;
    const std::int64_t w = std::int64_t{level} * kMeterWidth / cap;
    return w < 1 ? 0 : detail::toInt32(w);
}

/// The prefixes of the buff clocks: short on the bottom panel, long on the upgrade screens.
inline constexpr const char* kSpeedShort = "2X: 0";
inline constexpr const char* kSpeedLong = "2X SPEED: 0";
inline constexpr const char* kAutoShort = "AUTO: 0";
inline constexpr const char* kAutoLong = "AUTO ATTACK: 0";

/// A buff's time left as the panel writes it: the prefix (which ends in the minute's leading
/// "0"), the minutes, then ":0" or ":" and the seconds, so 299 reads "...4:59" after "0".
/// `writeBuffClock` writes it over `out` in the storage `out` already has, so a readout
/// rewritten every second makes no new text once it has held one as long.
inline void writeBuffClock(std::string& out, std::string_view prefix, std::int32_t seconds) {
    const std::int32_t m = seconds / 60, s = seconds % 60;
    char digits[16];
    out.assign(prefix);
    out.append(digits, std::to_chars(digits, digits + sizeof digits, m).ptr);
    out += s < 10 ? ":0" : ":";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, s).ptr);
}
inline std::string buffClock(std::string_view prefix, std::int32_t seconds) {
    std::string out;
    writeBuffClock(out, prefix, seconds);
    return out;
}

} // namespace vigil::hud
