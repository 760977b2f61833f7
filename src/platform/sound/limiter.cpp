#include "platform/sound/limiter.hpp"

#include <algorithm>
#include <cmath>

namespace vigil {

namespace {

constexpr double kReleaseSeconds = 0.1;

} // namespace

Limiter::Limiter(int rate, int channels)
    : channels_(std::max(1, channels)),
      release_(static_cast<float>(1.0 - std::exp(-1.0 / (kReleaseSeconds * std::max(1, rate))))) {}

void Limiter::process(float* samples, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * static_cast<std::size_t>(channels_);
        float peak = 0;
        for (int c = 0; c < channels_; ++c) {
            // A sample that is not a number would poison the gain for good; it is silence here.
            if (!std::isfinite(frame[c])) frame[c] = 0;
            frame[c] *= kHeadroom;
            peak = std::max(peak, std::fabs(frame[c]));
        }
        const float allowed = peak > kCeiling ? kCeiling / peak : 1.0f;
        gain_ += (1.0f - gain_) * release_;
        gain_ = std::min(gain_, allowed);
        for (int c = 0; c < channels_; ++c) frame[c] *= gain_;
    }
}

} // namespace vigil
