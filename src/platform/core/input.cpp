/*
 * Looks keys up by name, label or controller button, and makes queued input the current frame's.
 * The lookups walk fixed tables in two of which a key's number is its place. Events gather in
 * pending lists until `beginFrame` swaps them in, so one queued after that call waits for the next
 * frame. It must run before the frame's input is read.
 */
#include "platform/core/input.hpp"

#include <array>
#include <cctype>
#include <string>

namespace vigil {

namespace {
// In the order of `Key`, whose values index this table and `kLabels`: a key added to the enum
// needs its entry at the same place in both.
constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kNames = {
    "escape", "space", "z", "r", "enter", "up", "down", "left", "right", "a", "b", "c", "d", "e", "f",
    "g",      "h",     "i", "j", "k",     "l",  "m",    "n",    "o",     "p", "q", "s", "t", "u", "v",
    "w",      "x",     "y", "1", "2",     "3",  "4",    "5",    "6",     "7", "8", "9", "0"};
} // namespace

// Other spellings are turned into the table's own before the search: "Esc" becomes "esc", then
// "escape", found at 0. An unknown or empty name gives none.
std::optional<Key> keyFromName(std::string_view name) {
    std::string lower(name);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "back" || lower == "esc") lower = "escape";
    if (lower == "return") lower = "enter";
    for (int i = 0; i < static_cast<int>(Key::Count); ++i)
        if (kNames[i] == lower) return static_cast<Key>(i);
    return std::nullopt;
}

std::string_view keyName(Key key) {
    const int i = static_cast<int>(key);
    return i >= 0 && i < static_cast<int>(Key::Count) ? kNames[static_cast<std::size_t>(i)] : std::string_view{};
}

std::string_view keyLabel(Key key) {
    static constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kLabels = {
        "ESC", "SPACE", "Z", "R", "ENTER", "UP", "DOWN", "LEFT", "RIGHT", "A", "B", "C", "D", "E", "F",
        "G",   "H",     "I", "J", "K",     "L",  "M",    "N",    "O",     "P", "Q", "S", "T", "U", "V",
        "W",   "X",     "Y", "1", "2",     "3",  "4",    "5",    "6",     "7", "8", "9", "0"};
    const int i = static_cast<int>(key);
    return i >= 0 && i < static_cast<int>(Key::Count) ? kLabels[static_cast<std::size_t>(i)] : std::string_view{};
}

namespace {
// Names are in upper case, since `keyOfPadButton` raises only the letters it is given.
struct PadButton {
    std::string_view name;
    Key key;
};
// The buttons as the window's gamepad turns them into keys (platform/sdl/gamepad.cpp).
constexpr PadButton kPadButtons[] = {
    {"A", Key::Space},   {"B", Key::Escape},  {"X", Key::Num1},      {"Y", Key::Num2},  {"LB", Key::Num3},
    {"RB", Key::Num4},   {"BACK", Key::U},    {"LT", Key::F},        {"START", Key::P}, {"UP", Key::Up},
    {"DOWN", Key::Down}, {"LEFT", Key::Left}, {"RIGHT", Key::Right},
};
} // namespace

std::string_view padButtonName(Key key) {
    for (const PadButton& b : kPadButtons)
        if (b.key == key) return b.name;
    return {};
}

// "lb" matches "LB" and gives `Num3`. "back" is the button here and gives `U`, while `keyFromName`
// reads it as escape.
std::optional<Key> keyOfPadButton(std::string_view name) {
    for (const PadButton& b : kPadButtons) {
        if (b.name.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(name[i])) == b.name[i];
        if (same) return b.key;
    }
    return std::nullopt;
}

// Looks at the flags, not just the list: `take` clears a flag but leaves the key in `keys_`.
bool Input::anyKeyDown() const {
    if (keys_.empty()) return false; // none went down this frame: nothing to look through
    for (bool d : down_)
        if (d) return true;
    return false;
}

void Input::beginFrame() {
    for (auto& d : down_) d = false;
    for (Key k : pendingKeys_) down_[static_cast<int>(k)] = true;
    keys_.swap(pendingKeys_);
    pendingKeys_.clear();
    fromPad_.swap(pendingFromPad_);
    pendingFromPad_.clear();
    // Keeps one mark for each key, so `fromPad_.back()` below speaks of the last key.
    fromPad_.resize(keys_.size(), false);
    // The last of this frame's events decides; taps are queued apart from keys, so a frame with
    // both (rare: a script) counts the keys.
    if (!pendingTaps_.empty()) lastUsed_ = InputKind::Tap;
    if (!keys_.empty()) lastUsed_ = fromPad_.back() ? InputKind::Pad : InputKind::Keys;
    focusLost_ = pendingFocusLost_;
    pendingFocusLost_ = false;
    taps_.swap(pendingTaps_);
    pendingTaps_.clear();
}

} // namespace vigil
