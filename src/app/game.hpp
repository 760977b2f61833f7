#pragma once

#include "platform/core/engine.hpp"
#include "platform/settings/settingsFile.hpp"
#include "platform/store/observedStore.hpp"
#include "platform/video/video.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vigil {

struct GameOptions {
    std::filesystem::path dataDir;
    /// The save file; the user's data folder when not given.
    std::optional<std::filesystem::path> savePath;
    /// Keep progress in memory only (tests and benchmarks).
    bool memoryStore = false;
    std::uint64_t seed = 1;
    /// A scene to go to right after the first scene has made its lasting objects.
    std::string startScene;
    bool quietLog = false;
    /// The least level the terminal and the log file show.
    LogLevel logLevel = LogLevel::Info;
    /// Also writes the log to this file, from the first line on.
    std::optional<std::filesystem::path> logFile;
    /// Films: real time in the window, deterministic headless.
    VideoPacing videoPacing = VideoPacing::Deterministic;
    /// How long a film's host may take to answer.
    double videoTimeout = 4;
    /// Whether anything will look at films' pictures; a headless run that takes no screenshot
    /// has its films timed without decoding them (FilmProcessOptions::pictures).
    bool filmPictures = true;
    /// Settings given on the command line, over the settings file.
    std::optional<std::string> videoHost;
    std::optional<bool> ads;
    /// The one advert to show instead of the game's own.
    std::optional<std::filesystem::path> adsVideo;
    /// The settings file, read at start and written when a setting changes; none keeps the
    /// defaults and writes nothing (headless runs: the same run on every machine).
    std::optional<std::filesystem::path> settingsFile;
    /// The command line's settings for this run, put over the file's.
    std::function<void(Settings&)> overrideSettings;
};

/// The game assembled: the registered classes, the log, the progress store and the engine,
/// booted into the first scene. The window and the headless runner both drive one of these.
class Game {
public:
    /// The scene the program starts in (the splash).
    static constexpr const char* kFirstScene = "scene_splash";

    explicit Game(const GameOptions& options, std::unique_ptr<Application> app = nullptr);
    ~Game();

    /// Loads the first scene, then the start scene if one was asked for. False, with the reason
    /// logged and in `bootFailure()`, when that cannot be done or the clips of the data folder
    /// did not read.
    bool boot();
    /// Why `boot` failed, in words for the player: the data folder's path, the scene's name.
    const std::string& bootFailure() const { return bootFailure_; }

    Engine& engine() { return *engine_; }
    Log& log() { return log_; }
    Store& store() { return *store_; }
    /// Every write to the store goes past this, for reports.
    ObservedStore& observedStore() { return *store_; }
    Application& app() { return *app_; }

    /// Writes the settings file once they have changed and then kept still for a moment of
    /// `realSeconds` (a dragged slider or window is one write, not one a frame); `now` writes
    /// any change at once (at exit).
    void keepSettings(double realSeconds, bool now = false);

private:
    GameOptions options_;
    Registry registry_;
    Log log_;
    std::unique_ptr<Application> app_;
    std::unique_ptr<ObservedStore> store_;
    std::unique_ptr<Engine> engine_;
    std::string bootFailure_;
    std::optional<SettingsFile> settingsFile_;
    bool settingsPending_ = false;
    double settingsStill_ = 0;
    bool settingsFailed_ = false;
    bool clipsRead_ = false;
    std::string clipsError_; // a clip file's fault, when they do not read
    bool balanceRead_ = true;
    std::string balanceFault_;
};

} // namespace vigil
