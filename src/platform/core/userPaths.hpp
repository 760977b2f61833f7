#pragma once

#include <filesystem>
#include <span>
#include <string_view>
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
///
/// `companions` are suffixes of files that belong to it (a database's `-wal`, say): each that
/// exists moves with it to the same suffix, and the suffix is one that neither the file nor any
/// companion has taken. When a companion will not move, the file's new path is still returned,
/// with `error` set and `stuck` (when given) naming the companion left behind.
std::filesystem::path moveAsideAsBroken(const std::filesystem::path& path, std::error_code& error,
                                        std::span<const std::string_view> companions = {},
                                        std::filesystem::path* stuck = nullptr);

/// Where `p` leads once links are followed, for a path that need not exist: a dangling link
/// leads to its target's place, the place a write through it would make.
std::filesystem::path placeOf(const std::filesystem::path& p);

/// Whether `a` and `b` name one file, by any path: the same file when both exist (links, `./`,
/// `..`, another spelling, a hard link), else the same place once every link and `..` on the
/// way is followed. What a command writes is checked with it against what it reads.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace vigil
