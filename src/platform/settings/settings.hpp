#pragma once

#include <optional>
#include <string>

namespace vigil {

/// The player's own choices about the program, kept apart from progress: they live in the
/// settings file (not the progress store), the command line overrides them for one run, and
/// behaviours read them through the engine. Whoever changes a setting calls `touch()`, and the
/// program writes the file when it sees `takeChanged()` (platform/settings/settingsFile.hpp).
struct Settings {
    // Sound, 0 to 100; the music and effects switches of the options start as these say.
    int musicVolume = 100;
    int effectsVolume = 100;
    bool musicOn = true;
    bool effectsOn = true;

    // The window: a size of 0 lets the program choose one that fits the screen; no position lets
    // the desktop place it (a position may be negative on a screen left of or above the first).
    int windowWidth = 0;
    int windowHeight = 0;
    std::optional<int> windowX;
    std::optional<int> windowY;
    bool fullscreen = false;

    // Accessibility: no camera shake; the skill shade and hit flashes dimmed.
    bool reducedShake = false;
    bool reducedFlashes = false;

    // Pause the game when the window loses the focus (off: it runs on unfocused).
    bool pauseOnFocusLoss = true;

    // Films: where the intro is fetched from (empty: the game's own video folder) and whether
    // rewarded videos are offered.
    std::string videoHost;
    bool ads = true;

    void touch() { changed_ = true; }
    /// Whether a setting was changed since the last call.
    bool takeChanged() {
        const bool was = changed_;
        changed_ = false;
        return was;
    }

private:
    bool changed_ = false;
};

} // namespace vigil
