#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "platform/video/video.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vigil {

class SoundSource;

/// Plays a film: its pictures into a texture that a RawImage shows, its sound into a sound
/// source. Films run on real time, not game time, so one plays on while the game is paused.
/// The decoding is the engine's video back end; without one, every film fails to prepare.
class VideoPlayer : public Behavior {
public:
    static void describe(ClassBuilder<VideoPlayer>& c);

    enum class Source { Clip, Url };
    enum class AudioOutput { None, AudioSource };

    /// Starts playing as soon as the object starts.
    bool playOnAwake = true;
    Source source = Source::Clip;
    /// A film of the game's video/ folder, by name without extension ("ads/trailer_v1").
    std::string clip;
    /// The address for Source::Url: a web address or a file path, checked before use.
    std::string url;
    AudioOutput audioOutputMode = AudioOutput::None;

    void enableAudioTrack(int track, bool on);
    void setTargetAudioSource(int track, SoundSource* target);
    /// A film already in memory (a fetched advert); wins over everything else.
    void setBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string shown);

    /// Starts opening the film in the background. A second call does nothing.
    void prepare();
    /// The film is open and its first picture ready.
    bool isPrepared();
    /// The picture the film shows, updated every frame while it plays.
    const std::shared_ptr<Picture>& texture() const { return texture_; }
    /// Shows the film in the RawImage of `imageObject`, and has it decoded at the size that image
    /// is drawn at when that is smaller than the film (what it shows is the same).
    void showIn(SceneObject& imageObject);
    /// Plays from the start (preparing first when needed).
    void play();
    void stop();
    /// From `play` until the film has shown its last picture, or failed.
    bool isPlaying() const { return playing_; }
    /// Seconds of the film played.
    double time() const { return time_; }
    /// The film's length as its header gives it; 0 while unknown.
    double length() const { return stream_ ? stream_->duration() : 0; }
    /// The film could not be opened or broke while playing: `error()` says why.
    bool failed() const { return failed_; }
    /// The film played to its end.
    bool finished() const { return finished_; }
    const std::string& error() const { return error_; }
    /// What is being played, for log lines.
    const std::string& shown() const { return shown_; }

    /// Before the first step: starts the film when `playOnAwake` is set.
    void start() override;
    /// Every frame: moves the film on by the frame's real time and shows its picture.
    void update() override;

private:
    void fail(const std::string& why);
    void showPicture();
    void routeSound();
    void fitPictures();

    std::unique_ptr<VideoStream> stream_;
    std::shared_ptr<Picture> texture_ = std::make_shared<Picture>();
    Ref soundObject_;
    Ref imageObject_;
    int fitWidth_ = 0, fitHeight_ = 0; // what the stream was last told
    bool fitShape_ = false;
    bool opened_ = false;
    bool audioTrack0_ = true;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::string shown_;
    std::string error_;
    double time_ = 0;
    bool playing_ = false;
    bool failed_ = false;
    bool finished_ = false;
    bool started_ = false;
};

} // namespace vigil
