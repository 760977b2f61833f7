#include "platform/core/animator.hpp"

#include "platform/core/animationLibrary.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/world.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace vigil {

namespace {
const std::string kNoPicture;
constexpr int kMostCyclesPerStep = 4;

// The frame of the clip the playhead is in at `time`, held to -1 .. frameCount + 1: only where it
// stands against the clip's own frames matters, and a huge time does not even fit an int.
int frameAt(const AnimationClip& clip, float time, float nudge = 0) {
    const float frame = std::floor(time * clip.fps + nudge);
    return static_cast<int>(std::clamp(frame, -1.0f, static_cast<float>(clip.frameCount) + 1));
}
// Faster than any screen shows; a faster clip would only be a fault of its file.
constexpr float kFastestClip = 240;
// Longer than any clip of the game by far; frame numbers stay far inside an int.
constexpr int kLongestClip = 10000;

// A whole number from `lo` to `hi`, or an error naming `what`: a real number such as 1e30 would
// not even convert to an int.
int wholeNumber(const nlohmann::json& j, const std::string& what, std::int64_t lo, std::int64_t hi) {
    if (!j.is_number_integer()) throw std::runtime_error(what + " must be a whole number");
    const std::int64_t v = j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)
                               ? hi + 1
                               : j.get<std::int64_t>();
    if (v < lo || v > hi)
        throw std::runtime_error(what + " must be from " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v);
}
} // namespace

bool AnimationLibrary::loadDirectory(const std::filesystem::path& dir, Log& log) {
    bool ok = true;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() != ".json") continue;
        const std::string file = "animations/" + entry.path().filename().string();
        try {
            const auto j = readJsonFile(entry.path(), kLargestDataFile, file);
            for (const auto& [name, c] : j.at("clips").items()) {
                AnimationClip clip;
                clip.name = name;
                // Read wide and checked before it is narrowed: 1e300 does not fit a float.
                const double fps = c.value("fps", 10.0);
                if (!(fps > 0 && fps <= kFastestClip))
                    throw std::runtime_error("clip \"" + name + "\" needs fps above 0 and up to 240");
                clip.fps = static_cast<float>(fps);
                clip.loop = c.value("loop", true);
                clip.next = c.value("next", -1);
                if (c.contains("frames")) clip.pictures = c.at("frames").get<std::vector<std::string>>();
                if (clip.pictures.size() > static_cast<std::size_t>(kLongestClip))
                    throw std::runtime_error("clip \"" + name + "\" has more than " + std::to_string(kLongestClip) +
                                             " frames");
                clip.frameCount =
                    c.contains("length")
                        ? wholeNumber(c.at("length"), "clip \"" + name + "\": \"length\" in frames", 1, kLongestClip)
                        : static_cast<int>(clip.pictures.size());
                if (!(clip.fps > 0 && clip.fps <= kFastestClip) || clip.frameCount < 1)
                    throw std::runtime_error("clip \"" + name +
                                             "\" needs fps above 0 and up to 240, and at least one frame");
                for (const auto& f : c.value("flash", nlohmann::json::array()))
                    clip.flashFrames.push_back(
                        wholeNumber(f, "clip \"" + name + "\": a \"flash\" frame", 0, clip.frameCount - 1));
                for (const auto& e : c.value("events", nlohmann::json::array())) {
                    AnimationClip::Event ev;
                    ev.frame =
                        wholeNumber(e.at("frame"), "clip \"" + name + "\": an event's \"frame\"", 0, kLongestClip);
                    ev.op = e.at("op").get<std::string>();
                    if (e.contains("int")) {
                        ev.hasInt = true;
                        ev.intArg = wholeNumber(e.at("int"), "clip \"" + name + "\": an event's \"int\"",
                                                std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
                    }
                    if (ev.frame < 0 || ev.frame > clip.frameCount)
                        throw std::runtime_error("clip \"" + name + "\": event \"" + ev.op + "\" at frame " +
                                                 std::to_string(ev.frame) + " is outside its " +
                                                 std::to_string(clip.frameCount) + " frames");
                    clip.events.push_back(std::move(ev));
                }
                std::stable_sort(clip.events.begin(), clip.events.end(),
                                 [](const auto& a, const auto& b) { return a.frame < b.frame; });
                clips_[name] = std::move(clip);
            }
        } catch (const JsonError& e) {
            log.error(e.what()); // it names the file
            ok = false;
        } catch (const std::exception& e) {
            log.error(file + ": " + e.what());
            ok = false;
        }
    }
    return ok;
}

const AnimationClip* AnimationLibrary::find(std::string_view name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : &it->second;
}

void Animator::describe(ClassBuilder<Animator>& c) {
    c.field("states", &Animator::states).field("AnimState", &Animator::AnimState).field("speed", &Animator::speed);
}

void Animator::setInteger(std::string_view parameter, std::int32_t value) {
    if (parameter == "AnimState") AnimState = value;
}

