#include "app/headlessRunner.hpp"

#include "app/report.hpp"
#include "app/scriptPlayer.hpp"
#include "platform/engine.hpp"

#include <chrono>
#include <cmath>

namespace vigil {

namespace {

class Run {
public:
    Run(Game& game, const HeadlessOptions& options)
        : game_(game), options_(options), engine_(game.engine()), script_(engine_, options.script, options.screenshot) {
        engine_.world.onSceneLoaded = [this, earlier = engine_.world.onSceneLoaded](const std::string& name) {
            report_.sceneEntered(name, engine_.clock.time());
            if (earlier) earlier(name);
        };
        report_.sceneEntered(engine_.world.sceneName(), 0);
        script_.onActiveChanged = [this](const std::string& name, bool on) {
            report_.activeChanged(name, on, engine_.clock.time());
        };
        game.observedStore().setListener([this](std::string_view key, const Store::Value& v) {
            if (const auto* i = std::get_if<std::int32_t>(&v)) report_.storeWritten(key, *i, engine_.clock.time());
            else report_.storeWritten(key, std::get<std::string>(v), engine_.clock.time());
        });
        game.observedStore().setGroupListener(
            [this](bool begins) { report_.storeGroup(begins, engine_.clock.time()); });
    }

    ~Run() {
        engine_.world.onSceneLoaded = nullptr;
        game_.observedStore().setListener(nullptr);
        game_.observedStore().setGroupListener(nullptr);
    }

    HeadlessResult go() {
        const auto wallStart = std::chrono::steady_clock::now();
        HeadlessResult result;
        result.exit = "time";
        script_.runDue(now());
        const auto totalFrames = static_cast<std::uint64_t>(std::llround(options_.seconds / options_.frameTime));
        while (!script_.finished() && frames_ < totalFrames) {
            engine_.world.frame(options_.frameTime);
            ++frames_;
            report_.hashFrame(engine_.world);
            script_.checkWatches();
            if (engine_.app.quitRequested()) {
                result.exit = "quit";
                break;
            }
            script_.runDue(now());
        }
        if (script_.failed()) result.exit = "expect";
        else if (script_.quitAsked()) result.exit = "quit";
        result.failures = script_.failures();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        result.exitCode = result.exit == "expect" ? 1 : 0;
        result.report = report_.finish(game_, frames_, wall, result.exit, result.failures);
        return result;
    }

private:
    double now() const { return static_cast<double>(frames_) * options_.frameTime; }

    Game& game_;
    const HeadlessOptions& options_;
    Engine& engine_;
    ScriptPlayer script_;
    std::uint64_t frames_ = 0;
    Report report_;
};

} // namespace

HeadlessResult runHeadless(Game& game, const HeadlessOptions& options) { return Run(game, options).go(); }

} // namespace vigil
