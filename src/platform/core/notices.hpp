#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// Short lines the platform shows the player: "SAVED SCREENSHOT", "PROGRESS IS NOT BEING
/// SAVED", "NO SOUND DEVICE". Not part of any scene: they outlive loads and count real time, so a
/// notice posted while the game is paused still goes away. A passing notice shows for its
/// seconds; a held one (a state that lasts) shows its words for a few seconds, again whenever its
/// words change and when the title reminds, and between those only a small mark, until released.
/// The renderer puts them where they cover no control and no text.
class Notices {
public:
    struct Notice {
        std::string key;  // empty for a passing notice
        std::string text; // upper case, short: it is drawn in the pixel font on one or two lines
        double left = 0;  // real seconds until a passing notice goes
        bool held = false;
        double wordsLeft = 0; // real seconds a held notice's words still show

        /// Whether its words are on the screen now (else only its mark).
        bool wordsShown() const { return !held || wordsLeft > 0; }
    };

    /// How long a held notice's words show when it comes, and when its words change.
    static constexpr double kHeldWords = 5.0;
    /// How long they show again when the title reminds of them.
    static constexpr double kReminder = 3.0;

    /// Shows `text` for `seconds` of real time. The same text again renews it instead of stacking.
    void post(std::string text, double seconds = 3.0);
    /// Shows `text` until `release(key)`; holding a key again with other words replaces them and
    /// shows them afresh, with the same words it changes nothing.
    void hold(std::string key, std::string text);
    void release(std::string_view key);
    bool holds(std::string_view key) const;
    /// Shows the words of every held notice again for a while: what the title does.
    void remind();

    /// Counts the frame's real time off the notices. Called by the frame loop.
    void advance(double realSeconds);
    /// What is on screen now, oldest first; held notices before passing ones.
    const std::vector<Notice>& shown() const { return shown_; }
    /// Whether anything has been posted, held, released or folded to its mark since the last
    /// call: the picture changed.
    bool takeChanged();

    /// At most this many lines are on screen; the oldest passing notice makes room.
    static constexpr std::size_t kMostShown = 3;

private:
    void makeRoom();

    std::vector<Notice> shown_;
    bool changed_ = false;
};

} // namespace vigil
