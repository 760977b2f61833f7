#pragma once

// Checked 32-bit arithmetic. Levels, counters and prices come from the save and the scene data,
// which may hold any 32-bit value, so sums, products and squares are taken in 64 bits and
// brought back into range here rather than wrapping. One helper for every caller.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vigil {

inline constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
inline constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

/// `v` brought into the 32-bit range: the nearest end when it lies outside.
constexpr std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max));
}

/// The same for a real number, cut towards zero; not a number gives 0.
inline std::int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    if (v <= static_cast<double>(kInt32Min)) return std::numeric_limits<std::int32_t>::min();
    if (v >= static_cast<double>(kInt32Max)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

/// v + 1, staying at the largest value instead of wrapping.
constexpr std::int32_t plusOne(std::int32_t v) { return saturate(std::int64_t{v} + 1); }

/// v², exact in 64 bits for every 32-bit v.
constexpr std::int64_t square(std::int32_t v) { return std::int64_t{v} * v; }

} // namespace vigil
