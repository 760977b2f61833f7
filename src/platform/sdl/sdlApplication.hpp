#pragma once

#include "platform/core/application.hpp"

namespace vigil {

class Window;

/// The program around the game when it runs in a window.
class SdlApplication : public Application {
public:
    /// The window whose height the game reads; none until it is open.
    void attach(const Window* window) { window_ = window; }

    /// Only web addresses, handed to the desktop's opener as one argument, never to a shell.
    void openUrl(std::string_view url) override;
    void keepScreenAwake() override;
    int screenPixelHeight() const override;

private:
    const Window* window_ = nullptr;
};

} // namespace vigil
