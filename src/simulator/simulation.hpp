#pragma once

#include "platform/store/store.hpp"
#include "simulator/policy.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vigil {

/// Where a simulated run may stop before its hours are up.
struct Goal {
    enum class Kind { None, Stage, Demon, Rebirths };
    Kind kind = Kind::None;
    int count = 0;

    /// "stage:N", "demon" or "rebirths:K"; nothing, with the reason in `error`, otherwise.
    static std::optional<Goal> parse(const std::string& text, std::string& error);
    std::string text() const;
};

struct SimulationOptions {
    std::filesystem::path dataDir;
    /// The save the run starts from; empty for a fresh one. The run plays on a copy in memory.
    std::vector<Store::Entry> save;
    Policy policy;
    std::uint64_t seed = 1;
    /// Hours of game time (the scaled clock: a paused game does not count).
    double hours = 1;
    Goal goal;
    double frameTime = 1.0 / 60.0;
    /// Game seconds between two rows of the timeline.
    double sampleEvery = 60;
    /// Told now and then how far the run is, from 0 to 1.
    std::function<void(double done)> progress;
};

/// Plays one run of the real game under the policy, headless, and returns its record: how far
/// it got and when, deaths, coins, purchases, buffs, the final fights and rebirths, the knight
/// against the enemies stage by stage, and a timeline. The same options give the same record.
nlohmann::json simulate(const SimulationOptions& options);

/// Why the game cannot start on these options' data folder and save (a data file that does not
/// read), as its boot says it; empty when it can. Every run would end before its first frame.
std::string whyNoStart(const SimulationOptions& options);

} // namespace vigil
