#pragma once

#include "platform/art/pixelArt.hpp"
#include "platform/render/renderer.hpp"

#include <filesystem>
#include <memory>

namespace vigil {

class Log;
class World;

/// The game's art and the renderer over it: what the window shows each frame, and what a
/// screenshot writes, headless or not.
class GameScreen {
public:
    /// Reads the pictures of `artDir`; without them the screen still draws, only with no pictures.
    GameScreen(const World& world, const std::filesystem::path& artDir, Log& log);

    /// Draws the world as it is now.
    const Frame& draw();
    const Frame& frame() const { return frame_; }
    /// Draws the world as it is now and writes it as a PNG file; false, logged, when it cannot.
    bool screenshot(const std::filesystem::path& file);

private:
    const World& world_;
    Log& log_;
    PictureLibrary pictures_;
    std::unique_ptr<Renderer> renderer_;
    Frame frame_;
};

} // namespace vigil
