/*
 * Plays a booted game frame by frame, from a script or from a recording, and returns how it ended
 * with a report. For its lifetime a `Run` listens to scene loads, store writes and watched objects
 * and passes them to its report. `go` drives the script's loop: advance the world, hash it, check
 * the watches, then run the actions now due. With a recording, `replay` takes over instead: it
 * queues each frame's input before the frame and compares hashes after it.
 */
#include "app/headlessRunner.hpp"

#include "app/report.hpp"
#include "app/scriptPlayer.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldHooks.hpp"

#include <chrono>
#include <cmath>

namespace vigil {

namespace {

class Run {
public:
    Run(Game& game, const HeadlessOptions& options)
        : game_(game), options_(options), engine_(game.engine()), script_(engine_, options.script, options.screenshot) {
        // The hook already in place is captured and still called, after the report has noted the
        // scene.
        engine_.world.hooks().onSceneLoaded = [this,
                                               earlier = engine_.world.hooks().onSceneLoaded](const std::string& name) {
            report_.sceneEntered(name, engine_.clock.time());
            if (earlier) earlier(name);
        };
        // This scene was loaded before the hook was set, so it is entered by hand at time 0.
        report_.sceneEntered(engine_.world.sceneName(), 0);
        // Must be set before the first `runDue`: a watch at time 0 reports its starting state at
        // once.
        script_.onActiveChanged = [this](const std::string& name, bool on) {
            report_.activeChanged(name, on, engine_.clock.time());
        };
        game.observedStore().setListener([this](std::string_view key, const Store::Value& v) {
            if (const auto* i = std::get_if<std::int32_t>(&v))
                report_.storeWritten(key, *i, engine_.clock.time());
            else
                report_.storeWritten(key, std::get<std::string>(v), engine_.clock.time());
        });
        game.observedStore().setGroupListener(
            [this](bool begins) { report_.storeGroup(begins, engine_.clock.time()); });
    }

    // The callbacks capture `this`, and the game outlives the run, so they must not stay behind.
    ~Run() {
        engine_.world.hooks().onSceneLoaded = nullptr;
        game_.observedStore().setListener(nullptr);
        game_.observedStore().setGroupListener(nullptr);
    }

    HeadlessResult go() {
        const auto wallStart = std::chrono::steady_clock::now();
        HeadlessResult result;
        result.exit = "time";
        if (options_.replay) {
            replay(*options_.replay, result);
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
            result.exitCode = result.exit == "replay" ? 1 : 0;
            result.report = report_.finish(game_, frames_, wall, result.exit, result.failures);
            return result;
        }
        // Actions due at time 0 run before the first frame, so that frame already has their input.
        script_.runDue(now());
        // Rounded, not cut: 10 seconds at 1/60 give 600 frames even if the quotient lands a hair
        // below.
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
        // A failed expectation outranks a quit, also one that the game asked for in the same run.
        if (script_.failed())
            result.exit = "expect";
        else if (script_.quitAsked())
            result.exit = "quit";
        result.failures = script_.failures();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        result.exitCode = result.exit == "expect" ? 1 : 0;
        // Exit code 1 is kept when an expectation failed too; the message is added either way.
        for (const auto& file : script_.unwrittenShots()) {
            result.failures.push_back("cannot write the screenshot " + file);
            if (result.exitCode == 0) result.exitCode = 2;
        }
        result.report = report_.finish(game_, frames_, wall, result.exit, result.failures);
        return result;
    }

private:
    // The recording's frames, each with its own time step and the input it had; after each
    // frame that the recording hashed, the state must hash the same, or the replay stops there.
    void replay(const Recording& r, HeadlessResult& result) {
        // Only moves forward, so the recording's checks must stand in the order of their frames.
        std::size_t check = 0;
        while (frames_ < r.frames.size()) {
            const Recording::Frame& f = r.frames[frames_];
            if (f.width) engine_.world.setScreenWidth(*f.width);
            if (f.pixels && options_.setPixelHeight) options_.setPixelHeight(*f.pixels);
            for (const Tap& t : f.taps) engine_.input.queueTap(t);
            // `keysFromPad` may be shorter than `keys`; a key past its end counts as not from the
            // pad.
            for (std::size_t i = 0; i < f.keys.size(); ++i)
                engine_.input.queueKey(f.keys[i], i < f.keysFromPad.size() && f.keysFromPad[i]);
            if (f.focusLost) engine_.input.queueFocusLost();
            AnswerLog* answers = options_.answers.get();
            if (answers) {
                // What the boot did not ask for belongs to nothing: it is a divergence too.
                if (frames_ == 0) answers->endFrame();
                answers->supply(f.answers);
            }
            engine_.world.frame(f.step);
            ++frames_;
            report_.hashFrame(engine_.world);
            if (answers) {
                // Closes the frame's answers before asking for a divergence, which ends the replay
                // ahead of the hash checks.
                answers->endFrame();
                if (!answers->diverged().empty()) {
                    result.exit = "replay";
                    result.failures.push_back("replay: frame " + std::to_string(frames_) +
                                              " went another way than the recording: " + answers->diverged());
                    return;
                }
            }
            // `frames_` has already been counted up, so a check for frame 60 is compared after the
            // sixtieth frame.
            for (; check < r.checks.size() && r.checks[check].frame == frames_; ++check) {
                const std::uint64_t h = stateHash(engine_);
                if (h == r.checks[check].hash) continue;
                result.exit = "replay";
                result.failures.push_back("replay: second " + std::to_string(r.checks[check].second) + " (frame " +
                                          std::to_string(frames_) + ") differs from the recording: recorded " +
                                          hex(r.checks[check].hash) + ", replayed " + hex(h));
                return;
            }
            // Comes after the checks, so the frame that asks to quit is still compared.
            if (engine_.app.quitRequested()) {
                result.exit = "quit";
                break;
            }
        }
        // Compared only when all recorded frames were played: an early quit leaves a store that
        // the recording's end does not describe. A mismatch here also replaces "quit" as the way
        // the run ended.
        if (r.endStoreHash && frames_ == r.frames.size() && storeHash(engine_.store) != *r.endStoreHash) {
            result.exit = "replay";
            result.failures.push_back("replay: the store at the end differs from the recording's: recorded " +
                                      hex(*r.endStoreHash) + ", replayed " + hex(storeHash(engine_.store)));
        }
    }

    // Multiplied from the frame count, not summed, so rounding errors do not pile up.
    double now() const { return static_cast<double>(frames_) * options_.frameTime; }

    Game& game_;
    const HeadlessOptions& options_;
    // Declared before `script_`, which is built from it: members are initialised in this order.
    Engine& engine_;
    ScriptPlayer script_;
    std::uint64_t frames_ = 0;
    Report report_;
};

} // namespace

HeadlessResult runHeadless(Game& game, const HeadlessOptions& options) { return Run(game, options).go(); }

} // namespace vigil
