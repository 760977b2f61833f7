#include "app/gameScreen.hpp"

#include "platform/log.hpp"
#include "platform/sdl/pngFile.hpp"

#include <string>

namespace vigil {

GameScreen::GameScreen(const World& world, const std::filesystem::path& artDir, Log& log) : world_(world), log_(log) {
    std::string error;
    if (!pictures_.loadDirectory(artDir, error)) log_.error("art: " + error);
    renderer_ = std::make_unique<Renderer>(pictures_, &log_);
}

const Frame& GameScreen::draw() {
    renderer_->render(world_, frame_);
    return frame_;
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
