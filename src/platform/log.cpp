#include "platform/log.hpp"

#include "platform/text.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace vigil {

struct Log::Sinks {
    std::shared_ptr<spdlog::sinks::stderr_color_sink_st> console =
        std::make_shared<spdlog::sinks::stderr_color_sink_st>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger>("vigil", console);
};

Log::Log() : sinks_(std::make_unique<Sinks>()) {
    sinks_->logger->set_pattern("[%^%l%$] %v");
    sinks_->logger->set_level(spdlog::level::info);
    // A crash must not take the lines that explain it: warnings and errors reach the file at once.
    sinks_->logger->flush_on(spdlog::level::warn);
}

Log::~Log() = default;

void Log::write(LogLevel level, std::string_view raw) {
    // Lines quote names from saves, scripts and data files: one line of UTF-8 and of sane length
    // whatever those held.
    const std::string safe = printable(raw, kLongestLine);
    const std::string_view line = safe;
    ++counts_[static_cast<int>(level)];
    if (capturing_) {
        static constexpr std::string_view prefix[] = {"info: ", "warning: ", "error: "};
        std::string entry{prefix[static_cast<int>(level)]};
        entry += line;
        captured_.push_back(std::move(entry));
    }
    switch (level) {
    case LogLevel::Info: sinks_->logger->info("{}", line); break;
    case LogLevel::Warning: sinks_->logger->warn("{}", line); break;
    case LogLevel::Error: sinks_->logger->error("{}", line); break;
    }
}

void Log::quiet(bool on) {
    sinks_->console->set_level(on ? spdlog::level::off : spdlog::level::info);
}

void Log::attachFile(const std::string& path) {
    try {
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_st>(path, true);
        file->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
        sinks_->logger->sinks().push_back(std::move(file));
    } catch (const spdlog::spdlog_ex& e) {
        warning(std::string("cannot write the log file ") + path + ": " + e.what());
    }
}

} // namespace vigil
