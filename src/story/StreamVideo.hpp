#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <string>

namespace vigil {

class SoundSource;
class VideoPlayer;

/// The first scene's intro film: fetched from the video host, shown on `image`, and followed
/// by the title as soon as it no longer plays (at its end, or at once when it cannot be had).
/// A tap, a click or any key skips it, and a film that has not ended by its length and a few
/// seconds more (a slow host) gives way to the title with one warning.
class StreamVideo : public Behavior {
public:
    static void describe(ClassBuilder<StreamVideo>& c);

    /// Where the intro lives under the video host.
    static constexpr const char* kIntroPath = "/intro/648x432_v1.m4v";

    Ref image;               // carries the RawImage the film is drawn on
    std::string videoToPlay; // the film of the game's video/ folder, given to the player as its clip

    /// Seconds past the film's length that the intro may take before the title comes anyway.
    static constexpr double kGrace = 4.0;
    /// How long the intro may take while the film's length is not known yet.
    static constexpr double kUnknownLengthLimit = 10.0;

    void start() override;
    /// Every frame: notes a skip and counts the intro's time (real time in the window).
    void update() override;

private:
    Task playVideo();
    /// Whether the intro has taken longer than it may; warns the first time it says so.
    bool overTime();

    bool skipped_ = false;
    bool warnedLate_ = false;
    double elapsed_ = 0;
    double length_ = 0; // the film's, once known

    VideoPlayer* videoPlayer = nullptr; // made on this object by playVideo
    SoundSource* audioSource = nullptr;
};

} // namespace vigil
