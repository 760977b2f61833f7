#pragma once

#include "platform/render/canvas.hpp"
#include "platform/render/screenLayout.hpp"
#include "platform/sdl/gamepad.hpp"

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vigil {

class Input;

struct WindowOptions {
    int width = 800, height = 720; // 10:9, five device pixels per virtual pixel
    bool fullscreen = false;
};

/// What the window's events asked for since the last poll, beyond the input they queued.
struct WindowEvents {
    bool quit = false;
    bool screenshot = false; // F12
    bool record = false;     // F9: start or stop recording the session
    bool resumed = false;    // back from the background: the time in between must not count
};

/// The game's window on SDL2: shows frames of the virtual screen scaled crisp and letterboxed,
/// and turns mouse clicks, touches and keys into the game's taps and keys. Nothing of SDL leaks
/// out of it.
class Window {
public:
    /// Null, with the reason in `error`, when no window can be opened.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Handles every pending event.
    WindowEvents poll(Input& input);
    /// Minimised or sent to the background: the game should neither step nor sound.
    bool suspended() const { return minimised_ || background_; }
    /// Sleeps until an event arrives or a short while has passed: the idle loop while suspended.
    void waitForEvent();

    const ScreenLayout& layout() const { return layout_; }
    int pixelHeight() const { return pixelHeight_; }

    /// Shows a frame of the virtual screen.
    void present(const Frame& frame);
    /// Sleeps what is left of the frame when the display does not pace presents by itself.
    void pace();

    void toggleFullscreen();
    bool fullscreen() const;

private:
    Window() = default;
    void relayout();
    void tapAt(float windowX, float windowY, Input& input) const;
    void handleKey(int sym, std::uint16_t mod, bool repeat, Input& input, WindowEvents& events);
    void handleWindowEvent(int event, Input& input, WindowEvents& events);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    ScreenLayout layout_;
    int pixelHeight_ = 0;
    float deviceScaleX_ = 1, deviceScaleY_ = 1; // device pixels per window coordinate
    bool vsync_ = false;
    double frameSeconds_ = 1.0 / 60.0;
    std::uint64_t lastPresent_ = 0;
    bool minimised_ = false, background_ = false;
    bool focused_ = false;
    std::unique_ptr<Gamepads> gamepads_;
};

/// Tells the user in a box of the desktop that the game could not start; also without a window.
void showErrorBox(const std::string& message);

} // namespace vigil
