#pragma once

#include <filesystem>

namespace vigil {

/// The folder of the user's own files: the one the save goes to by default.
std::filesystem::path userDataFolder();

/// A new, not yet existing log file for this run in `folder`/logs, named after the time; the
/// logs of older runs go, so that with this one `keep` remain.
std::filesystem::path newLogFile(const std::filesystem::path& folder, int keep = 5);

/// A new, not yet existing file name in `folder`/screenshots, named after the time.
std::filesystem::path newScreenshotFile(const std::filesystem::path& folder);

/// A new, not yet existing file name in `folder`/recordings, named after the time (F9).
std::filesystem::path newRecordingFile(const std::filesystem::path& folder);

} // namespace vigil
