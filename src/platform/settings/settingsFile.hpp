#pragma once

#include "platform/settings/settings.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace vigil {

class Log;

/// $XDG_CONFIG_HOME/vigil/settings.json, else ~/.config/vigil/settings.json.
std::filesystem::path defaultSettingsPath();

/// The settings file: a JSON object of the player's choices, read once at start and written
/// whole (temporary file, fsync, rename) whenever a setting changes. Keys it does not know, from a
/// later version perhaps, are kept as they were.
class SettingsFile {
public:
    explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    /// Reads the file into `settings`. No file: the defaults, silently. A file that cannot be read
    /// or holds no JSON object is moved aside as `settings.json.broken-DATE-TIME` (one error line)
    /// and the defaults are used. A setting of the wrong kind takes its default and one out of range
    /// its nearest allowed value, each with one warning; the file is mended at the next write.
    void load(Settings& settings, Log& log);

    /// What this run starts with, after the command line's overrides: a setting still at this
    /// value when the file is written keeps the file's value, so an override lasts for one run.
    void startRun(const Settings& settings) { runStart_ = settings; }

    /// Writes the file atomically: the file's own values, with every setting the player changed
    /// during the run. False, with the reason in `error`, when it cannot be written; the old file
    /// is then untouched.
    bool save(const Settings& settings, std::string& error);

private:
    std::filesystem::path path_;
    Settings fromFile_;
    Settings runStart_;
    nlohmann::ordered_json unknown_ = nlohmann::ordered_json::object();
    bool keepAsIs_ = false; // a bad file that would not move aside is never written over
};

/// `value` as the file writes it, every setting in a fixed order (tests and `--help` read it).
nlohmann::ordered_json settingsToJson(const Settings& value);

} // namespace vigil
