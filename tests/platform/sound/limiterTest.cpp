/*
 * Feeds sine waves and broken samples through Limiter and checks the output level and the gain.
 * Sound is interleaved stereo, so a buffer of n floats holds n / 2 frames, the count process
 * takes. A limiter carries its gain from one call to the next, which the recovery test relies on.
 */
#include "platform/sound/limiter.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace vigil::test {

namespace {

constexpr int kRate = 44100;

// Stereo frames of a sine at `level` (1 is full scale), `seconds` long.
std::vector<float> sine(float level, double seconds, double hz = 440) {
    std::vector<float> out;
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(level * std::sin(2 * M_PI * hz * static_cast<double>(i) / kRate));
        out.push_back(v);
        out.push_back(v);
    }
    return out;
}

// `from` counts samples, not frames.
float peak(const std::vector<float>& s, std::size_t from = 0) {
    float p = 0;
    for (std::size_t i = from; i < s.size(); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

} // namespace

TEST(Limiter, QuietSoundOnlyLosesTheHeadroomAndLoudSoundStaysUnderTheCeiling) {
    Limiter quiet(kRate, 2);
    auto s = sine(0.5f, 0.5);
    const auto before = s;
    quiet.process(s.data(), s.size() / 2);
    // At this level the gain stays at 1, so the fixed headroom factor is the whole change.
    for (std::size_t i = 0; i < s.size(); ++i) ASSERT_FLOAT_EQ(s[i], before[i] * Limiter::kHeadroom) << i;

    // Four sources at full scale summed by the mixer: far over, yet never past the ceiling.
    for (float level : {2.0f, 4.0f, 1000.0f}) {
        Limiter loud(kRate, 2);
        auto l = sine(level, 1.0);
        loud.process(l.data(), l.size() / 2);
        EXPECT_LE(peak(l), Limiter::kCeiling * 1.0001f) << level;
        EXPECT_GT(peak(l), Limiter::kCeiling * 0.95f) << "held down no more than needed: " << level;
    }
}

TEST(Limiter, GainComesBackAfterALoudBurstAndBadSamplesAreSilence) {
    Limiter l(kRate, 2);
    auto burst = sine(3.0f, 0.2);
    l.process(burst.data(), burst.size() / 2);
    EXPECT_LT(l.gain(), 0.5f);
    auto after = sine(0.5f, 1.0);
    l.process(after.data(), after.size() / 2);
    EXPECT_GT(l.gain(), 0.99f) << "back to full within a second";
    // Skips the first half second, while the gain may still be rising.
    EXPECT_NEAR(peak(after, after.size() / 2), 0.5f * Limiter::kHeadroom, 0.01f);

    std::vector<float> bad{NAN, INFINITY, -INFINITY, 0.25f};
    l.process(bad.data(), 2);
    EXPECT_EQ(bad[0], 0.0f);
    EXPECT_EQ(bad[1], 0.0f);
    EXPECT_EQ(bad[2], 0.0f);
    // A NaN that got into the gain would spoil the sound that follows, not just its own sample.
    EXPECT_TRUE(std::isfinite(l.gain()));
}

} // namespace vigil::test
