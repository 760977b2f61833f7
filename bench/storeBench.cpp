// What a save write costs the game thread, on a real file: a single key, a whole record, and the
// first stage's fight with the store on disk beside the same fight with the store in memory.
// Times of each call are kept, so the counters give the median, the 99th percentile and the worst.

#include "app/game.hpp"
#include "app/gameScreen.hpp"
#include "platform/core/log.hpp"
#include "platform/core/world.hpp"
#include "platform/store/memoryStore.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("vigil-store-bench-" + std::to_string(getpid()));
    Folder() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void percentiles(benchmark::State& state, std::vector<double>& us, const std::string& what) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]; };
    state.counters[what + "_p50_us"] = at(0.50);
    state.counters[what + "_p99_us"] = at(0.99);
    state.counters[what + "_max_us"] = us.back();
}

// One key a call, as the game timer, a buff's second or a reward writes.
void writeKeys(benchmark::State& state, vigil::Store& store) {
    static const char* keys[] = {"gametime", "speedTimer", "autoTimer", "currentCoins", "sp"};
    std::vector<double> us;
    us.reserve(1 << 20);
    std::int32_t i = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        store.setInt(keys[i % 5], i);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        ++i;
    }
    percentiles(state, us, "write");
}

void BM_StoreWriteOnDisk(benchmark::State& state) {
    Folder folder;
    vigil::Log log;
    log.quiet(true);
    auto store = vigil::openSaveStore(folder.dir / "save.db", log, &vigil::progressFormat());
    writeKeys(state, *store);
}
BENCHMARK(BM_StoreWriteOnDisk)->MinTime(1.0);

// The same writes into the store in memory: what a write costs with no file at all.
void BM_StoreWriteInMemory(benchmark::State& state) {
    vigil::MemoryStore store;
    writeKeys(state, store);
}
BENCHMARK(BM_StoreWriteInMemory)->MinTime(1.0);

// The worst pace the game could ask of its save: every key written every frame, frames back to
// back with nothing between them, for some millions of writes. The log must take it all with no
// write waiting for the worker (`waited_for_worker`) and never stop saving (`not_saving`: writes
// after which the store said progress was not being saved). The worst write is the worst the
// machine gave the thread, the worker's round included.
void BM_StoreFlood(benchmark::State& state) {
    Folder folder;
    vigil::Log log;
    log.quiet(true);
    const auto& format = vigil::progressFormat();
    auto store = vigil::openSaveStore(folder.dir / "save.db", log, &format);
    vigil::writeInitialRecord(*store, vigil::kTagValid);
    std::vector<std::pair<std::string, bool>> keys;
    for (const auto& [key, kind] : format.keys) keys.emplace_back(key, kind == vigil::SaveFormat::Kind::Text);
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(state.max_iterations) * keys.size());
    long notSaving = 0;
    std::int32_t frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        ++frame;
        for (const auto& [key, text] : keys) {
            const auto t0 = Clock::now();
            if (text)
                store->setString(key, frame % 2 ? "scene_3" : "scene_4");
            else
                store->setInt(key, frame);
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            notSaving += store->keeping() ? 0 : 1;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["writes_per_second"] = static_cast<double>(us.size()) / seconds;
    state.counters["not_saving"] = static_cast<double>(notSaving);
    state.counters["waited_for_worker"] = static_cast<double>(log.count(vigil::LogLevel::Debug));
    percentiles(state, us, "write");
}
BENCHMARK(BM_StoreFlood)->Iterations(200000)->Unit(benchmark::kMillisecond);

// A whole record as one group: new game's and the first continue's write.
void BM_StoreWholeRecordOnDisk(benchmark::State& state) {
    Folder folder;
    vigil::Log log;
    log.quiet(true);
    auto store = vigil::openSaveStore(folder.dir / "save.db", log, &vigil::progressFormat());
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vigil::writeInitialRecord(*store, vigil::kTagCleared);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    percentiles(state, us, "record");
}
BENCHMARK(BM_StoreWholeRecordOnDisk)->MinTime(0.5);

// The first stage fought for two minutes by a player striking every 0.15 s; the frame times of
// the second minute. First arg 0: the store in memory, 1: the store in a file on disk. Second
// arg 1: each frame also drawn onto the virtual screen, as the window does.
void BM_Stage1FightFrame(benchmark::State& state) {
    const bool onDisk = state.range(0) == 1;
    const bool drawn = state.range(1) == 1;
    std::vector<double> us;
    for (auto _ : state) {
        state.PauseTiming();
        Folder folder;
        vigil::GameOptions o;
        o.dataDir = VIGIL_GAME_DATA_DIR;
        o.quietLog = true;
        o.memoryStore = !onDisk;
        o.savePath = folder.dir / "save.db";
        o.startScene = "scene_1";
        auto game = std::make_unique<vigil::Game>(o);
        game->boot();
        vigil::World& world = game->engine().world;
        if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
        std::unique_ptr<vigil::GameScreen> screen;
        if (drawn) screen = std::make_unique<vigil::GameScreen>(world, o.dataDir / "art", game->log());
        state.ResumeTiming();
        for (int f = 0; f < 2 * 60 * 60; ++f) {
            if (f % 9 == 0)
                if (auto* hero = world.find("Hero")) world.invoke(*hero, "regularAttack");
            const auto t0 = Clock::now();
            world.frame(1.0 / 60.0);
            if (screen) benchmark::DoNotOptimize(screen->draw());
            if (f >= 60 * 60) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        state.PauseTiming();
        screen.reset();
        game.reset();
        state.ResumeTiming();
    }
    percentiles(state, us, "frame");
}
BENCHMARK(BM_Stage1FightFrame)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
