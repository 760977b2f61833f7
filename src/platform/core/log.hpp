#pragma once

#include "platform/core/owned.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

enum class LogLevel { Debug, Info, Warning, Error };

/// "debug", "info", "warning" or "error" (`--log-level`); nothing for another word.
std::optional<LogLevel> logLevelFromName(std::string_view name);

/// The game's log: debug, info, warning and error lines, counted per level. Lines at or above the
/// shown level go to stderr and, when a file is attached, to that file, each flushed as it is
/// written so that a crash or a kill keeps every line before it; tests can capture them all.
class Log {
public:
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void debug(std::string_view line) { write(LogLevel::Debug, line); }
    void info(std::string_view line) { write(LogLevel::Info, line); }
    void warning(std::string_view line) { write(LogLevel::Warning, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }
    void write(LogLevel level, std::string_view line);

    /// Longer lines are cut, with their size said.
    static constexpr std::size_t kLongestLine = 1000;

    int count(LogLevel level) const { return counts_[static_cast<int>(level)]; }
    /// The last error line, for a message that must name the cause; empty before the first.
    const std::string& lastError() const { return lastError_; }

    /// Keeps every line in memory from now on (tests read them back with `lines()`).
    void capture(bool on) { capturing_ = on; }
    const std::vector<std::string>& lines() const { return captured_; }

    /// Silences the terminal (tests and benchmarks); counting and capture still happen.
    void quiet(bool on);
    /// The least level written out, to the terminal and the file (info unless told).
    void showFrom(LogLevel level);
    /// Also appends every line to this file; false (with a warning) when it cannot be written.
    bool attachFile(const std::string& path);
    /// The file the log is written to, or nothing (none asked for, or it could not be written).
    const std::string& file() const { return file_; }

private:
    struct Sinks;
    Owned<Sinks> sinks_;
    std::array<int, 4> counts_{};
    bool capturing_ = false;
    std::vector<std::string> captured_;
    std::string lastError_;
    std::string file_;
};

} // namespace vigil
