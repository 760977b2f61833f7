#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace vigil {

/// Reads the whole of a file the user named (a script, a recording, a policy), at most `largest`
/// bytes. A folder, a read that fails part-way (EIO, a file that cannot be read) and an input
/// longer than `largest` (a wrong file, a device that never ends) are refused with the reason in
/// `error`; a pipe is read as a file, so `--script <(...)` works.
std::optional<std::string> readTextFile(const std::filesystem::path& path, std::size_t largest, std::string& error);

/// The bound for the game's own data files (scenes, templates, clips, sounds, art): the largest
/// we ship is some 130 KB, so anything near this is the wrong file.
inline constexpr std::size_t kLargestDataFile = std::size_t{64} << 20;

/// Reads a file of the game's data folder: a plain file only (a pipe or a device there would
/// hold the start for ever), at most `kLargestDataFile` bytes, refused with the reason otherwise.
std::optional<std::string> readDataFile(const std::filesystem::path& path, std::string& error);

} // namespace vigil
