/*
 * Drives one film from request to last picture. Preparing picks the bytes in memory or a checked
 * address and asks the engine's back end for a stream; after that, each update polls the stream,
 * moves the film's clock on, hands over the sound once, fetches the picture due and looks for the
 * end. The stream is null until prepared and again after a stop, and most steps do nothing without
 * it. Errors end in one place, which stops playing and keeps the reason.
 */
#include "platform/video/videoPlayer.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/renderer.hpp"

namespace vigil {

void VideoPlayer::describe(ClassBuilder<VideoPlayer>& c) {
    c.field("playOnAwake", &VideoPlayer::playOnAwake).field("clip", &VideoPlayer::clip).field("url", &VideoPlayer::url);
    c.op("prepare", &VideoPlayer::prepare).op("play", &VideoPlayer::play).op("stop", &VideoPlayer::stop);
}

void VideoPlayer::enableAudioTrack(int track, bool on) {
    if (track == 0) audioTrack0_ = on;
}

// Only track 0 exists here; other numbers are ignored. The object is kept rather than the source,
// so the source is looked up again at each use. Set it before preparing, as that is when sound is
// asked for.
void VideoPlayer::setTargetAudioSource(int track, SoundSource* target) {
    if (track == 0) soundObject_ = target ? &target->object() : nullptr;
}

void VideoPlayer::setBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string shown) {
    bytes_ = std::move(bytes);
    shown_ = std::move(shown);
}

void VideoPlayer::showIn(SceneObject& imageObject) {
    imageObject_ = &imageObject;
    if (auto* image = imageObject.get<RawImage>()) image->texture = texture_;
    fitPictures();
}

void VideoPlayer::fitPictures() {
    if (!stream_) return;
    int width = 0, height = 0;
    SceneObject* o = imageObject_.get();
    if (!o || !Renderer::drawnSize(world(), *o, width, height)) width = height = 0;
    // A letterboxed film is drawn at its own shape inside the image: the decoder makes its
    // pictures that size from the first, as it alone knows the film's shape by then.
    const auto* raw = o ? o->get<RawImage>() : nullptr;
    const bool keepShape = raw && raw->letterbox;
    // Runs every frame while playing, so the stream is told only of a change. An image without a
    // drawn size gives 0 x 0, the film's own size.
    if (width == fitWidth_ && height == fitHeight_ && keepShape == fitShape_) return;
    fitWidth_ = width;
    fitHeight_ = height;
    fitShape_ = keepShape;
    stream_->fitPictures(width, height, keepShape);
}

// A failure is lasting: failed_ turns later calls to prepare away. Only the first one is logged,
// though error_ takes the latest reason.
void VideoPlayer::fail(const std::string& why) {
    const bool first = !failed_;
    failed_ = true;
    playing_ = false;
    error_ = why;
    if (first) log().warning("film " + shown_ + ": " + why);
}

void VideoPlayer::prepare() {
    if (stream_ || failed_) return;
    VideoBackend* backend = engine().video.get();
    // All three are needed: output to a source, track 0 on, and a target object. Otherwise the
    // stream is opened without sound.
    const bool withSound = audioOutputMode == AudioOutput::AudioSource && audioTrack0_ && soundObject_;
    if (bytes_) {
        if (!backend) return fail("this program plays no films");
        stream_ = backend->openBytes(bytes_, shown_, withSound);
        fitPictures();
        return;
    }
    const std::string address =
        source == Source::Url ? url : videoUrl("", "/" + clip + ".m4v", world().dataDirectory());
    const VideoAddress checked = checkVideoAddress(address);
    shown_ = checked.shown;
    if (!checked.ok()) return fail(checked.error);
    if (!backend) return fail("this program plays no films");
    stream_ = backend->open(checked, withSound);
    fitPictures();
}

bool VideoPlayer::isPrepared() {
    if (!stream_ || failed_) return false;
    switch (stream_->state()) {
    case VideoStream::State::Opening:
        return false;
    case VideoStream::State::Ready:
        opened_ = true;
        return true;
    case VideoStream::State::Failed:
        fail(stream_->error());
        return false;
    }
    return false;
}

void VideoPlayer::play() {
    prepare();
    if (failed_) return;
    playing_ = true;
    finished_ = false;
    started_ = false;
    time_ = 0;
    // A film still opening plays once it is open; one that fails stops then.
    if (isPrepared()) {
        showPicture();
        routeSound();
    } else if (failed_) {
        playing_ = false;
    }
}

void VideoPlayer::stop() {
    playing_ = false;
    time_ = 0;
    if (SoundSource* s = soundObject_ ? soundObject_->get<SoundSource>() : nullptr) {
        s->stop();
        s->feed.reset();
    }
    stream_.reset();
    // Back to what a new stream starts from, so the next one is told its size again even if the
    // image has not changed.
    fitWidth_ = fitHeight_ = 0;
    fitShape_ = false;
    opened_ = false;
}

void VideoPlayer::start() {
    if (playOnAwake) play();
}

void VideoPlayer::routeSound() {
    if (started_ || !stream_) return;
    // Set even when there is no sound to route, because update also reads it as the sign that the
    // clock may run.
    started_ = true;
    SoundSource* s = soundObject_ ? soundObject_->get<SoundSource>() : nullptr;
    if (!s || audioOutputMode != AudioOutput::AudioSource || !audioTrack0_) return;
    if (auto feed = stream_->audio()) {
        s->feed = std::move(feed);
        s->play();
    }
}

void VideoPlayer::showPicture() {
    if (stream_) stream_->pictureAt(time_, *texture_);
}

void VideoPlayer::update() {
    if (!playing_ || !stream_) return;
    if (!isPrepared()) return; // still opening, or failed just now
    // The first frame after the film opened shows its first picture; time runs from there.
    if (started_) time_ += clock().realDelta();
    routeSound();
    fitPictures();
    showPicture();
    // Asked after the picture is fetched, so the last one is shown before playing stops. The end
    // may also be a decoding error, hence the second look at the state.
    if (stream_->endedAt(time_)) {
        playing_ = false;
        if (stream_->state() == VideoStream::State::Failed)
            fail(stream_->error());
        else
            finished_ = true;
    }
}

} // namespace vigil
