#include "story/StreamVideo.hpp"

#include "platform/core/application.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/settings/settings.hpp"
#include "platform/video/videoPlayer.hpp"

#include <cmath>
#include <string>

namespace vigil {

void StreamVideo::describe(ClassBuilder<StreamVideo>& c) {
    c.field("image", &StreamVideo::image).field("videoToPlay", &StreamVideo::videoToPlay);
}

void StreamVideo::start() {
    // A phone would stop the game with the app in the background; the film should play on.
    app().setRunInBackground(true);
    startSequence(playVideo());
}

void StreamVideo::update() {
    // Any key, taken by someone or not (escape goes to the pause, which ignores it here), and
    // any tap or click. A press during the preparation is kept until the film would start.
    if (!input().keysThisFrame().empty() || !input().taps().empty()) skipped_ = true;
    elapsed_ += clock().realDelta();
}

bool StreamVideo::overTime() {
    // The length is asked until it is known, then kept: a recorded session keeps every answer.
    if (length_ <= 0 && videoPlayer) length_ = videoPlayer->length();
    const double limit = length_ > 0 ? length_ + kGrace : kUnknownLengthLimit;
    if (elapsed_ < limit) return false;
    if (!warnedLate_) {
        warnedLate_ = true;
        log().warning("the intro film is still not done after " +
                      std::to_string(static_cast<long long>(std::lround(elapsed_))) + " s: the title comes without it");
    }
    return true;
}

Task StreamVideo::playVideo() {
    videoPlayer = &world().add<VideoPlayer>(object(), "VideoPlayer");
    audioSource = &world().add<SoundSource>(object(), "SoundSource");
    videoPlayer->playOnAwake = false;
    audioSource->playOnAwake = false;
    audioSource->pause();

    videoPlayer->source = VideoPlayer::Source::Url;
    videoPlayer->url = videoUrl(settings().videoHost, kIntroPath, world().dataDirectory());
    videoPlayer->audioOutputMode = VideoPlayer::AudioOutput::AudioSource;
    videoPlayer->enableAudioTrack(0, true);
    videoPlayer->setTargetAudioSource(0, audioSource);
    videoPlayer->clip = videoToPlay;

    // The image is named before the film opens, so its pictures are decoded at the image's size.
    if (image) videoPlayer->showIn(*image);
    videoPlayer->prepare();
    if (!videoPlayer->isPrepared()) {
        log().info("Preparing Video");
        co_await wait(1.0);
    }
    log().info("Done Preparing Video");
    videoPlayer->play();
    audioSource->play();
    log().info("Playing Video");

    // A skip or the deadline ends the film as its end would: the same line, the same title.
    while (videoPlayer->isPlaying() && !skipped_ && !overTime()) {
        log().warning("Video Time: " + std::to_string(static_cast<long long>(std::floor(videoPlayer->time()))));
        co_await nextFrame();
    }
    videoPlayer->stop();
    log().info("Done Playing Video");
    app().setRunInBackground(false);
    loadScene("scene_enter");
}

} // namespace vigil
