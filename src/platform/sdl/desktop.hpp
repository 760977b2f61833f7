#pragma once

struct SDL_Window;

namespace vigil {

/// Whether the window sits on an X display with no window manager running (a bare Xvfb, a kiosk):
/// then nobody acts on a request for full screen, and the window must cover the screen itself.
/// False on any other video driver.
bool withoutWindowManager(SDL_Window* window);

} // namespace vigil
