#pragma once

#include "app/game.hpp"
#include "app/script.hpp"
#include "platform/sdl/window.hpp"

#include <iosfwd>
#include <optional>

namespace vigil {

struct WindowRunOptions {
    WindowOptions window;
    /// The same actions as a headless run, timed on the window's clock.
    std::optional<Script> script;
    /// Record the session to this file from its first frame (F9 stops and starts it too).
    std::optional<std::filesystem::path> record;
    /// No sound at all for this run: the audio device is not even opened.
    bool mute = false;
    /// The debug overlay (F3) shown from the first frame.
    bool overlay = false;
};

/// Runs the game in a window, with sound, until the player, the game or the script quits. The
/// window opens as the settings say (size, place, full screen) and they follow it; the log also
/// goes to a file of this run in the user's data folder; a start that fails says why in a message
/// box naming that file (and on stderr, which is all there is without a display). Returns 0 when
/// done, 1 when an expectation of the script failed, 2 when the game could not start.
int runWindowed(const GameOptions& game, const WindowRunOptions& options, std::ostream& err);

} // namespace vigil
