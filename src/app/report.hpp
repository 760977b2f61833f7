#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class Game;
class World;

/// What a headless run reports: frames, times, the scenes entered, log counts, the store at the
/// end, how the run ended, and a hash of every frame's objects so two runs can be compared.
class Report {
public:
    void sceneEntered(const std::string& name, double gameTime);
    /// A key of the store was written.
    void storeWritten(std::string_view key, const nlohmann::json& value, double gameTime);
    /// A group of store writes that reach the disk together began or ended.
    void storeGroup(bool begins, double gameTime);
    /// A watched object was switched on or off (or appeared or went).
    void activeChanged(const std::string& name, bool on, double gameTime);
    /// Folds the frame's objects (names, flags, positions) into the run's hash.
    void hashFrame(World& world);
    /// The run's hash of its frames so far (the report's hash also covers the store at the end).
    std::uint64_t framesHash() const { return hash_; }
    nlohmann::json finish(Game& game, std::uint64_t frames, double wallSeconds, const std::string& exit,
                          const std::vector<std::string>& failures) const;

private:
    void addEvent(nlohmann::json event);

    static constexpr std::size_t kMaxEvents = 20000;
    nlohmann::json scenes_ = nlohmann::json::array();
    nlohmann::json timeline_ = nlohmann::json::array();
    std::uint64_t hash_ = 14695981039346656037ull;
    std::uint64_t frameSum_ = 0; // the sum of every object's share of the frame's hash
};

} // namespace vigil
