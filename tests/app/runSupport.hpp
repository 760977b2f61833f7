#pragma once

// Runs the program's command line in-process, with its own temporary folder for saves, scripts
// and reports.

#include "app/commandLine.hpp"
#include "state/balance.hpp"
#include "state/balanceFile.hpp"
#include "support/tempFolder.hpp"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vigil::test {

struct CommandResult {
    int code;
    std::string out, err;
};

/// The temporary folder of a run: its save, script and report.
using TempDir = TempFolder;

inline CommandResult vigilRun(std::vector<std::string> args) {
    std::vector<const char*> argv{"vigil"};
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int code = runCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
    return {code, out.str(), err.str()};
}

inline nlohmann::json readJson(const std::filesystem::path& p) {
    std::ifstream in(p);
    return nlohmann::json::parse(in);
}

/// The folder of the play scripts in tests/scripts/, with its slash.
inline const std::string kScripts = std::string(VIGIL_TEST_DATA_DIR) + "/../scripts/";

/// From a run's report: the game time of each write of `key`, with the value written.
inline std::vector<std::pair<double, nlohmann::json>> writes(const nlohmann::json& report, const std::string& key) {
    std::vector<std::pair<double, nlohmann::json>> out;
    for (const auto& e : report["timeline"])
        if (e.contains("store") && e["store"] == key) out.emplace_back(e["at"].get<double>(), e["value"]);
    return out;
}

/// From a run's report: the game time of each time the watched object `name` was switched on or off.
inline std::vector<std::pair<double, bool>> switches(const nlohmann::json& report, const std::string& name) {
    std::vector<std::pair<double, bool>> out;
    for (const auto& e : report["timeline"])
        if (e.contains("object") && e["object"] == name)
            out.emplace_back(e["at"].get<double>(), e["active"].get<bool>());
    return out;
}

/// The balance the game ships, for what a run's figures come to.
inline const Balance& shippedBalance() {
    static const Balance b = [] {
        std::string error;
        auto read = readBalance(std::filesystem::path(VIGIL_GAME_DATA_DIR) / "balance.json", error);
        if (!read) throw std::runtime_error(error);
        return *read;
    }();
    return b;
}

/// Kills that clear the first stage from enemy level 0: its quota and the boss.
inline std::int32_t firstStageKills() {
    const Balance& b = shippedBalance();
    return b.stageQuota(0, b.levelStep(0)) + 1;
}

} // namespace vigil::test
