#pragma once

#include "platform/render/canvas.hpp"

#include <filesystem>
#include <string>

namespace vigil {

/// Writes the frame as an RGB PNG file at its own size, making the folder if needed. False, with
/// the reason in `error`, when the file cannot be written.
bool writePng(const std::filesystem::path& path, const Frame& frame, std::string& error);

} // namespace vigil
