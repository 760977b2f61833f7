#pragma once

#include "platform/art/pixelArt.hpp"
#include "platform/render/renderer.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vigil {

class Log;
class World;

/// The game's art and the renderer over it: what the window shows each frame, and what a
/// screenshot writes, headless or not.
class GameScreen {
public:
    /// Reads the pictures of `artDir`; a fault is logged and `loaded` is false, and the screen
    /// then draws with no pictures. A run that shows pictures stops on it (exit status 2).
    GameScreen(const World& world, const std::filesystem::path& artDir, Log& log);

    bool loaded() const { return loaded_; }
    /// Why the art did not read: the file and the fault.
    const std::string& loadError() const { return loadError_; }

    /// Draws the world as it is now.
    const Frame& draw();
    const Frame& frame() const { return frame_; }
    /// Draws the world as it is now and writes it as a PNG file; false, logged, when it cannot.
    bool screenshot(const std::filesystem::path& file);
    /// The player's screenshot: the world without the platform's notices, as a PNG at `scale`
    /// device pixels a virtual pixel, and at 1x beside it as NAME-1x.png. False, logged, when
    /// either cannot be written.
    bool playerScreenshot(const std::filesystem::path& file, int scale);

    /// What drew the last frame: where its notices and key hints went, for the tests.
    const Renderer& renderer() const { return *renderer_; }

    /// A picture of the game's art, or null.
    const Picture* picture(std::string_view name) const { return pictures_.find(name); }
    const PictureLibrary& pictures() const { return pictures_; }

    /// Reads the art folder again; on a fault (named in `error`) the pictures stay as they were.
    bool reloadArt(std::string& error);

    /// Drawn over each frame that `draw` and `screenshot` make (the designer's overlay), not
    /// over the player's screenshots.
    std::function<void(Frame&)> overlay;

private:
    const World& world_;
    Log& log_;
    std::filesystem::path artDir_;
    PictureLibrary pictures_;
    bool loaded_ = false;
    std::string loadError_;
    std::unique_ptr<Renderer> renderer_;
    Frame frame_;
};

} // namespace vigil
