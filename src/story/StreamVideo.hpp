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
class StreamVideo : public Behavior {
public:
    static void describe(ClassBuilder<StreamVideo>& c);

    /// Where the intro lives under the video host.
    static constexpr const char* kIntroPath = "/intro/648x432_v1.m4v";

    Ref image;               // carries the RawImage the film is drawn on
    std::string videoToPlay; // the film of the game's video/ folder, given to the player as its clip

    void start() override;

private:
    Task playVideo();

    VideoPlayer* videoPlayer = nullptr; // made on this object by playVideo
    SoundSource* audioSource = nullptr;
};

} // namespace vigil
