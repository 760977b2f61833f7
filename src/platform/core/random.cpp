/*
 * Turns the raw 64-bit draws of a std::mt19937_64, built by placement new inside the object's own
 * bytes, into integers, floats and points. The constructors start the engine's life and the
 * destructor ends it by hand; the rest reach it through engineIn. Every draw advances that one
 * engine, so the order of calls decides the results.
 */
#include "platform/core/random.hpp"

#include <new>
#include <random>

namespace vigil {

namespace {
using Engine64 = std::mt19937_64;
Engine64& engineIn(unsigned char* bytes) { return *std::launder(reinterpret_cast<Engine64*>(bytes)); }
const Engine64& engineIn(const unsigned char* bytes) { return *std::launder(reinterpret_cast<const Engine64*>(bytes)); }
} // namespace

Random::Random(std::uint64_t seed) {
    static_assert(sizeof(Engine64) == kEngineBytes && alignof(Engine64) <= 8,
                  "Random keeps a std::mt19937_64 in its bytes");
    ::new (static_cast<void*>(engine_)) Engine64(seed);
}
Random::Random(const Random& other) { ::new (static_cast<void*>(engine_)) Engine64(engineIn(other.engine_)); }
Random& Random::operator=(const Random& other) {
    if (this != &other) engineIn(engine_) = engineIn(other.engine_);
    return *this;
}
Random::~Random() { engineIn(engine_).~Engine64(); }

void Random::reseed(std::uint64_t seed) { engineIn(engine_).seed(seed); }

std::int32_t Random::range(std::int32_t lo, std::int32_t hiExclusive) {
    if (hiExclusive <= lo) return lo;
    // Widened before subtracting: -2147483648 to 2147483647 spans 4294967295, too much for 32
    // bits.
    const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hiExclusive) - lo);
    // Rejection sampling keeps the draw unbiased for every span.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    // For a span of 10 the limit ends in 610, a multiple of 10; the few values from there up are
    // drawn again.
    std::uint64_t r;
    do {
        r = engineIn(engine_)();
    } while (r >= limit);
    return static_cast<std::int32_t>(lo + static_cast<std::int64_t>(r % span));
}

// The top 24 bits fit a float exactly, so the largest result is 16777215/16777216, never 1.
float Random::unit() { return static_cast<float>(engineIn(engine_)() >> 40) * (1.0f / 16777216.0f); }

Vec3 Random::insideUnitSphere() {
    for (;;) {
        // Braces fix the order of the draws: x, y, z.
        const Vec3 p{unit() * 2 - 1, unit() * 2 - 1, unit() * 2 - 1};
        if (p.x * p.x + p.y * p.y + p.z * p.z < 1.0f) return p;
    }
}

} // namespace vigil
