#pragma once

// A whole engine for tests: the game's classes registered, an in-memory store, a quiet log that
// keeps its lines, and a frame helper at the headless frame time.

#include "game/registerGame.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/memoryStore.hpp"
#include "state/balance.hpp"
#include "state/balanceFile.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vigil::test {

struct TestEngine {
    Registry registry;
    MemoryStore store;
    Log log;
    Application app;
    std::unique_ptr<Engine> engine;

    explicit TestEngine(std::uint64_t seed = 1) {
        registerGame(registry);
        log.quiet(true);
        log.capture(true);
        engine = std::make_unique<Engine>(registry, store, log, app, seed);
        engine->world.setDataDirectory(std::filesystem::path(VIGIL_TEST_DATA_DIR));
        // The balance the game ships: tests read what a value is from it, not from a number of
        // their own.
        std::string error;
        if (!loadBalance(*engine, std::filesystem::path(VIGIL_GAME_DATA_DIR), error)) throw std::runtime_error(error);
    }

    const Balance& balance() const { return balanceOf(*engine); }

    World& world() { return engine->world; }

    /// Runs `n` frames of 1/60 s.
    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) engine->world.frame(1.0 / 60.0);
    }
    /// Runs frames until `seconds` of real (headless) time have passed.
    void seconds(double s) { frames(static_cast<int>(s * 60.0 + 0.5)); }

    /// How many log lines read exactly `line` ("warning: ..." with its level).
    int linesSaying(std::string_view line) const {
        return static_cast<int>(std::count(log.lines().begin(), log.lines().end(), line));
    }
    /// How many log lines hold `text` anywhere.
    int linesWith(std::string_view text) const {
        return static_cast<int>(std::count_if(log.lines().begin(), log.lines().end(),
                                              [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    int warnings() const { return static_cast<int>(log.count(LogLevel::Warning)); }

    /// A new object at the root carrying a component of the registered class `T`.
    template <class T> T& make(const char* className, const char* objectName) {
        SceneObject& o = world().create(objectName);
        return world().add<T>(o, className);
    }
};

} // namespace vigil::test
