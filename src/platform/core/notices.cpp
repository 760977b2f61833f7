/*
 * Keeps one short list, held notices before passing ones, and a flag saying that what is drawn has
 * changed. `post` and `hold` add or renew entries and trim the list, while `advance` counts their
 * time down. `takeChanged` clears the flag as it reads it, so it serves a single reader.
 */
#include "platform/core/notices.hpp"

#include <algorithm>

namespace vigil {

void Notices::post(std::string text, double seconds) {
    changed_ = true;
    for (Notice& n : shown_)
        if (!n.held && n.text == text) {
            n.left = seconds;
            return;
        }
    shown_.push_back(Notice{{}, std::move(text), seconds, false, 0});
    makeRoom();
}

void Notices::hold(std::string key, std::string text) {
    for (Notice& n : shown_)
        if (n.held && n.key == key) {
            if (n.text == text) return; // held again as it is: nothing new to read
            changed_ = true;
            n.text = std::move(text);
            n.wordsLeft = kHeldWords;
            return;
        }
    changed_ = true;
    // Held notices stand before the passing ones.
    const auto firstPassing = std::find_if(shown_.begin(), shown_.end(), [](const Notice& n) { return !n.held; });
    shown_.insert(firstPassing, Notice{std::move(key), std::move(text), 0, true, kHeldWords});
    makeRoom();
}

void Notices::release(std::string_view key) {
    const auto before = shown_.size();
    std::erase_if(shown_, [&](const Notice& n) { return n.held && n.key == key; });
    if (shown_.size() != before) changed_ = true;
}

bool Notices::holds(std::string_view key) const {
    return std::any_of(shown_.begin(), shown_.end(), [&](const Notice& n) { return n.held && n.key == key; });
}

void Notices::remind() {
    // Only lengthens: words with 4.2 seconds left keep them, folded ones get 3.
    for (Notice& n : shown_)
        if (n.held && n.wordsLeft < kReminder) {
            n.wordsLeft = kReminder;
            changed_ = true;
        }
}

void Notices::advance(double realSeconds) {
    if (shown_.empty()) return;
    const auto before = shown_.size();
    for (Notice& n : shown_) {
        if (!n.held) {
            n.left -= realSeconds;
        } else if (n.wordsLeft > 0) {
            // Stops once at or below zero, so folding sets the flag a single time.
            n.wordsLeft -= realSeconds;
            if (n.wordsLeft <= 0) changed_ = true; // folded to its mark
        }
    }
    std::erase_if(shown_, [](const Notice& n) { return !n.held && n.left <= 0; });
    if (shown_.size() != before) changed_ = true;
}

bool Notices::takeChanged() {
    const bool was = changed_;
    changed_ = false;
    return was;
}

void Notices::makeRoom() {
    while (shown_.size() > kMostShown) {
        // With three held, a newly posted notice is itself the oldest passing one and goes at
        // once. With four held, the first in the list goes, and `holds` turns false for its key.
        const auto oldestPassing = std::find_if(shown_.begin(), shown_.end(), [](const Notice& n) { return !n.held; });
        shown_.erase(oldestPassing != shown_.end() ? oldestPassing : shown_.begin());
    }
}

} // namespace vigil
