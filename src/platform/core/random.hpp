#pragma once

#include "platform/core/vec.hpp"

#include <cstdint>
#include <random>

namespace vigil {

/// Seedable random numbers. The same seed gives the same sequence on every machine: the
/// distributions are our own, not the standard library's implementation-defined ones.
class Random {
public:
    explicit Random(std::uint64_t seed = 1) : engine_(seed) {}

    void reseed(std::uint64_t seed) { engine_.seed(seed); }

    /// A uniform integer in [lo, hiExclusive); lo when the range is empty.
    std::int32_t range(std::int32_t lo, std::int32_t hiExclusive);
    /// A uniform float in [0, 1).
    float unit();
    /// A uniform point inside the unit sphere.
    Vec3 insideUnitSphere();

private:
    std::mt19937_64 engine_;
};

} // namespace vigil
