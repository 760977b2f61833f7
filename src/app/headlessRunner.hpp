#pragma once

#include "app/game.hpp"
#include "app/script.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vigil {

struct HeadlessOptions {
    double seconds = 10;
    double frameTime = 1.0 / 60.0;
    std::optional<Script> script;
    /// Writes a picture of the current frame; empty until a renderer is attached.
    std::function<bool(const std::string& file)> screenshot;
};

struct HeadlessResult {
    /// 0 when the time ran out or the script quit, 1 when an expectation failed.
    int exitCode = 0;
    std::string exit; // "time", "quit" or "expect"
    std::vector<std::string> failures;
    nlohmann::json report;
};

/// Runs a booted game with no window and no sound: a fixed frame time, the script's input at
/// its times, and a report of what happened. The same seed, save and script give the same run.
HeadlessResult runHeadless(Game& game, const HeadlessOptions& options);

} // namespace vigil
