#pragma once

#include "app/game.hpp"
#include "app/script.hpp"
#include "recorder/recording.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vigil {

struct HeadlessOptions {
    double seconds = 10;
    double frameTime = 1.0 / 60.0;
    std::optional<Script> script;
    /// Writes a picture of the current frame; empty until a renderer is attached.
    std::function<bool(const std::string& file)> screenshot;
    /// Plays this recording instead of the clock and a script: its time steps, its input, and
    /// its hashes checked after their frames.
    const Recording* replay = nullptr;
    /// Told when the recording's drawing area changes height (the camera reads it).
    std::function<void(int pixels)> setPixelHeight;
    /// Where the replay's films and adverts take their answers from, frame by frame.
    std::shared_ptr<AnswerLog> answers;
};

struct HeadlessResult {
    /// 0 when the time ran out or the script quit, 1 when an expectation failed or a replay
    /// went another way than its recording, 2 when a screenshot it asked for could not be
    /// written (the run itself went on).
    int exitCode = 0;
    std::string exit; // "time", "quit", "expect" or "replay"
    std::vector<std::string> failures;
    nlohmann::json report;
};

/// The program as a recording saw it: the drawing area had this height in device pixels.
class ReplayApplication final : public Application {
public:
    explicit ReplayApplication(int height) : pixels(height) {}
    int screenPixelHeight() const override { return pixels; }
    int pixels;
};

/// Runs a booted game with no window and no sound: a fixed frame time, the script's input at
/// its times, and a report of what happened. The same seed, save and script give the same run.
HeadlessResult runHeadless(Game& game, const HeadlessOptions& options);

} // namespace vigil
