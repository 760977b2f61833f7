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
    /// Height of the drawing area in device pixels; without a screen, the virtual height.
    virtual int screenPixelHeight() const { return 144; }

private:
    bool quitRequested_ = false;
    std::string lastUrl_;
};

} // namespace vigil