std::int32_t Animator::getInteger(std::string_view parameter) const { return parameter == "AnimState" ? AnimState : 0; }

int Animator::frame() const {
    if (!clip_) return -1;
    int frame = std::max(frameAt(*clip_, time_), 0);
    if (clip_->loop)
        frame %= clip_->frameCount;
    else if (frame >= clip_->frameCount)
        frame = clip_->frameCount - 1;
    return frame;
}

const std::string& Animator::picture() const { return pictureOf(frame()); }

const std::string& Animator::pictureOf(int frame) const {
    if (!clip_ || clip_->pictures.empty() || frame < 0) return kNoPicture;
    return clip_->pictures[static_cast<std::size_t>(frame) % clip_->pictures.size()];
}

namespace {
// The clip time the drawing is at: a looping clip that wrapped under a hit-stop comes round
// again from its end; one that does not loop waits at its start.
float shownTimeOf(const AnimationClip& clip, float time, float lag) {
    float t = time - lag;
    if (t < 0 && clip.loop && clip.length() > 0) t = std::fmod(t, clip.length()) + clip.length();
    return std::max(t, 0.0f);
}
} // namespace

void Animator::holdShown(float seconds) { holdLeft_ = std::max(holdLeft_, seconds); }

int Animator::shownFrame() const {
    if (!clip_) return -1;
    int frame = std::max(frameAt(*clip_, shownTimeOf(*clip_, time_, shownLag_)), 0);
    if (clip_->loop)
        frame %= clip_->frameCount;
    else if (frame >= clip_->frameCount)
        frame = clip_->frameCount - 1;
    return frame;
}

bool Animator::showsFlash() const {
    if (!clip_ || clip_->flashFrames.empty()) return false;
    const int f = frame();
    return std::find(clip_->flashFrames.begin(), clip_->flashFrames.end(), f) != clip_->flashFrames.end();
}

void Animator::restart() {
    if (!seen_) {
        seen_ = true;
        initialState_ = AnimState;
    }
    AnimState = initialState_;
    playing_ = -1;
}

void Animator::enter(std::int32_t value) {
    playing_ = value;
    time_ = 0;
    shownLag_ = 0; // a new clip is drawn from its start (held there while a hit-stop lasts)
    nextEventFrame_ = 0;
    clip_ = nullptr;
    if (value >= 0 && static_cast<std::size_t>(value) < states.size())
        clip_ = engine().world.animations().find(states[static_cast<std::size_t>(value)]);
    if (!clip_ && !warned_) {
        warned_ = true;
        engine().log.warning("animator of \"" + object().path() + "\": no clip for AnimState " + std::to_string(value));
    }
}

void Animator::step(float seconds) {
    if (AnimState != playing_) enter(AnimState);
    if (!clip_) return;
    const std::int32_t stateAtStart = AnimState;
    time_ += seconds * speed;
    if (holdLeft_ > 0) {
        const float held = std::min(holdLeft_, seconds);
        holdLeft_ -= held;
        shownLag_ += held * speed;
    }
    // The playhead is in frame floor(time * fps); every event of a frame it has reached fires
    // once per cycle. An event at the frame count fires when a clip that does not loop ends.
    for (int cycles = 1;; ++cycles) {
        const int reached = frameAt(*clip_, time_, 1e-4f);
        const int cycleEnd = clip_->frameCount;
        const int upTo = std::min(reached, cycleEnd);
        for (const auto& ev : clip_->events) {
            if (ev.frame < nextEventFrame_ || ev.frame > upTo) continue;
            nextEventFrame_ = ev.frame + 1;
            const bool fired = ev.hasInt ? engine().world.invoke(object(), ev.op, Arg{ev.intArg})
                                         : engine().world.invoke(object(), ev.op);
            if (!fired)
                engine().log.warning("animation event \"" + ev.op + "\" of clip \"" + clip_->name + "\": \"" +
                                     object().path() + "\" has no such operation");
            // An event may switch the object off or pick another clip: the old clip stops here.
            if (AnimState != stateAtStart || !object().activeInHierarchy() || object().destroyed()) return;
        }
        if (upTo > nextEventFrame_ - 1) nextEventFrame_ = std::max(nextEventFrame_, upTo + 1);
        if (!clip_->loop) {
            if (clip_->next >= 0 && reached >= cycleEnd) AnimState = clip_->next;
            return;
        }
        if (reached < cycleEnd) return;
        // A looping clip wraps: start the next cycle's events. However fast it plays, a step
        // goes round a few times at most: at a huge speed, taking one length off a cycle at a
        // time would hold the frame for ever.
        time_ -= clip_->length();
        if (cycles >= kMostCyclesPerStep && time_ > clip_->length()) time_ = std::fmod(time_, clip_->length());
        nextEventFrame_ = 0;
    }
}

} // namespace vigil
