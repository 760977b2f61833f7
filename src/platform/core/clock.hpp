#pragma once

#include <cstdint>

namespace vigil {

/// Scaled game time. The frame delta is the real frame time times the time scale; the game
/// clock is the sum of scaled deltas. A time scale of 0 pauses deltas, fixed steps and waits.
class Clock {
public:
    static constexpr double kFixedStep = 0.02;
    static constexpr double kMaxFrame = 1.0 / 3.0;

    float delta() const { return static_cast<float>(delta_); }
    /// The scaled frame time at full precision, for sums over many frames.
    double exactDelta() const { return delta_; }
    double time() const { return time_; }
    /// The frame's real time, capped as the delta is but not scaled: what a film plays by,
    /// since it plays on while the game is paused.
    double realDelta() const { return realDelta_; }
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    std::uint64_t frame() const { return frame_; }

    /// Starts a frame of `realSeconds`, capped so a stall cannot jump the game.
    void beginFrame(double realSeconds) {
        if (realSeconds > kMaxFrame) realSeconds = kMaxFrame;
        if (realSeconds < 0) realSeconds = 0;
        realDelta_ = realSeconds;
        delta_ = realSeconds * timeScale_;
        time_ += delta_;
        ++frame_;
    }

private:
    double delta_ = 0;
    double realDelta_ = 0;
    double time_ = 0;
    float timeScale_ = 1;
    std::uint64_t frame_ = 0;
};

} // namespace vigil
