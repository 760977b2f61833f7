#pragma once

#include <string>
#include <string_view>

namespace vigil {

/// What the game asks of the program around it.
class Application {
public:
    virtual ~Application() = default;
    /// Ends the program after the current frame.
    virtual void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    /// Opens a web address in the user's browser; never through a shell.
    virtual void openUrl(std::string_view url) { lastUrl_ = std::string(url); }
    const std::string& lastUrl() const { return lastUrl_; }
    /// Keeps the display from dimming while the game runs.
    virtual void keepScreenAwake() {}
    /// Keeps the game running while its window is in the background or unfocused (the intro film
    /// asks for this); off, the program may pause the game there as desktop players expect.
    virtual void setRunInBackground(bool on) { runInBackground_ = on; }
    bool runInBackground() const { return runInBackground_; }
    /// Height of the drawing area in device pixels; without a screen, the virtual height.
    virtual int screenPixelHeight() const { return 144; }

private:
    bool quitRequested_ = false;
    bool runInBackground_ = false;
    std::string lastUrl_;
};

} // namespace vigil
