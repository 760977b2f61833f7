#include "app/headlessRunner.hpp"

#include "app/report.hpp"
#include "platform/behavior.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace vigil {

namespace {

// Turns a script's text argument into the kind the operation takes.
std::optional<Arg> convertArg(const std::string& text, OpInfo::ArgKind kind) {
    switch (kind) {
    case OpInfo::ArgKind::None: return Arg{};
    case OpInfo::ArgKind::String: return Arg{text};
    case OpInfo::ArgKind::Bool:
        if (text == "true" || text == "1") return Arg{true};
        if (text == "false" || text == "0") return Arg{false};
        return std::nullopt;
    case OpInfo::ArgKind::Int: {
        char* end = nullptr;
        const long long v = std::strtoll(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return std::nullopt;
        return Arg{static_cast<std::int32_t>(v)};
    }
    case OpInfo::ArgKind::Float: {
        char* end = nullptr;
        const float v = std::strtof(text.c_str(), &end);
        if (text.empty() || *end != '\0') return std::nullopt;
        return Arg{v};
    }
    }
    return std::nullopt;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class Run {
public:
    Run(Game& game, const HeadlessOptions& options) : game_(game), options_(options), engine_(game.engine()) {
        if (options.script) {
            for (const auto& a : options.script->actions) pending_.push_back({&a, a.at});
        }
        engine_.world.onSceneLoaded = [this](const std::string& name) {
            report_.sceneEntered(name, engine_.clock.time());
        };
        report_.sceneEntered(engine_.world.sceneName(), 0);
    }

    ~Run() { engine_.world.onSceneLoaded = nullptr; }

    HeadlessResult go() {
        const auto wallStart = std::chrono::steady_clock::now();
        HeadlessResult result;
        result.exit = "time";
        runDue(result);
        const auto totalFrames = static_cast<std::uint64_t>(std::llround(options_.seconds / options_.frameTime));
        while (result.exit == "time" && frames_ < totalFrames) {
            engine_.world.frame(options_.frameTime);
            ++frames_;
            report_.hashFrame(engine_.world);
            if (engine_.app.quitRequested()) {
                result.exit = "quit";
                break;
            }
            runDue(result);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        result.exitCode = result.exit == "expect" ? 1 : 0;
        result.report = report_.finish(game_, frames_, wall, result.exit, result.failures);
        return result;
    }

private:
    struct Pending {
        const ScriptAction* action;
        double next;
        std::uint64_t repeats = 0;
    };

    double now() const { return static_cast<double>(frames_) * options_.frameTime; }

    void runDue(HeadlessResult& result) {
        const double t = now() + 1e-9;
        for (auto& p : pending_) {
            while (p.action && p.next <= t) {
                perform(*p.action, result);
                if (result.exit != "time") return;
                if (p.action->every > 0) {
                    ++p.repeats;
                    p.next = p.action->at + p.action->every * static_cast<double>(p.repeats);
                    if (p.next > p.action->until + 1e-9) p.action = nullptr;
                } else {
                    p.action = nullptr;
                }
            }
        }
    }

    void fail(HeadlessResult& result, const ScriptAction& a, const std::string& what) {
        char at[32];
        std::snprintf(at, sizeof at, "%.2f", now());
        result.failures.push_back("script line " + std::to_string(a.line) + " at " + at + " s: " + what);
        result.exit = "expect";
    }

    void perform(const ScriptAction& a, HeadlessResult& result) {
        World& world = engine_.world;
        Log& log = engine_.log;
        switch (a.kind) {
        case ScriptAction::Kind::Tap: {
            SceneObject* o = world.find(a.target);
            if (!o) break; // a name not switched on taps nothing
            const auto rect = world.screenRect(*o);
            if (!rect) {
                log.warning("script: \"" + a.target + "\" is not on the screen; nothing tapped");
                break;
            }
            engine_.input.queueTap({rect->left + rect->width / 2, rect->top + rect->height / 2});
            break;
        }
        case ScriptAction::Kind::TapXY: engine_.input.queueTap({a.x, a.y}); break;
        case ScriptAction::Kind::Key: engine_.input.queueKey(*keyFromName(a.target)); break;
        case ScriptAction::Kind::Invoke: invoke(a); break;
        case ScriptAction::Kind::ExpectScene:
            if (lower(world.sceneName()) != lower(a.target))
                fail(result, a, "expected scene " + a.target + ", found " + world.sceneName());
            break;
        case ScriptAction::Kind::ExpectActive:
            if (!world.find(a.target)) fail(result, a, "expected " + a.target + " switched on, found it off or absent");
            break;
        case ScriptAction::Kind::ExpectInactive:
            if (world.find(a.target)) fail(result, a, "expected " + a.target + " off or absent, found it switched on");
            break;
        case ScriptAction::Kind::ExpectStore: {
            const std::string found = storeValue(a.target);
            if (found != a.argument) fail(result, a, "expected store " + a.target + " = " + a.argument + ", found " + found);
            break;
        }
        case ScriptAction::Kind::Screenshot:
            if (!options_.screenshot) log.warning("script: no renderer in this run; screenshot " + a.target + " skipped");
            else if (!options_.screenshot(a.target)) log.error("script: could not write screenshot " + a.target);
            break;
        case ScriptAction::Kind::Quit: result.exit = "quit"; break;
        }
    }

    void invoke(const ScriptAction& a) {
        Log& log = engine_.log;
        SceneObject* o = engine_.world.find(a.target);
        if (!o) {
            log.warning("script: invoke " + a.op + ": no switched-on object \"" + a.target + "\"");
            return;
        }
        for (const auto& c : o->components()) {
            const OpInfo* op = c->classInfo().op(a.op);
            if (!op) continue;
            const auto arg = convertArg(a.argument, op->arg);
            if (!arg || (op->arg == OpInfo::ArgKind::None && !a.argument.empty())) {
                log.warning("script: invoke " + a.op + " on \"" + a.target + "\": argument \"" + a.argument + "\" does not fit");
                return;
            }
            op->call(*c, *arg);
            return;
        }
        log.warning("script: \"" + a.target + "\" has no operation \"" + a.op + "\"");
    }

    std::string storeValue(const std::string& key) {
        Store& store = engine_.store;
        if (!store.hasKey(key)) return "(absent)";
        for (const auto& e : store.entries())
            if (e.key == key) {
                if (const auto* i = std::get_if<std::int32_t>(&e.value)) return std::to_string(*i);
                return std::get<std::string>(e.value);
            }
        return "(absent)";
    }

    Game& game_;
    const HeadlessOptions& options_;
    Engine& engine_;
    std::vector<Pending> pending_;
    std::uint64_t frames_ = 0;
    Report report_;
};

} // namespace

HeadlessResult runHeadless(Game& game, const HeadlessOptions& options) { return Run(game, options).go(); }

} // namespace vigil
