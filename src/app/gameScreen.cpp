/*
 * Draws the world into one reused frame and writes such frames out as PNG files. The constructor
 * makes the renderer even when the art folder did not read, so the drawing calls need no null
 * check. Each drawing call renders anew into `frame_`, so the reference that `draw` returns shows
 * whatever was drawn last.
 */
#include "app/gameScreen.hpp"

#include "platform/core/log.hpp"
#include "platform/sdl/pngFile.hpp"

#include <string>

namespace vigil {

GameScreen::GameScreen(const World& world, const std::filesystem::path& artDir, Log& log)
    : world_(world), log_(log), artDir_(artDir) {
    loaded_ = pictures_.loadDirectory(artDir, loadError_);
    if (!loaded_) log_.error("art: " + loadError_);
    renderer_ = std::make_unique<Renderer>(pictures_, &log_);
}

const Frame& GameScreen::draw() {
    renderer_->render(world_, frame_);
    if (overlay) overlay(frame_);
    return frame_;
}

bool GameScreen::reloadArt(std::string& error) {
    // Read beside the current library, so a folder that fails leaves `pictures_`, the renderer and
    // `loaded_` untouched.
    PictureLibrary fresh;
    if (!fresh.loadDirectory(artDir_, error)) {
        error = "art: " + error;
        log_.error(error);
        return false;
    }
    // The renderer and its font hold pictures of the old library: both made anew over the new.
    pictures_ = std::move(fresh);
    renderer_ = std::make_unique<Renderer>(pictures_, &log_);
    loaded_ = true;
    return true;
}

namespace {

// Each pixel as a square of `scale` pixels: what the window shows, without its bars.
Frame scaled(const Frame& frame, int scale) {
    Frame out;
    out.resize(frame.width * scale, frame.height * scale);
    // Integer division finds the source pixel: at scale 3, output columns 0 to 2 read source
    // column 0, and 3 to 5 read column 1.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] = frame.at(x / scale, y / scale);
    return out;
}

} // namespace

bool GameScreen::playerScreenshot(const std::filesystem::path& file, int scale) {
    renderer_->render(world_, frame_, false);
    const std::filesystem::path small = file.parent_path() / (file.stem().string() + "-1x" + file.extension().string());
    std::string error;
    // The enlarged file comes first, and `&&` skips the 1x copy when it fails. At scale 3
    // "shot.png" is enlarged and "shot-1x.png" is not; at scale 1 only "shot.png" is written.
    const bool ok = (scale <= 1 || writePng(file, scaled(frame_, scale), error)) &&
                    writePng(scale <= 1 ? file : small, frame_, error);
    if (!ok) {
        log_.error("screenshot: " + error);
        return false;
    }
    log_.info("screenshot: " + file.string() + (scale > 1 ? " and " + small.filename().string() : std::string()));
    return true;
}

bool GameScreen::screenshot(const std::filesystem::path& file) {
    std::string error;
    if (!writePng(file, draw(), error)) {
        log_.error("screenshot: " + error);
        return false;
    }
    log_.info("screenshot: " + file.string());
    return true;
}

} // namespace vigil
