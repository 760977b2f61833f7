#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// Short lines the platform shows the player over everything else: "SAVED SCREENSHOT", "PROGRESS
/// IS NOT BEING SAVED", "NO SOUND DEVICE". Not part of any scene: they outlive loads and count
/// real time, so a notice posted while the game is paused still goes away.
class Notices {
public:
    struct Notice {
        std::string key;  // empty for a passing notice
        std::string text; // upper case, short: it is drawn in the pixel font on one or two lines
        double left = 0;  // real seconds until it goes; a held notice stays until released
        bool held = false;
    };

    /// Shows `text` for `seconds` of real time. The same text again renews it instead of stacking.
    void post(std::string text, double seconds = 3.0);
    /// Shows `text` until `release(key)`; holding a key again replaces its text.
    void hold(std::string key, std::string text);
    void release(std::string_view key);
    bool holds(std::string_view key) const;

    /// Counts the frame's real time off the passing notices. Called by the frame loop.
    void advance(double realSeconds);
    /// What is on screen now, oldest first; held notices before passing ones.
    const std::vector<Notice>& shown() const { return shown_; }
    /// Whether anything has been posted, held or released since the last call: the picture changed.
    bool takeChanged();

    /// At most this many lines are on screen; the oldest passing notice makes room.
    static constexpr std::size_t kMostShown = 3;

private:
    void makeRoom();

    std::vector<Notice> shown_;
    bool changed_ = false;
};

} // namespace vigil
