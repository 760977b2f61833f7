#pragma once

// The meter widths and buff clocks of the upgrade screen and the bottom panel (their prices and
// effect values are the balance's, state/balance.hpp). Levels come from the save, so any 32-bit
// value can turn up here: worked out in 64 bits and saturated instead of wrapped.

#include "platform/core/checked.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vigil::hud {

inline constexpr std::int32_t kMeterWidth = 94;

inline constexpr bool affordable(std::int32_t coins, std::int64_t price) { return std::int64_t{coins} - price >= 0; }

/// A level meter's width: 94 at the cap. A cap below 1 (only a broken scene can give one)
/// counts every level as capped instead of dividing by it.
inline constexpr std::int32_t meterWidth(std::int32_t level, std::int32_t cap) {
    if (level < 1) return 0;
    if (cap < 1) return kMeterWidth;
    const std::int64_t w = std::int64_t{level} * kMeterWidth / cap;
    return w < 1 ? 0 : saturate(w);
}

/// The prefixes of the buff clocks: short on the bottom panel, long on the upgrade screens.
inline constexpr const char* kSpeedShort = "2X: 0";
inline constexpr const char* kSpeedLong = "2X SPEED: 0";
inline constexpr const char* kAutoShort = "AUTO: 0";
inline constexpr const char* kAutoLong = "AUTO ATTACK: 0";

/// A buff's time left as the panel writes it: the prefix (which ends in the minute's leading
/// "0"), the minutes, then ":0" or ":" and the seconds, so 299 reads "...4:59" after "0".
/// From ten minutes on (a buff made that long in balance.json) the minutes have their two
/// figures without it: "10:00", not "010:00".
/// `writeBuffClock` writes it over `out` in the storage `out` already has, so a readout
/// rewritten every second makes no new text once it has held one as long.
inline void writeBuffClock(std::string& out, std::string_view prefix, std::int32_t seconds) {
    const std::int32_t m = seconds / 60, s = seconds % 60;
    char digits[16];
    if (m >= 10 && !prefix.empty() && prefix.back() == '0') prefix.remove_suffix(1);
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
