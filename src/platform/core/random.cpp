#include "platform/core/random.hpp"

namespace vigil {

std::int32_t Random::range(std::int32_t lo, std::int32_t hiExclusive) {
    if (hiExclusive <= lo) return lo;
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hiExclusive) - lo);
    // Rejection sampling keeps the draw unbiased for every span.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do {
        r = engine_();
    } while (r >= limit);
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(r % span));
}

float Random::unit() {
    return static_cast<float>(engine_() >> 40) * (1.0f / 16777216.0f);
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        const Vec3 p{unit() * 2 - 1, unit() * 2 - 1, unit() * 2 - 1};
        if (p.x * p.x + p.y * p.y + p.z * p.z < 1.0f) return p;
    }
}

} // namespace vigil
