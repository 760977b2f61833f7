#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// What a save may hold, so that a damaged one is told from a sound one the same way by the
/// loader and by `vigil save check`: every key with its kind, and the record whose keys are only
/// ever written together.
struct SaveFormat {
    enum class Kind { Int, Text };

    /// Every key the game writes. A key outside this list means the file is not what we wrote.
    std::map<std::string, Kind, std::less<>> keys;
    /// The keys written together as one record.
    std::vector<std::string> record;
    /// Keys that nothing but the record writes: when one of them is there, all of `record` must be.
    std::vector<std::string> recordMarkers;
    /// The integer key that counts the stages: when a write makes it grow, a backup of the save is
    /// kept (at most one an hour), and a backup is offered by the stage it holds. Empty: none.
    std::string stageKey;
};

} // namespace vigil
