#pragma once

#include "platform/core/component.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// A clip: pictures shown at a steady rate, and events that call an operation by name on the
/// object's behaviours when the playhead reaches a frame (a frame equal to the count is the end).
struct AnimationClip {
    struct Event {
        int frame = 0;
        std::string op;
        bool hasInt = false;
        std::int32_t intArg = 0;
    };
    std::string name;
    float fps = 10;
    bool loop = true;
    int frameCount = 1;
    /// A clip that does not loop may lead on by itself: the "AnimState" to take at its end
    /// (-1: it holds its last frame).
    std::int32_t next = -1;
    std::vector<std::string> pictures; // empty in clips that only time events
    std::vector<Event> events;
    /// Frames that flash (a hit's white silhouette): drawn dimmed for a player who asks for
    /// reduced flashes.
    std::vector<int> flashFrames;

    float length() const { return static_cast<float>(frameCount) / fps; }
};

/// An animation controller: the integer parameter "AnimState" picks the clip from `states`
/// (index = value); a new value starts its clip from the beginning, the same value changes
/// nothing. Clips run in scaled game time times `speed`, after the frame's timed sequences.
class Animator : public Component {
public:
    static void describe(ClassBuilder<Animator>& c);

    std::vector<std::string> states; // clip name per "AnimState" value
    std::int32_t AnimState = 0;
    float speed = 1;

    /// Sets an integer parameter; only "AnimState" exists.
    void setInteger(std::string_view parameter, std::int32_t value);
    std::int32_t getInteger(std::string_view parameter) const;
    /// The clip playing now, or null.
    const AnimationClip* clip() const { return clip_; }
    /// Seconds into the current clip.
    float clipTime() const { return time_; }
    /// The picture of the current frame, or empty.
    const std::string& picture() const;
    /// The current frame of the clip, or -1 without one.
    int frame() const;
    /// Whether the current frame is one of the clip's flashes.
    bool showsFlash() const;

    /// A hit-stop: what is drawn stands still for `seconds` of game time while the clip runs on
    /// underneath (its frame, its events and every reader of them keep the clip's own time), and
    /// follows that far behind until the next clip starts. Drawing only.
    void holdShown(float seconds);
    /// The frame the drawing shows: the current one, or the one a hit-stop held back to.
    int shownFrame() const;
    /// The picture of a frame of the current clip, or empty.
    const std::string& pictureOf(int frame) const;

    /// Advances by `seconds` of scaled game time: pictures and events.
    void step(float seconds);
    /// Called by the engine whenever the object is switched on. Like a controller that does not
    /// keep its state while off, it starts again from the value the scene data gave, so a pooled
    /// enemy or explosion plays from the beginning each time it is taken.
    void restart();

private:
    friend class World;
    template <class T, int> friend class StepList;
    void enter(std::int32_t value);

    std::uint32_t seq_ = 0;    // the order in which it joined the frame's steps
    bool listed_[1] = {false}; // among the animators walked (its object may be on)

    // The picture field the clip's frames go to (the object's Sprite, else its Image), found on
    // the first step and again after a component is added to the object.
    std::string* shows_ = nullptr;
    bool showsKnown_ = false;

    std::int32_t initialState_ = 0;
    bool seen_ = false;
    std::int32_t playing_ = -1;
    const AnimationClip* clip_ = nullptr;
    float time_ = 0;
    int nextEventFrame_ = 0; // events before this frame of the current cycle have fired
    float holdLeft_ = 0;     // game seconds of hit-stop still to hold the drawing
    float shownLag_ = 0;     // clip seconds the drawing is behind the clip
    bool warned_ = false;
};

} // namespace vigil
