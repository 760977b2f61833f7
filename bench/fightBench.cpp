// The fights that cost the most: a late stage with everything switched on, and a field crowded
// with 8 to 128 live enemies, so that the cost of one more enemy is a number in the output.

#include "benchSupport.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/progressKeys.hpp"

#include <benchmark/benchmark.h>
#include <chrono>

namespace vigil::bench {

std::unique_ptr<Game> lateGame() {
    GameOptions o = options("scene_9");
    auto game = std::make_unique<Game>(o);
    Store& s = game->store();
    writeInitialRecord(s, kTagValid);
    namespace k = progressKey;
    for (const auto& [key, value] : {std::pair{k::strLvl, 40},
                                     {k::agiLvl, 30},
                                     {k::hpLvl, 40},
                                     {k::spLvl, 40},
                                     {k::swordLvl, 9},
                                     {k::mobLvl, 40},
                                     {k::skillHealLvl, 5},
                                     {k::skillDoubleDamageLvl, 5},
                                     {k::stageNum, 9},
                                     {k::firstTime, 0},
                                     {k::currentCoins, 100000}})
        s.setInt(key, value);
    s.setString(k::currentStage, "scene_9");
    game->boot();
    World& world = game->engine().world;
    if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
    return game;
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// The player of the heavy fight: taps every 0.15 s, uses each skill as soon as it is charged
// (a skill that is not ready does nothing) and keeps both buffs running.
void playHeavyFrame(World& world, int f) {
    SceneObject* hero = world.find("Hero");
    if (hero) {
        if (f % 9 == 0) world.invoke(*hero, "regularAttack");
        world.invoke(*hero, "specialAttack");
        world.invoke(*hero, "specialHeal");
    }
    if (f % (60 * 60) == 0)
        if (auto* hv = world.find("HeroVariables")) {
            world.invoke(*hv, "startSpeedBuffTime");
            world.invoke(*hv, "startAutoBuffTime");
        }
}

// Two minutes of the late fight; the second is the steady state.
void BM_HeavyFight(benchmark::State& state) {
    constexpr int kFrames = 60 * 60;
    std::vector<double> all, steady;
    all.reserve(2 * kFrames * 8);
    steady.reserve(kFrames * 8);
    std::uint64_t frames = 0, allocs = 0, steadyAllocs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = lateGame();
        World& world = game->engine().world;
        state.ResumeTiming();
        for (int f = 0; f < 2 * kFrames; ++f) {
            const auto before = allocations.load(std::memory_order_relaxed);
            const auto start = SteadyClock::now();
            playHeavyFrame(world, f);
            world.frame(1.0 / 60.0);
            const double ns = std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
            const auto made = allocations.load(std::memory_order_relaxed) - before;
            all.push_back(ns);
            allocs += made;
            if (f >= kFrames) {
                steady.push_back(ns);
                steadyAllocs += made;
            }
        }
        frames += kFrames;
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    const Spread a = spread(all), s = spread(steady);
    const double n = static_cast<double>(frames);
    state.counters["median_ns_per_frame"] = a.median;
    state.counters["p99_ns_per_frame"] = a.p99;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / (2 * n);
    state.counters["steady_median_ns_per_frame"] = s.median;
    state.counters["steady_p99_ns_per_frame"] = s.p99;
    state.counters["steady_allocs_per_frame"] = static_cast<double>(steadyAllocs) / n;
}
BENCHMARK(BM_HeavyFight)->Unit(benchmark::kMillisecond);

// Stage 1 with `count` more enemies in a line to the right, as far apart as the spawner puts
// them; the knight has the health to stand there and does not strike, so they all stay alive.
double crowdedFrameNs(int count) {
    GameOptions o = options("scene_1");
    auto game = std::make_unique<Game>(o);
    writeInitialRecord(game->store(), kTagValid);
    game->store().setInt(progressKey::hpLvl, 2000);
    game->store().setInt(progressKey::firstTime, 0);
    game->boot();
    World& world = game->engine().world;
    if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
    SceneObject* slime = world.prefab("enemy_slime");
    const SceneObject* spawn = world.find("SpawnMarker");
    const float x0 = spawn ? spawn->position().x : 120.0f, y = spawn ? spawn->position().y : 0.0f;
    for (int i = 0; i < count && slime; ++i) world.instantiate(*slime, {x0 + 72.0f * static_cast<float>(i), y, 0});
    for (int f = 0; f < 60; ++f) world.frame(1.0 / 60.0); // all of them awake and walking
    std::vector<double> ns;
    ns.reserve(600);
    for (int f = 0; f < 600; ++f) {
        const auto start = SteadyClock::now();
        world.frame(1.0 / 60.0);
        ns.push_back(std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count());
    }
    return spread(ns).median;
}

// The slope is a least-squares line through the five counts.
void BM_EnemyScaling(benchmark::State& state) {
    constexpr int kCounts[] = {8, 16, 32, 64, 128};
    double sum[5] = {};
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) sum[i] += crowdedFrameNs(kCounts[i]);
        ++runs;
    }
    double mx = 0, my = 0;
    for (int i = 0; i < 5; ++i) {
        const double y = sum[i] / runs;
        state.counters["ns_per_frame_" + std::to_string(kCounts[i])] = y;
        mx += kCounts[i] / 5.0;
        my += y / 5.0;
    }
    double sxy = 0, sxx = 0;
    for (int i = 0; i < 5; ++i) {
        sxy += (kCounts[i] - mx) * (sum[i] / runs - my);
        sxx += (kCounts[i] - mx) * (kCounts[i] - mx);
    }
    state.counters["ns_per_extra_enemy"] = sxy / sxx;
}
BENCHMARK(BM_EnemyScaling)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace vigil::bench
