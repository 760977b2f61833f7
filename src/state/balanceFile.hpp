#pragma once

#include "state/balance.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vigil {

class Engine;

/// Reads a balance file. Nothing, with one line naming the file and the value in `error`, when
/// it does not read, misses a value, holds one the game does not know, or one out of range.
std::optional<Balance> readBalance(const std::filesystem::path& file, std::string& error);

/// Reads `dataDir`/balance.json into the engine, over any balance it held.
bool loadBalance(Engine& engine, const std::filesystem::path& dataDir, std::string& error);

} // namespace vigil
