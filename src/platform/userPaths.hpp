#pragma once

#include <filesystem>
#include <system_error>

namespace vigil {

enum class UserFolder {
    Data,   // $XDG_DATA_HOME/vigil, else ~/.local/share/vigil: the save, logs, screenshots
    Config, // $XDG_CONFIG_HOME/vigil, else ~/.config/vigil: the settings
};

/// The game's folder of that kind for this user, by the XDG rules (a relative variable is
/// ignored); not made here.
std::filesystem::path userFolder(UserFolder kind);

/// Renames `path` to a fresh `<name>.broken-<date>-<time>[-n]` beside it and returns the new
/// path; empty, with `error` set, when it cannot be moved.
std::filesystem::path moveAsideAsBroken(const std::filesystem::path& path, std::error_code& error);

} // namespace vigil
