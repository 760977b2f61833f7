/*
 * Passes stereo frames from one writing thread to one reading thread through a ring, without a
 * lock. Each side advances its own counter and only looks at the other's. The counters never wrap
 * to the ring's size: their difference is the fill level, their remainder the slot.
 */
#include "platform/video/video.hpp"

#include <algorithm>

// The film's sound. Also built into the film decoder's module, which fills the feed that the
// mixer drains.

namespace vigil {

AudioFeed::AudioFeed(std::size_t capacityFrames)
    : ring_(std::max<std::size_t>(capacityFrames, 1) * kChannels), capacity_(std::max<std::size_t>(capacityFrames, 1)) {
}

std::size_t AudioFeed::write(const std::int16_t* samples, std::size_t frames) {
    const std::uint64_t w = written_.load(std::memory_order_relaxed);
    const std::uint64_t r = read_.load(std::memory_order_acquire);
    // With capacity 4, `w` 6 and `r` 3, three frames wait and one fits, at slot 2. Frames beyond
    // the room are not taken; the count returned tells the caller.
    const std::size_t room = capacity_ - static_cast<std::size_t>(w - r);
    const std::size_t n = std::min(frames, room);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>((w + i) % capacity_) * kChannels;
        ring_[at] = samples[i * kChannels];
        ring_[at + 1] = samples[i * kChannels + 1];
    }
    // Released after the samples are in place, so a reader that sees the new count sees them too.
    written_.store(w + n, std::memory_order_release);
    return n;
}

std::size_t AudioFeed::read(std::int16_t* out, std::size_t frames) {
    const std::uint64_t r = read_.load(std::memory_order_relaxed);
    const std::uint64_t w = written_.load(std::memory_order_acquire);
    const std::size_t n = std::min(frames, static_cast<std::size_t>(w - r));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = static_cast<std::size_t>((r + i) % capacity_) * kChannels;
        out[i * kChannels] = ring_[at];
        out[i * kChannels + 1] = ring_[at + 1];
    }
    // A short feed is filled up with silence, which `read_` leaves uncounted.
    std::fill(out + n * kChannels, out + frames * kChannels, std::int16_t{0});
    read_.store(r + n, std::memory_order_release);
    return n;
}

std::size_t AudioFeed::buffered() const {
    return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire));
}

std::uint64_t AudioFeed::framesRead() const { return read_.load(std::memory_order_acquire); }

} // namespace vigil
