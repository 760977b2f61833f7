// The headless runner as `vigil --headless --report` drives it: frames a second on one core,
// with the script's input, the report's timeline and the hash of every frame; what it adds to
// the game's own frames (the same game and script stepped without a report); and the same from a
// fresh start, the intro film included.

#include "app/headlessRunner.hpp"
#include "app/script.hpp"
#include "app/scriptPlayer.hpp"
#include "benchSupport.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/progressKeys.hpp"

#include <benchmark/benchmark.h>
#include <chrono>

namespace vigil::bench {

namespace {

constexpr const char* kTapping = "every 0.15 tap AttackBtn from 0.5\n";
// The pieces join into one string, so each command needs its own newline. It plays much like
// playHeavyFrame, but tries the skills every 0.05 s, not each frame.
constexpr const char* kHeavy = "every 0.15 tap AttackBtn from 0.5\n"
                               "every 0.05 invoke Hero specialAttack\n"
                               "every 0.05 invoke Hero specialHeal\n"
                               "every 60 invoke HeroVariables startSpeedBuffTime\n"
                               "every 60 invoke HeroVariables startAutoBuffTime\n";

std::unique_ptr<Game> stage1Game() {
    auto game = std::make_unique<Game>(options("scene_1"));
    game->boot();
    World& world = game->engine().world;
    if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");
    return game;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void runner(benchmark::State& state, bool heavy) {
    std::string error;
    HeadlessOptions o;
    o.seconds = 120;
    o.script = parseScript(heavy ? kHeavy : kTapping, error);
    double frames = 0, runnerSeconds = 0, gameFrames = 0, gameSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto game = heavy ? lateGame() : stage1Game();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        HeadlessResult r = runHeadless(*game, o);
        benchmark::DoNotOptimize(r.report.dump());
        runnerSeconds += seconds(start);
        frames += r.report["frames"].get<double>();
        state.PauseTiming();
        // The same game and script, the frames stepped with nothing reported: the game's own cost.
        game = heavy ? lateGame() : stage1Game();
        {
            Engine& e = game->engine();
            ScriptPlayer script(e, o.script, nullptr);
            const auto total = static_cast<std::uint64_t>(std::llround(o.seconds / o.frameTime));
            const auto begin = std::chrono::steady_clock::now();
            script.runDue(0);
            for (std::uint64_t f = 0; f < total; ++f) {
                e.world.frame(o.frameTime);
                script.runDue(static_cast<double>(f + 1) * o.frameTime);
            }
            gameSeconds += seconds(begin);
            gameFrames += static_cast<double>(total);
        }
        game.reset();
        state.ResumeTiming();
    }
    state.counters["frames_per_second"] = frames / runnerSeconds;
    state.counters["game_frames_per_second"] = gameFrames / gameSeconds;
    state.counters["runner_adds_percent"] = ((runnerSeconds / frames) / (gameSeconds / gameFrames) - 1) * 100;
}

void BM_RunnerStage1(benchmark::State& state) { runner(state, false); }
BENCHMARK(BM_RunnerStage1)->Unit(benchmark::kMillisecond);

void BM_RunnerHeavy(benchmark::State& state) { runner(state, true); }
BENCHMARK(BM_RunnerHeavy)->Unit(benchmark::kMillisecond);

// From a fresh start as `vigil --headless --report` makes one: the splash's intro film plays to
// its end (timed from its index by a decoder process, as a run that takes no screenshot has it),
// the title continues into the stage, and two minutes of it are fought. Stage 1 from a save with the cutscene seen; the
// heavy fight from the late save.
void freshRunner(benchmark::State& state, bool heavy) {
    std::string error;
    HeadlessOptions o;
    o.seconds = 128;
    o.script = parseScript(std::string("at 7.5 tap ContinueBtn\n") + "every 0.15 tap AttackBtn from 11\n" +
                               (heavy ? "every 0.05 invoke Hero specialAttack from 11\n"
                                        "every 0.05 invoke Hero specialHeal from 11\n"
                                        "every 60 invoke HeroVariables startSpeedBuffTime from 11\n"
                                        "every 60 invoke HeroVariables startAutoBuffTime from 11\n"
                                      : ""),
                           error);
    double frames = 0, total = 0;
    bool reached = true;
    std::string where;
    for (auto _ : state) {
        state.PauseTiming();
        GameOptions g = options("");
        g.filmPictures = false; // as `vigil --headless` runs a script that takes no screenshot
        auto game = std::make_unique<Game>(g);
        Store& s = game->store();
        writeInitialRecord(s, kTagValid);
        namespace k = progressKey;
        s.setInt(k::cutscene, 1);
        s.setInt(k::firstTime, 0);
        if (heavy) {
            for (const auto& [key, value] : {std::pair{k::strLvl, 40},
                                             {k::agiLvl, 30},
                                             {k::hpLvl, 40},
                                             {k::spLvl, 40},
                                             {k::swordLvl, 9},
                                             {k::mobLvl, 40},
                                             {k::skillHealActive, 1},
                                             {k::skillHealLvl, 5},
                                             {k::skillDoubleDamageActive, 1},
                                             {k::skillDoubleDamageLvl, 5},
                                             {k::stageNum, 9},
                                             {k::currentCoins, 100000}})
                s.setInt(key, value);
            s.setString(k::currentStage, "scene_9");
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        game->boot();
        HeadlessResult r = runHeadless(*game, o);
        benchmark::DoNotOptimize(r.report.dump());
        total += seconds(start);
        frames += r.report["frames"].get<double>();
        where = game->engine().world.sceneName();
        reached = reached && where == (heavy ? "scene_9" : "scene_1");
        state.PauseTiming();
        game.reset();
        state.ResumeTiming();
    }
    if (!reached) state.SkipWithError(("the run did not reach its stage: " + where).c_str());
    state.counters["frames_per_second"] = frames / total;
}

void BM_RunnerFreshStage1(benchmark::State& state) { freshRunner(state, false); }
BENCHMARK(BM_RunnerFreshStage1)->Unit(benchmark::kMillisecond);

void BM_RunnerFreshHeavy(benchmark::State& state) { freshRunner(state, true); }
BENCHMARK(BM_RunnerFreshHeavy)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace vigil::bench
