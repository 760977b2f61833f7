/*
 * Hands web links and the screen saver request to SDL and reads the pixel height off the attached
 * window.
 */
#include "platform/sdl/sdlApplication.hpp"

#include "platform/sdl/window.hpp"

#include <SDL.h>
#include <string>

namespace vigil {

void SdlApplication::openUrl(std::string_view url) {
    Application::openUrl(url);
    // A string_view need not end in a null, which SDL_OpenURL needs.
    const std::string address(url);
    if (address.rfind("https://", 0) != 0 && address.rfind("http://", 0) != 0) return;
    SDL_OpenURL(address.c_str());
}

void SdlApplication::keepScreenAwake() { SDL_DisableScreenSaver(); }

int SdlApplication::screenPixelHeight() const {
    return window_ && window_->pixelHeight() > 0 ? window_->pixelHeight() : Application::screenPixelHeight();
}

} // namespace vigil
