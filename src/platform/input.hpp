#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vigil {

enum class Key {
    Escape, Space, Z, R, Enter, Up, Down, Left, Right,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, S, T, U, V, W, X, Y,
    Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Num0,
    Count
};

/// The key that scripts and scene data name so ("space", "z", "escape", "1"; "back" and "esc"
/// are escape, "return" is enter), in any case.
std::optional<Key> keyFromName(std::string_view name);

/// A tap on the virtual screen: x to the right, y downwards, in virtual pixels.
struct Tap {
    float x = 0, y = 0;
};

/// This frame's input: which keys went down and where the screen was tapped. The back end (window
/// or script) queues events; the frame loop makes them this frame's and clears them after.
class Input {
public:
    bool keyDown(Key key) const { return down_[static_cast<int>(key)]; }

    void queueKey(Key key) { pendingKeys_.push_back(key); }
    void queueTap(Tap tap) { pendingTaps_.push_back(tap); }

    /// Moves the queued events into this frame.
    void beginFrame();
    const std::vector<Tap>& taps() const { return taps_; }

private:
    bool down_[static_cast<int>(Key::Count)]{};
    std::vector<Key> pendingKeys_;
    std::vector<Tap> pendingTaps_;
    std::vector<Tap> taps_;
};

} // namespace vigil
