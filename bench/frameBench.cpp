// Frame cost of the headless game, with heap allocations counted per frame. The counting
// operator new below is this binary's own, so the figures cover everything a frame does.

#include "app/gameScreen.hpp"
#include "benchSupport.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/world.hpp"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <execinfo.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace vigil::bench {
std::atomic<std::uint64_t> allocations{0};
// While set, each allocation also writes its call stack to stderr: for finding what a frame that
// should allocate nothing allocates (BM_SkilledFightAllocations sets it, see there).
bool tracing = false;
} // namespace vigil::bench

using vigil::bench::allocations;
using vigil::bench::options;

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (vigil::bench::tracing) {
        vigil::bench::tracing = false;
        void* bt[24];
        int k = backtrace(bt, 24);
        write(2, "=== alloc\n", 10);
        backtrace_symbols_fd(bt, k, 2);
        vigil::bench::tracing = true;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// One scene stepped for 60 s of game time at 60 frames a second (the whole run), then for 60 s
// more (the steady state: by then the pools hold as many members as a fight has out at once).
// With `tapEvery` > 0 the knight strikes every that many frames, as a player tapping would; with
// `drawn` every frame is also drawn, as the window does.
void steppedScene(benchmark::State& state, const char* scene, const char* setupOp, int tapEvery = 0,
                  bool drawn = false) {
    constexpr int kFrames = 60 * 60;
    std::uint64_t frames = 0, allocs = 0, steadyAllocs = 0;
    double ns = 0, steadyNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = std::make_unique<vigil::Game>(options(scene));
        game->boot();
        vigil::World& world = game->engine().world;
        if (setupOp)
            if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, setupOp);
        std::unique_ptr<vigil::GameScreen> screen;
        if (drawn)
            screen = std::make_unique<vigil::GameScreen>(world, std::string(VIGIL_GAME_DATA_DIR) + "/art", game->log());
        state.ResumeTiming();
        for (int minute = 0; minute < 2; ++minute) {
            const auto before = allocations.load(std::memory_order_relaxed);
            const auto start = std::chrono::steady_clock::now();
            for (int f = minute * kFrames; f < (minute + 1) * kFrames; ++f) {
                if (tapEvery > 0 && f % tapEvery == 0)
                    if (auto* hero = world.find("Hero")) world.invoke(*hero, "regularAttack");
                world.frame(1.0 / 60.0);
                if (screen) benchmark::DoNotOptimize(screen->draw());
            }
            const double spent =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            const auto made = allocations.load(std::memory_order_relaxed) - before;
            (minute == 0 ? ns : steadyNs) += spent;
            (minute == 0 ? allocs : steadyAllocs) += made;
        }
        frames += kFrames;
        state.PauseTiming();
        screen.reset();
        game.reset();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(frames);
    state.counters["ns_per_frame"] = ns / n;
    state.counters["allocs_per_frame"] = static_cast<double>(allocs) / n;
    state.counters["steady_ns_per_frame"] = steadyNs / n;
    state.counters["steady_allocs_per_frame"] = static_cast<double>(steadyAllocs) / n;
}

void BM_TitleSceneWithGameTimer(benchmark::State& state) { steppedScene(state, "scene_splash", "ContinueGame"); }
BENCHMARK(BM_TitleSceneWithGameTimer)->Unit(benchmark::kMillisecond);

// The first stage fought by a player striking every 0.15 s: enemies, numbers, debris, coins.
void BM_Stage1Fight(benchmark::State& state) { steppedScene(state, "scene_1", "ContinueGame", 9); }
BENCHMARK(BM_Stage1Fight)->Unit(benchmark::kMillisecond);

// The same fight drawn every frame onto the virtual screen, as in the window.
void BM_Stage1FightDrawn(benchmark::State& state) { steppedScene(state, "scene_1", "ContinueGame", 9, true); }
BENCHMARK(BM_Stage1FightDrawn)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
