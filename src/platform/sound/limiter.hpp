#pragma once

#include <cstddef>

namespace vigil {

/// Keeps the mixed output under a ceiling: a fixed headroom on everything, then a peak limiter
/// that takes the gain down at once when a peak would pass the ceiling and lets it back up over
/// about a tenth of a second. Channels are linked, so a loud left side does not pull the picture
/// to the right. Works on float samples, which the mixer sums without clipping.
class Limiter {
public:
    /// -1.5 dBFS: under the -1 dBFS a player's or a store's loudness check allows.
    static constexpr float kCeiling = 0.8414f;
    /// -3 dB on the whole mix, so music and a few effects at once rarely reach the limiter.
    static constexpr float kHeadroom = 0.7079f;

    Limiter(int rate, int channels);

    /// Limits `frames` interleaved frames in place.
    void process(float* samples, std::size_t frames);

    /// The gain applied last, 1 when nothing is being held down.
    float gain() const { return gain_; }

private:
    int channels_;
    float release_; // share of the way back to full gain, each frame
    float gain_ = 1;
};

} // namespace vigil
