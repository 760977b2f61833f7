// The headless runner as `vigil --headless --report` drives it: frames a second on one core,
// with the script's input, the report's timeline and the hash of every frame.

#include "benchSupport.hpp"

#include "app/headlessRunner.hpp"
#include "app/script.hpp"
#include "platform/core/engine.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace vigil::bench {

namespace {

constexpr const char* kTapping = "every 0.15 tap AttackBtn from 0.5\n";
constexpr const char* kHeavy = "every 0.15 tap AttackBtn from 0.5\n"
                               "every 0.05 invoke Hero specialAttack\n"
                               "every 0.05 invoke Hero specialHeal\n"
                               "every 60 invoke HeroVariables startSpeedBuffTime\n"
                               "every 60 invoke HeroVariables startAutoBuffTime\n";

void runner(benchmark::State& state, bool heavy) {
    std::string error;
    HeadlessOptions o;
    o.seconds = 120;
    o.script = parseScript(heavy ? kHeavy : kTapping, error);
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = heavy ? lateGame() : std::make_unique<Game>(options("scene_1"));
        if (!heavy) {
            game->boot();
            World& world = game->engine().world;
            if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        HeadlessResult r = runHeadless(*game, o);
        benchmark::DoNotOptimize(r.report.dump());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        frames += r.report["frames"].get<double>();
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    state.counters["frames_per_second"] = frames / seconds;
}

void BM_RunnerStage1(benchmark::State& state) { runner(state, false); }
BENCHMARK(BM_RunnerStage1)->Unit(benchmark::kMillisecond);

void BM_RunnerHeavy(benchmark::State& state) { runner(state, true); }
BENCHMARK(BM_RunnerHeavy)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace vigil::bench
