#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vigil {

enum class Key {
    Escape,
    Space,
    Z,
    R,
    Enter,
    Up,
    Down,
    Left,
    Right,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    Num0,
    Count
};

/// The key that scripts and scene data name so ("space", "z", "escape", "1"; "back" and "esc"
/// are escape, "return" is enter), in any case.
std::optional<Key> keyFromName(std::string_view name);

/// A tap on the virtual screen: x to the right, y downwards, in virtual pixels.
struct Tap {
    float x = 0, y = 0;
};

/// What the player used last, which the hints on the screen follow: a tap or click, a key of
/// the keyboard, or a button of a game controller.
enum class InputKind { Tap, Keys, Pad };

/// This frame's input: which keys went down, where the screen was tapped, and whether the window
/// lost the player's attention. Every source comes through here: the window turns keys and
/// gamepad buttons into keys and clicks and touches into taps, a script queues the same, so a
/// recording of this is a recording of everything. The frame loop makes the queued events this
/// frame's and clears them after.
class Input {
public:
    bool keyDown(Key key) const { return down_[static_cast<int>(key)]; }
    /// Whether the key went down this frame, and uses it up: whoever reads it later in the frame
    /// sees it as not pressed. The engine takes the keys that press a control, so a behaviour
    /// reading the same key does not act on it a second time.
    bool take(Key key) {
        const bool was = keyDown(key);
        down_[static_cast<int>(key)] = false;
        return was;
    }
    /// Whether any key went down this frame (and is not yet taken).
    bool anyKeyDown() const;

    /// A key went down; `fromPad` when a controller's button stands for it.
    void queueKey(Key key, bool fromPad = false) {
        pendingKeys_.push_back(key);
        pendingFromPad_.push_back(fromPad);
    }
    void queueTap(Tap tap) { pendingTaps_.push_back(tap); }
    /// Where the mouse pointer is over the virtual screen (none: off it, or no mouse), and
    /// whether its button is held: what shows a control hovered or pressed. Drawing only.
    void setPointer(std::optional<Tap> at, bool held) {
        pointer_ = at;
        pointerHeld_ = held && at.has_value();
    }
    const std::optional<Tap>& pointer() const { return pointer_; }
    bool pointerHeld() const { return pointerHeld_; }
    /// The window lost the focus, was minimised or went to the background.
    void queueFocusLost() { pendingFocusLost_ = true; }

    /// Moves the queued events into this frame.
    void beginFrame();
    const std::vector<Tap>& taps() const { return taps_; }
    /// Every key that went down this frame, in order, taken or not: what a recording keeps.
    const std::vector<Key>& keysThisFrame() const { return keys_; }
    /// For each of `keysThisFrame`, whether a controller's button stood for it.
    const std::vector<bool>& keysFromPad() const { return fromPad_; }
    /// What the player used last, up to this frame (a tap before anything else).
    InputKind lastUsed() const { return lastUsed_; }
    bool focusLost() const { return focusLost_; }

private:
    bool down_[static_cast<int>(Key::Count)]{};
    std::vector<Key> pendingKeys_;
    std::vector<Key> keys_;
    std::vector<bool> pendingFromPad_;
    std::vector<bool> fromPad_;
    InputKind lastUsed_ = InputKind::Tap;
    std::optional<Tap> pointer_;
    bool pointerHeld_ = false;
    std::vector<Tap> pendingTaps_;
    std::vector<Tap> taps_;
    bool pendingFocusLost_ = false;
    bool focusLost_ = false;
};

/// The name scripts use for a key ("space", "1"), the first one `keyFromName` takes for it.
std::string_view keyName(Key key);

/// What a hint shows for a key of the keyboard: "1", "U", "SPACE", "ENTER", "ESC".
std::string_view keyLabel(Key key);
/// The controller's button that stands for a key, by the name printed on it ("A" for space, "X"
/// and "Y" for the skills, "LB", "RB", "BACK", "LT", "START", "B" for escape); empty when none does.
std::string_view padButtonName(Key key);
/// The key a controller's button stands for, by that name in any case ("a", "lb", "back"; the
/// d-pad's "up", "down", "left", "right"): what scripts press as a pad would.
std::optional<Key> keyOfPadButton(std::string_view name);

} // namespace vigil
