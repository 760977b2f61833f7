#include "platform/core/log.hpp"

#include "platform/core/text.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace vigil {

struct Log::Sinks {
    std::shared_ptr<spdlog::sinks::stderr_color_sink_st> console =
        std::make_shared<spdlog::sinks::stderr_color_sink_st>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("vigil", console);
};

namespace {

spdlog::level::level_enum spdlogLevel(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Info:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    }
    return spdlog::level::info;
}

} // namespace

std::optional<LogLevel> logLevelFromName(std::string_view name) {
    if (name == "debug") return LogLevel::Debug;
    if (name == "info") return LogLevel::Info;
    if (name == "warning") return LogLevel::Warning;
    if (name == "error") return LogLevel::Error;
    return std::nullopt;
}

Log::Log() : sinks_(new Sinks()) {
    sinks_->logger->set_pattern("[%^%l%$] %v");
    sinks_->logger->set_level(spdlog::level::info);
    // A crash or a kill must not take the lines that explain it: every line reaches the file as
    // it is written. The log is a few lines a minute, so this costs nothing.
    sinks_->logger->flush_on(spdlog::level::trace);
}

Log::~Log() = default;

void Log::write(LogLevel level, std::string_view raw) {
    // Lines quote names from saves, scripts and data files: one line of UTF-8 and of sane length
    // whatever those held.
    const std::string safe = printable(raw, kLongestLine);
    const std::string_view line = safe;
    ++counts_[static_cast<int>(level)];
    if (level == LogLevel::Error) lastError_ = line;
    if (capturing_) {
        static constexpr std::string_view prefix[] = {"debug: ", "info: ", "warning: ", "error: "};
        std::string entry{prefix[static_cast<int>(level)]};
        entry += line;
        captured_.push_back(std::move(entry));
    }
    sinks_->logger->log(spdlogLevel(level), "{}", line);
}

void Log::quiet(bool on) { sinks_->console->set_level(on ? spdlog::level::off : spdlog::level::trace); }

void Log::showFrom(LogLevel level) { sinks_->logger->set_level(spdlogLevel(level)); }

bool Log::attachFile(const std::string& path) {
    try {
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true);
        file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        sinks_->logger->sinks().push_back(std::move(file));
        file_ = path;
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        warning(std::string("cannot write the log file ") + path + ": " + e.what());
        return false;
    }
}

} // namespace vigil
