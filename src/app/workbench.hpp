#pragma once

// The designer's tools in the window: the data folder watched and read again when a file of it
// changes (or on F5), its faults shown on the screen while the game runs on as it was, and the
// debug overlay of F3.

#include "platform/core/world.hpp"
#include "platform/render/canvas.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vigil {

class Game;
class GameScreen;
class PixelFont;

/// What reads a kind of data file again.
enum class DataReload {
    SceneData, // scenes, templates, clips: the current scene restarts on them
    Art,       // the pictures: the screen draws with the new ones
    Balance,   // prices, curves and rewards: the current scene restarts on them
};

/// The kinds of data file a change on disk reloads, by folder ("" for the data folder itself; one
/// kind a folder) and file ending. Another kind of file is one more row here (and its reading in
/// `Workbench::reload`).
struct DataKind {
    const char* folder;
    const char* extension;
    DataReload reload;
};
inline constexpr DataKind kDataKinds[] = {
    {"scenes", ".json", DataReload::SceneData},
    {"prefabs", ".json", DataReload::SceneData},
    {"animations", ".json", DataReload::SceneData},
    {"art", ".txt", DataReload::Art},
    {"", ".json", DataReload::Balance}, // balance.json
};

/// Watches the folders of `kDataKinds` with inotify. An editor's save is several events (a new
/// file written, then renamed over the old): the files are handed out once none has changed for
/// a moment.
class DataWatcher {
public:
    explicit DataWatcher(const std::filesystem::path& dataDir);
    ~DataWatcher();
    DataWatcher(const DataWatcher&) = delete;
    DataWatcher& operator=(const DataWatcher&) = delete;

    bool watching() const { return fd_ >= 0; }
    /// The files changed ("scenes/scene_1.json"), once they have settled; none until then.
    std::vector<std::string> settled(std::chrono::steady_clock::time_point now);

    static constexpr std::chrono::milliseconds kSettle{150};

private:
    int fd_ = -1;
    std::map<int, const DataKind*> kinds_; // by watch descriptor
    std::set<std::string> changed_;
    std::chrono::steady_clock::time_point lastChange_{};
};

class Workbench {
public:
    Workbench(Game& game, GameScreen& screen, const std::filesystem::path& dataDir, bool overlay);
    ~Workbench();

    /// Between two frames: reads again what changed on disk, once it has settled. True when the
    /// scene was restarted on what it read.
    bool beforeFrame();
    /// F5: every kind read again and the scene restarted (true), unless something does not read.
    bool reloadAll();
    /// F3.
    void toggleOverlay();
    bool overlayShown() const { return overlay_; }
    /// With the overlay shown, once a frame: the seconds the frame's logic took in all and the
    /// seconds its drawing took (the fixed steps' share comes from the world).
    void frameTook(double logic, double drawing);
    /// The fault of the last reload, as the screen shows it; empty when it read.
    const std::string& error() const { return error_; }

private:
    bool reload(const std::set<DataReload>& what, const std::string& files);
    void drawOver(Frame& frame);
    void drawOverlay(Canvas& canvas);
    void drawError(Canvas& canvas);
    void drawBodies(Canvas& canvas);
    void showOverlayWhenNeeded();

    Game& game_;
    GameScreen& screen_;
    std::filesystem::path dataDir_;
    DataWatcher watcher_;
    std::chrono::steady_clock::time_point nextLook_{};
    std::unique_ptr<PixelFont> font_;
    std::vector<int> columns_;
    std::vector<std::string> lines_;
    bool overlay_ = false;
    std::string error_;

    // The overlay's figures: the last frames' times (milliseconds) and the store's writes.
    struct FrameCost {
        float logic = 0, physics = 0, drawing = 0;
    };
    static constexpr std::size_t kFrames = 120;
    std::array<FrameCost, kFrames> frames_{};
    std::size_t nextFrame_ = 0, framesSeen_ = 0;
    World::FrameTimes times_;
    std::uint64_t writesAtSecond_ = 0;
    double writesPerSecond_ = 0;
    std::chrono::steady_clock::time_point secondStart_{};
};

} // namespace vigil
