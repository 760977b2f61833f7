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

} // namespace vigil
