#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

enum class LogLevel { Info, Warning, Error };

/// The game's log: info, warning and error lines, counted per level. Lines go to stderr and, when
/// a file is attached, to that file; tests can capture them.
class Log {
public:
    Log();
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void info(std::string_view line) { write(LogLevel::Info, line); }
    void warning(std::string_view line) { write(LogLevel::Warning, line); }
    void error(std::string_view line) { write(LogLevel::Error, line); }
    void write(LogLevel level, std::string_view line);

    /// Longer lines are cut, with their size said.
    static constexpr std::size_t kLongestLine = 1000;

    int count(LogLevel level) const { return counts_[static_cast<int>(level)]; }

    /// Keeps every line in memory from now on (tests read them back with `lines()`).
    void capture(bool on) { capturing_ = on; }
    const std::vector<std::string>& lines() const { return captured_; }

    /// Silences the terminal (tests and benchmarks); counting and capture still happen.
    void quiet(bool on);
    /// Also appends every line to this file.
    void attachFile(const std::string& path);

private:
    struct Sinks;
    std::unique_ptr<Sinks> sinks_;
    std::array<int, 3> counts_{};
    bool capturing_ = false;
    std::vector<std::string> captured_;
};

} // namespace vigil
