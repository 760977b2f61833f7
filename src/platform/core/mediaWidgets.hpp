#pragma once

// The components that code feeds at run time, a film's pictures and sound, apart from the other
// widgets: they hold what they show by shared pointer, and <memory> is a large header that the
// behaviours drawing only text and pictures have no need of.

#include "platform/core/color.hpp"
#include "platform/core/component.hpp"

#include <memory>
#include <string>

namespace vigil {

class AudioFeed;
struct Picture;

/// A picture made at run time (a film's frame), stretched over the rectangle, or with
/// `letterbox` drawn whole at its own shape in the middle of it, bars left as they are. Code
/// sets the texture; scene data places and tints it.
class RawImage : public Component {
public:
    static void describe(ClassBuilder<RawImage>& c);
    std::shared_ptr<const Picture> texture;
    Color color;
    bool letterbox = false;
};

/// A sound source: one clip at a time. `play` restarts it; the mixer of the window back end
/// plays what is asked here, the headless runner only keeps the state.
class SoundSource : public Component {
public:
    static void describe(ClassBuilder<SoundSource>& c);
    std::string clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;

    void play();
    void stop() {
        playing_ = false;
        paused_ = false;
    }
    void pause() {
        if (playing_) paused_ = true;
    }
    void unpause() { paused_ = false; }
    void setVolume(float v) { volume = v < 0 ? 0 : (v > 1 ? 1 : v); }
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    /// How often `play` was called: what tests and the report read.
    int plays() const { return plays_; }

    /// A stream of sound (a film's) played instead of the clip, set by code.
    std::shared_ptr<AudioFeed> feed;
    /// While a switched-on exclusive source plays, the mixer holds every other source silent:
    /// an advert takes the sound for itself, as it would on a phone.
    bool exclusive = false;

private:
    bool playing_ = false;
    bool paused_ = false;
    int plays_ = 0;
};

} // namespace vigil
