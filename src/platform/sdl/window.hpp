#pragma once

#include "platform/render/canvas.hpp"
#include "platform/render/screenLayout.hpp"
#include "platform/sdl/gamepad.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace vigil {

class Input;

struct WindowOptions {
    // 0: the largest whole scale of the virtual screen that fits the desktop's free area.
    int width = 0, height = 0;
    // None, or a place no screen shows any more: the desktop places the window.
    std::optional<int> x, y;
    bool fullscreen = false;
};

/// Where the window is and how large when it is not full screen, and whether it is: what the
/// settings keep for the next start.
struct WindowPlace {
    int width = 0, height = 0;
    std::optional<int> x, y; // unknown for a window that has only been full screen
    bool fullscreen = false;
    bool operator==(const WindowPlace&) const = default;
};

/// A part of the desktop in screen pixels: a display's usable area, or a window's frame.
struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};

/// How far the desktop's frame reaches around a window's inside (the title bar at the top).
struct FrameBorders {
    int top = 0, left = 0, bottom = 0, right = 0;
};

/// The place and size that put a window (its frame included) wholly inside `area`: a size too
/// large for it is brought down to what fits (never under the least size), and a place that
/// would leave part of it outside is moved in; no place given stays none. The place is the
/// frame's top left corner, as `WindowPlace` keeps it.
WindowPlace fitInto(const WindowPlace& wanted, const ScreenArea& area, const FrameBorders& borders);

/// What the window's events asked for since the last poll, beyond the input they queued.
struct WindowEvents {
    bool quit = false;
    bool screenshot = false; // F12
    bool record = false;     // F9: start or stop recording the session
    bool overlay = false;    // F3: the designer's overlay on or off
    bool reload = false;     // F5: the data folder read again, the scene restarted
    bool resumed = false;    // back from the background: the time in between must not count
    bool moved = false;      // moved, resized or switched to or from full screen: see `place()`
};

/// The game's window on SDL2: shows frames of the virtual screen scaled crisp and letterboxed,
/// and turns mouse clicks, touches and keys into the game's taps and keys. Nothing of SDL leaks
/// out of it.
class Window {
public:
    /// Null, with the reason in `error`, when no window can be opened. Without a display (and no
    /// SDL_VIDEODRIVER asking for SDL's offscreen or dummy one) the reason is `kNoDisplay`.
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error);
    static constexpr const char* kNoDisplay = "no display: set DISPLAY or run with --headless";
    /// The window's class on X11 (both strings of WM_CLASS), which the desktop entry's
    /// StartupWMClass names, and the app id on Wayland, the desktop entry's own name.
    static constexpr const char* kWindowClass = "Vigil";
    static constexpr const char* kDesktopId = "org.example.vigil_game.Vigil";

    /// The size of a new window: the largest whole multiple of the virtual screen that fits a
    /// desktop area of this many pixels, leaving room for the window's frame.
    static std::pair<int, int> fittingSize(int areaWidth, int areaHeight);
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

    /// Shows a frame of the virtual screen; one the same as the frame shown last is skipped,
    /// unless the window has to be drawn again (shown, exposed, resized).
    void present(const Frame& frame);
    /// How many frames went to the screen: what tests and diagnostics read.
    std::uint64_t presents() const { return presents_; }
    /// Sleeps what is left of the frame when the display does not pace presents by itself.
    void pace();

    void toggleFullscreen();
    bool fullscreen() const;
    /// The windowed size and position, kept while full screen, and whether it is full screen now.
    WindowPlace place() const;

    /// The picture in the title bar and the task switcher: 0xRRGGBBAA pixels, top row first.
    void setIcon(int width, int height, const std::uint32_t* rgba);

private:
    Window() = default;
    void relayout();
    void notePlace();
    /// Brings the window, frame and all, inside the usable area of the display it is on: at the
    /// start (a place remembered from another screen) and whenever the displays change.
    void fitOnDisplay();
    void tapAt(float windowX, float windowY, Input& input) const;
    /// The mouse pointer at a point of the window, its button held or not: hover and press looks.
    void pointAt(int windowX, int windowY, bool held, Input& input) const;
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
    std::vector<Rgba> shown_; // the frame on the screen
    int shownWidth_ = 0;
    bool stale_ = true; // the window needs its picture again
    std::uint64_t presents_ = 0;
    bool minimised_ = false, background_ = false;
    bool focused_ = false;
    std::unique_ptr<Gamepads> gamepads_;
    int deviceWidth_ = 0, deviceHeight_ = 0; // the drawing area the layout was made for
    WindowPlace placed_;
    bool coverage_ = false; // full screen by covering the screen, with no window manager to ask
};

/// Tells the user in a box of the desktop that the game could not start; also without a window.
void showErrorBox(const std::string& message);

} // namespace vigil
