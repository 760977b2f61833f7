#pragma once

// What the benchmarks share: the count of heap allocations (the counting operator new is
// frameBench.cpp's, this binary's own), games set up the way each benchmark wants, and the
// figures of a run of frames.

#include "app/game.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vigil::bench {

extern std::atomic<std::uint64_t> allocations;

inline GameOptions options(const char* scene) {
    GameOptions o;
    o.dataDir = VIGIL_GAME_DATA_DIR;
    o.memoryStore = true;
    o.quietLog = true;
    o.startScene = scene;
    return o;
}

/// A game with a save far into the game: stage 9 with high levels of everything, the enemies of
/// a late stage, both skills bought high. Booted into scene_9 and continued.
std::unique_ptr<Game> lateGame();

/// Median and 99th percentile of frame times, in nanoseconds.
struct Spread {
    double median = 0, p99 = 0;
};
inline Spread spread(std::vector<double> ns) {
    if (ns.empty()) return {};
    std::sort(ns.begin(), ns.end());
    const auto at = [&](double q) {
        return ns[std::min(ns.size() - 1, static_cast<std::size_t>(q * static_cast<double>(ns.size())))];
    };
    return {at(0.5), at(0.99)};
}

} // namespace vigil::bench
