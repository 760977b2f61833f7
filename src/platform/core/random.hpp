#pragma once

#include "platform/core/vec.hpp"

#include <cstddef>
#include <cstdint>

namespace vigil {

/// Seedable random numbers. The same seed gives the same sequence on every machine: the
/// distributions are our own, not the standard library's implementation-defined ones.
class Random {
public:
    explicit Random(std::uint64_t seed = 1);
    Random(const Random& other);
    Random& operator=(const Random& other);
    ~Random();

    void reseed(std::uint64_t seed);

    /// A uniform integer in [lo, hiExclusive); lo when the range is empty.
    std::int32_t range(std::int32_t lo, std::int32_t hiExclusive);
    /// A uniform float in [0, 1).
    float unit();
    /// A uniform point inside the unit sphere.
    Vec3 insideUnitSphere();

private:
    // The generator, a std::mt19937_64, kept in place here and worked only in random.cpp: <random>
    // is some 10 thousand lines that every behaviour drawing a number would read.
    static constexpr std::size_t kEngineBytes = 2504;
    alignas(8) unsigned char engine_[kEngineBytes];
};

} // namespace vigil
