// The fights a player really has, measured for what they cost and what they take from the heap:
// a field of slimes that all fight the knight at once, and in every shipped stage and the final
// fight a player who strikes, uses both skills whenever they are charged, keeps both buffs
// running and watches a rewarded video for one of them.

#include "benchSupport.hpp"
#include "combat/enemyBehavior.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/progressKeys.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <string>

namespace vigil::bench {
extern bool tracing;

namespace {

using SteadyClock = std::chrono::steady_clock;

// Stage 1 with `count` more slimes placed on the knight, so that every one of them is engaged
// and strikes him while he strikes back every 0.15 s. The knight and the slimes have the health
// to keep it up for the whole run, so the count stays what it is.
double fightingFrameNs(int count) {
    GameOptions o = options("scene_1");
    auto game = std::make_unique<Game>(o);
    writeInitialRecord(game->store(), kTagValid);
    game->store().setInt(progressKey::hpLvl, 40000);
    game->store().setInt(progressKey::firstTime, 0);
    game->boot();
    World& world = game->engine().world;
    if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
    SceneObject* slime = world.prefab("enemy_slime");
    const SceneObject* target = world.find("EnemyTargetPos");
    const SceneObject* hero = world.find("Hero");
    const Vec3 at = target ? target->position() : hero ? hero->position() : Vec3{};
    std::vector<Ref> placed;
    for (int i = 0; i < count && slime; ++i)
        placed.emplace_back(world.instantiate(*slime, {at.x + static_cast<float>(i % 4), at.y, 0}));
    world.frame(1.0 / 60.0);
    for (const Ref& r : placed)
        if (SceneObject* s = r.get())
            if (auto* e = s->get<enemyBehavior>()) e->hp = e->maxHp = 2000000000;
    const auto tap = [&](int f) {
        if (f % 9 == 0)
            if (auto* h = world.find("Hero")) world.invoke(*h, "regularAttack");
    };
    for (int f = 0; f < 120; ++f) {
        tap(f);
        world.frame(1.0 / 60.0);
    }
    std::vector<double> ns;
    ns.reserve(600);
    for (int f = 0; f < 600; ++f) {
        const auto start = SteadyClock::now();
        tap(f);
        world.frame(1.0 / 60.0);
        ns.push_back(std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count());
    }
    int fighting = 0;
    for (const Ref& r : placed)
        if (SceneObject* s = r.get())
            if (auto* e = s->get<enemyBehavior>(); e && s->activeInHierarchy() && e->engaged() && !e->dead())
                ++fighting;
    if (fighting != count) return -1;
    return spread(ns).median;
}

// The slope is a least-squares line through the five counts.
void BM_EnemyScalingFighting(benchmark::State& state) {
    constexpr int kCounts[] = {8, 16, 32, 64, 128};
    double sum[5] = {};
    int runs = 0;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            const double ns = fightingFrameNs(kCounts[i]);
            if (ns < 0) {
                state.SkipWithError("a slime of the field stopped fighting");
                return;
            }
            sum[i] += ns;
        }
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
BENCHMARK(BM_EnemyScalingFighting)->Unit(benchmark::kMillisecond);

// A save well into the game with both skills bought, in the given stage.
std::unique_ptr<Game> skilledGame(const std::string& scene, int stage) {
    GameOptions o = options(scene.c_str());
    auto game = std::make_unique<Game>(o);
    Store& s = game->store();
    writeInitialRecord(s, kTagValid);
    namespace k = progressKey;
    for (const auto& [key, value] : {std::pair{k::strLvl, 10 + 3 * stage},
                                     {k::agiLvl, 10 + 2 * stage},
                                     {k::hpLvl, 400},
                                     {k::spLvl, 60},
                                     {k::swordLvl, std::min(stage, 9)},
                                     {k::mobLvl, 2 * stage},
                                     {k::skillHealActive, 1},
                                     {k::skillHealLvl, 3},
                                     {k::skillDoubleDamageActive, 1},
                                     {k::skillDoubleDamageLvl, 3},
                                     {k::stageNum, stage},
                                     {k::firstTime, 0},
                                     {k::currentCoins, 1000}})
        s.setInt(key, value);
    s.setString(k::currentStage, scene);
    game->boot();
    World& world = game->engine().world;
    if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
    return game;
}

// The player of the skilled fight, at frame `f` of a minute: taps every 0.15 s, tries both skills
// every frame (one that is not charged does nothing), has the SP for them back every 10 s, as
// kills and the HP and SP bought give it, keeps both buffs running and at 20 s watches the
// rewarded video for the speed buff.
void playSkilledFrame(World& world, int f) {
    if (SceneObject* hero = world.find("Hero")) {
        if (f % 9 == 0) world.invoke(*hero, "regularAttack");
        world.invoke(*hero, "specialAttack");
        world.invoke(*hero, "specialHeal");
        if (f % 600 == 0) world.invoke(*hero, "restoreSp");
    }
    if (f == 0)
        if (auto* hv = world.find("HeroVariables")) {
            world.invoke(*hv, "startSpeedBuffTime");
            world.invoke(*hv, "startAutoBuffTime");
        }
    if (f == 20 * 60)
        if (auto* panel = world.find("BottomPanel")) world.invoke(*panel, "buffSpeedRewarded");
}

// Each stage for two minutes; the second is the steady state, whose heap allocations are counted.
void BM_SkilledFightAllocations(benchmark::State& state) {
    constexpr int kFrames = 60 * 60;
    std::vector<std::string> scenes;
    for (int i = 1; i <= 9; ++i) scenes.push_back("scene_" + std::to_string(i));
    scenes.emplace_back("scene_final_fight");
    double worst = 0, total = 0, frames = 0;
    std::vector<double> steady;
    steady.reserve(scenes.size() * kFrames);
    // VIGIL_TRACE_ALLOCS=scene_4 writes the call stack of every allocation of that stage's counted
    // minute to stderr (symbols need the benchmark linked with -rdynamic, or addr2line).
    const char* traceStage = std::getenv("VIGIL_TRACE_ALLOCS");
    for (auto _ : state) {
        for (std::size_t i = 0; i < scenes.size(); ++i) {
            state.PauseTiming();
            auto game = skilledGame(scenes[i], static_cast<int>(std::min<std::size_t>(i + 1, 20)));
            World& world = game->engine().world;
            const bool traced = traceStage && scenes[i] == traceStage;
            state.ResumeTiming();
            std::uint64_t made = 0;
            for (int minute = 0; minute < 2; ++minute)
                for (int f = 0; f < kFrames; ++f) {
                    const auto before = allocations.load(std::memory_order_relaxed);
                    const auto start = SteadyClock::now();
                    tracing = minute == 1 && traced;
                    playSkilledFrame(world, f);
                    world.frame(1.0 / 60.0);
                    tracing = false;
                    if (minute == 1) {
                        const double ns = std::chrono::duration<double, std::nano>(SteadyClock::now() - start).count();
                        made += allocations.load(std::memory_order_relaxed) - before;
                        steady.push_back(ns);
                    }
                }
            const double perFrame = static_cast<double>(made) / kFrames;
            state.counters["steady_allocs_per_frame_" + scenes[i]] = perFrame;
            worst = std::max(worst, perFrame);
            total += static_cast<double>(made);
            frames += kFrames;
            state.PauseTiming();
            game.reset();
            state.ResumeTiming();
        }
    }
    state.counters["steady_allocs_per_frame"] = total / frames;
    state.counters["worst_stage_allocs_per_frame"] = worst;
    const Spread s = spread(steady);
    state.counters["steady_median_ns_per_frame"] = s.median;
    state.counters["steady_p99_ns_per_frame"] = s.p99;
}
BENCHMARK(BM_SkilledFightAllocations)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

} // namespace vigil::bench
