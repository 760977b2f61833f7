#pragma once

#include "platform/core/component.hpp"
#include "platform/core/nameLookup.hpp"
#include "platform/core/task.hpp"
#include "platform/core/vec.hpp"

#include <cstdint>
#include <string_view>

namespace vigil {

class SceneObject;
class Engine;
class Log;
class Store;
class Random;
class Input;
class Clock;
class Application;
class World;
class AdsService;
struct Settings;

/// Game code attached to a scene object. The engine calls the hooks below; override only those
/// you use. Hooks run on the one game thread, never inside the physics step.
class Behavior : public Component {
public:
    /// Once, when the object is first switched on (at once for a switched-on copy, inside the call
    /// that makes it). Other objects of the scene exist but may not have had theirs yet.
    virtual void created() {}
    /// Every time the object becomes switched on, after `created` the first time.
    virtual void switchedOn() {}
    /// Once, at the start of the first frame in which the object is switched on, before any step.
    virtual void start() {}
    /// Once per rendered frame while switched on; `clock().delta()` is the scaled frame time.
    virtual void update() { updates_ = false; }
    /// Once per fixed step (0.02 s of scaled time) while switched on, before the physics step.
    virtual void fixedUpdate() { fixedUpdates_ = false; }
    /// A trigger area of this object began touching `other`'s; delivered after the physics step.
    virtual void contactBegin(SceneObject& other) { (void)other; }
    /// The touch ended, or `other` was switched off or destroyed.
    virtual void contactEnd(SceneObject& other) { (void)other; }

    /// Starts a timed sequence owned by this behaviour: it runs up to its first wait at once and
    /// ends when this object is switched off or destroyed. On a switched-off object it does not
    /// start and a warning is logged.
    void startSequence(Task task);

    static WaitSeconds wait(double seconds) { return WaitSeconds{seconds}; }
    static WaitFrame nextFrame() { return WaitFrame{}; }

    // Shortcuts to the engine's services.
    Log& log() const;
    Store& store() const;
    Random& random() const;
    Input& input() const;
    Clock& clock() const;
    World& world() const;
    Application& app() const;
    Settings& settings() const;
    /// The rewarded videos (never ready unless the program sets up a real service).
    AdsService& ads() const;
    /// A switched-on object by name or slash path, or null.
    SceneObject* find(std::string_view nameOrPath) const;
    /// The same for a name asked every step, searched again only when its objects changed.
    SceneObject* find(NameLookup& lookup) const;

    // The world's calls that behaviours make most, so that their files need not include the
    // world's header for them; each is the World's call of the same name.
    bool loadScene(std::string_view name) const;
    bool claimSceneExit() const;
    void destroy(SceneObject& object) const;
    SceneObject* instantiate(const SceneObject& original, Vec3 position) const;
    bool invoke(SceneObject& object, std::string_view op, const Arg& arg = {}, std::string_view className = {}) const;

private:
    friend class World;
    template <class T, int> friend class StepList;
    std::uint32_t seq_ = 0;           // the order in which it joined the frame's steps
    bool listed_[2] = {false, false}; // among the updates, the fixed steps walked (may be on)
    bool created_ = false;
    bool started_ = false;
    // Cleared by the hooks above when a class does not override them: the frame loop then
    // leaves the behaviour out of its step, which would do nothing.
    bool updates_ = true;
    bool fixedUpdates_ = true;
};

} // namespace vigil
