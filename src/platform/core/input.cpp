#include "platform/core/input.hpp"

#include <array>
#include <string>

namespace vigil {

namespace {
constexpr std::array<std::string_view, static_cast<int>(Key::Count)> kNames = {
    "escape", "space", "z", "r", "enter", "up", "down", "left", "right",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q", "s", "t",
    "u", "v", "w", "x", "y",
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
} // namespace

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
    focusLost_ = pendingFocusLost_;
    pendingFocusLost_ = false;
    taps_.swap(pendingTaps_);
    pendingTaps_.clear();
}

} // namespace vigil
