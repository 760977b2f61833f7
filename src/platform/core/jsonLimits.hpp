#pragma once

// What a data file may ask of the readers: deep nesting would take the stack with it.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace vigil {

/// No data file of the game nests anywhere near this deep.
inline constexpr int kDeepestData = 64;

/// Parses `text` as JSON, refusing nesting deeper than `kDeepestData` with an error that says so.
inline nlohmann::json parseLimitedJson(const std::string& text) {
    auto limit = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kDeepestData)
            throw std::runtime_error("nests deeper than " + std::to_string(kDeepestData) + " levels");
        return true;
    };
    return nlohmann::json::parse(text, limit);
}

} // namespace vigil
