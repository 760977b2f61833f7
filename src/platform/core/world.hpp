#pragma once

#include "platform/core/classInfo.hpp"
#include "platform/core/nameLookup.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/stepList.hpp"
#include "platform/core/task.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

class Engine;
class Behavior;
class Animator;
class AnimationLibrary;
class CopyContext;
class Input;
class Notices;
class SceneCatalogue;
struct Settings;
struct WorldHooks;
enum class Key;

/// The scene graph, the frame loop, timed sequences and scene loading.
class World {
public:
    World(Engine& engine, const Registry& registry);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const ObjectTable& table() const { return table_; }

    // --- objects -------------------------------------------------------------------------------

    /// A new, empty, switched-on object at the root of the scene (or under `parent`).
    SceneObject& create(std::string name, SceneObject* parent = nullptr);
    /// Attaches a new component of the registered class; hooks run as for scene data.
    Component& addComponent(SceneObject& object, std::string_view className);
    template <class T> T& add(SceneObject& object, std::string_view className) {
        return dynamic_cast<T&>(addComponent(object, className));
    }
    /// A copy of `original` (a scene object or a template asset) and everything under it, at
    /// `position`, unrotated, with the original's active flag. References inside the copied
    /// tree point at the copies. A switched-on copy has its created hooks before this returns.
    SceneObject* instantiate(const SceneObject& original, Vec3 position);
    /// A copy made while this many copies are being made around it is refused, and so is one
    /// that would take the scene past `kMostObjects`: data that copies itself would never end.
    static constexpr int kDeepestCopy = 16;
    static constexpr std::size_t kMostObjects = 50000;
    /// Makes copies of `original` now, kept aside outside the scene (no hooks, no serial number,
    /// never found, stepped or drawn), until `count` wait. Each later `instantiate` of `original`
    /// takes one of them and fills it from the original as it is then: the same copy, made in the
    /// same order with the same hooks, but in memory made before, so a fight whose pools grow
    /// mid-play does not touch the heap for them. The world's own lists make room for them too.
    /// A copy no longer the original's shape is dropped and made anew. Spares go with the scene.
    void reserveCopies(const SceneObject& original, std::size_t count);
    /// The same for a family of originals of which any may be copied next: `count` copies that
    /// any one of them of the first one's shape can take (each holds every one's fields once, so
    /// it has room for any), instead of `count` for each. Those of another shape get their own.
    void reserveCopies(std::span<const SceneObject* const> family, std::size_t count);
    /// How many copies of `original` wait aside.
    std::size_t spareCopies(const SceneObject& original) const;
    /// Marks the object and everything under it for removal at the end of the frame. Its
    /// sequences end and its contacts end now.
    void destroy(SceneObject& object);
    /// Keeps the object's whole tree alive across scene loads.
    void surviveLoads(SceneObject& object);
    void setActive(SceneObject& object, bool on);
    void setParent(SceneObject& object, SceneObject* parent, bool keepWorldPosition);

    /// The first switched-on object with this name, or whose path ends with this slash path.
    SceneObject* find(std::string_view nameOrPath) const;
    /// The same for a name asked often, without a search while nothing of that name changed.
    SceneObject* find(NameLookup& lookup) const;
    /// Any object, switched on or off, by path from the root ("Canvas/Panel/Button"): for scene
    /// data references and tools.
    SceneObject* findAny(std::string_view path) const;
    /// Every switched-on object with the platform tag, in creation order.
    void findAllWithTag(std::string_view tag, std::vector<SceneObject*>& out) const;
    /// Live objects in creation order (switched on or off).
    const std::vector<SceneObject*>& objects() const { return order_; }

    /// Calls the operation `op` on the first behaviour of `object` that has it (of `className`
    /// when given). False when there is none, or the argument does not fit.
    bool invoke(SceneObject& object, std::string_view op, const Arg& arg = {}, std::string_view className = {});
    /// The same with every argument the operation takes, in order.
    bool invokeWith(SceneObject& object, std::string_view op, std::span<const Arg> args,
                    std::string_view className = {});
    /// The same with the arguments as texts (a script's words, a control's list), each read as
    /// the kind the operation takes there; false when their number or one of them does not fit.
    bool invokeWithText(SceneObject& object, std::string_view op, const std::vector<std::string>& texts,
                        std::string_view className = {});

    // --- what changed, for the headless report's hash ----------------------------------------------

    /// The objects made, moved (with everything under them) or switched on or off since the last
    /// `clearChanges`, each once; the first call starts keeping them and lists every object.
    const std::vector<SceneObject*>& changedObjects();
    void clearChanges();
    /// A number the report keeps with each object (its share of the frame's hash), and the sum
    /// of those of the objects removed since the last call.
    static std::uint64_t share(const SceneObject& o) { return o.share_; }
    static void setShare(SceneObject& o, std::uint64_t v) { o.share_ = v; }
    std::uint64_t takeRemovedShares();

    // --- timed sequences -----------------------------------------------------------------------

    void startSequence(Behavior& owner, Task task);
    std::size_t runningSequences() const;

    // --- scenes --------------------------------------------------------------------------------

    /// Points the loader at the data folder (with scenes/ and prefabs/ in it), reads the
    /// catalogue of scenes from it (with what each scene file declares, `scenes().faults()`
    /// holding what does not read) and every clip of animations/. False, each fault logged,
    /// when a clip file does not read: a game must not start without its clips.
    bool setDataDirectory(const std::string& dir);
    std::string dataDirectory() const;
    /// The scenes of the data folder: which are stages, their numbers, their music.
    const SceneCatalogue& scenes() const;
    /// Scene names known to the catalogue.
    std::vector<std::string> sceneNames() const;
    bool hasScene(std::string_view name) const;
    /// Asks for a scene by name; it loads at the end of the frame. An unknown name logs an error
    /// and the current scene stays. Returns whether the name was known.
    bool loadScene(std::string_view name);
    /// Loads a scene now, outside any frame (start-up). False, with one error logged, on failure.
    bool loadSceneNow(std::string_view name);
    /// What the parts of a frame took, for the designer's overlay: only measured while a place
    /// to put it is set, and a frame without one pays one test for it.
    struct FrameTimes {
        double fixedSteps = 0; // seconds: the fixed steps, physics with them
    };
    void measureFrames(FrameTimes* times) { frameTimes_ = times; }

    /// Reads the data folder again (the catalogue of scenes, the templates, the clips) and
    /// restarts the current scene on it, outside any frame; what survives loads stays, with the
    /// progress it holds. All or nothing: on a fault the game runs on as it was, and `error`
    /// names the file, the object and the field (also logged).
    bool reloadData(std::string& error);
    const std::string& sceneName() const { return sceneName_; }
    /// The running scene's one way out: true for the first operation that claims it, false for
    /// every later one until the next scene has loaded. Operations that lead away from a scene
    /// (by a fade or directly) and pay or write the whole record on the way (new game, continue,
    /// next stage, warp, rebirth, reset) claim it first, so a second tap before the scene
    /// changes, or while the game is paused under a fade, does nothing twice.
    bool claimSceneExit() {
        if (sceneExitClaimed_) return false;
        sceneExitClaimed_ = true;
        return true;
    }
    bool sceneExitClaimed() const { return sceneExitClaimed_; }
    /// Holds the store's writes in one group from now until the scene asked for in this frame
    /// has taken its first steps: a way out that writes part of a change and leaves the rest to
    /// the scene it leads to (the stage advance's counters, then the stage the chooser draws)
    /// reaches the disk whole or not at all. Ends with this frame when no scene was asked for or
    /// the scene does not load.
    void groupWritesIntoNextScene();
    /// What the program running the world hears of it (worldHooks.hpp): each completed load,
    /// each tap on a control.
    WorldHooks& hooks();
    /// Every animation clip, read from data/animations/.
    const AnimationLibrary& animations() const;
    AnimationLibrary& animations();
    /// A template asset by name (data/prefabs/NAME.json), loaded on first use. Null, with an
    /// error logged, when it does not exist or does not load.
    SceneObject* prefab(std::string_view name);

    // --- the frame -----------------------------------------------------------------------------

    /// Runs one frame of `realSeconds`: input, first steps, fixed steps with physics, per-frame
    /// steps, sequences, end-of-frame removal and scene load.
    void frame(double realSeconds);
    /// The switched-on control under a virtual-screen point, top-most first, or null when
    /// nothing is there or a panel covers it.
    SceneObject* hitTest(float x, float y) const;
    /// The screen rectangle of a user-interface object (left, top, width, height).
    struct ScreenRect {
        float left, top, width, height;
    };
    std::optional<ScreenRect> screenRect(const SceneObject& object) const;

    // --- keys and the focus ring -----------------------------------------------------------------

    /// Presses a control as a tap on it would: its operation is called and `onTap` hears of it.
    void press(SceneObject& control);
    /// Whether a tap on the centre of `control` would press it: it is a switched-on, interactable
    /// control that nothing covers.
    bool reachable(const SceneObject& control) const;
    /// The control the focus ring is on while the player steers with keys or a gamepad; null
    /// while the ring is hidden (after a tap, or before any key on a screen without a first focus).
    SceneObject* shownFocus() const;
    /// Puts the focus ring on the first focus of the screen as it is now: for a window that
    /// opens asking for an answer.
    void showFocusRing();
    void hideFocusRing() { focusShown_ = false; }
    /// Whether the mouse pointer is over `control` and a click there would press it: drawn lit.
    bool hovered(const SceneObject& control) const;
    /// Whether `control` is drawn pressed: the mouse button held on it, or a press by any means
    /// (a tap, its key, the focus ring) in the last few frames, so a key press shows too.
    bool showsPressed(const SceneObject& control) const;
    /// This frame's input, for drawing what follows the player's last input (the key hints).
    const Input& input() const;
    /// The platform's lines over the picture (real time, outliving scene loads), for drawing.
    const Notices& notices() const;
    /// The player's settings, for drawing (reduced flashes).
    const Settings& settings() const;
    /// The game clock's time, for drawing what lasts a moment (a hit's flash, a number's pop).
    double clockTime() const;
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return 144.0f; }
    void setScreenWidth(float w) { screenWidth_ = w; }

private:
    friend class SceneObject;
    friend class SceneLoader;
    friend class Physics;
    friend class Ref;

    // What only the world's own files read (worldImpl.hpp): the lookups by name, the copies
    // made ahead, the data folder's catalogue, templates and clips.
    struct Impl;
    struct SpareTree;
    struct Spares;
    struct NameBucket;
    Impl* impl_;

    struct Routine {
        Task::Handle handle;
        Behavior* owner = nullptr;
        double wakeAt = 0;
        std::uint64_t suspendedFrame = 0;
        bool frameWait = false;
        bool dead = false;
    };

    std::uint32_t takeSlot();
    SceneObject& allocate(std::string name);
    void makeSpare(const SceneObject& source, SceneObject* parent, SpareTree& tree, CopyContext& ctx);
    bool spareFits(const SceneObject& source, const SpareTree& tree, std::size_t& at) const;
    SceneObject& fillSpare(const SceneObject& source, SpareTree& tree, std::size_t& at, SceneObject* parent,
                           CopyContext& ctx);
    SceneObject* takeSpare(const SceneObject& original);
    void makeRoomForSpares();            // once after a scene's reservations
    void wakeSteps(SceneObject& object); // its object was switched on: among those walked again
    void tidySteps();                    // the removed and the switched off left out of the walks
    void release(SceneObject& object);
    /// Takes a removed copy's tree back among the copies made ahead of its original, instead of
    /// freeing it, when the original still keeps them and wants more. False when it cannot be.
    bool recycle(SceneObject& root);
    Spares* sparesOf(const SceneObject* original, std::uint64_t serial); // its own, else its family's
    Spares* familyOf(const SceneObject* original, std::uint64_t serial);
    void makeSpares(const SceneObject& original, Spares& group, std::size_t count);
    Component& attach(SceneObject& object, const ClassInfo& info);
    /// Gives `o` the tag, flag, place, parent and components (not yet their fields) of `source`.
    void shapeCopy(SceneObject& o, const SceneObject& source, SceneObject* parent, CopyContext& ctx);
    /// Copies the fields of every pair of `ctx`, references inside the tree following the copy.
    static void copyFields(const CopyContext& ctx);
    SceneObject& cloneTree(const SceneObject& source, SceneObject* parent, CopyContext& ctx);
    /// A detached copy of a tree with its fields, references inside it following the copy.
    SceneObject& copyTree(const SceneObject& source, SceneObject* parent);
    void commit(SceneObject& root);
    void registerTree(SceneObject& object);
    void propagateActive(SceneObject& object, bool parentOn);
    void activateHooks(SceneObject& object);
    void deactivate(SceneObject& object);
    void killSequences(Behavior& owner);
    void resume(std::size_t index);
    void resumeDue();
    void sweepRoutines();
    void removeDestroyed();
    void clearScene();
    void runTaps();
    void showSaveHealth();
    void runKeys();
    void steer(SceneObject*& focus);
    SceneObject* firstFocus() const;
    SceneObject* neighbour(const SceneObject& from, Key direction) const;
    SceneObject* controlForKey(Key key) const;
    void runStarts();
    void runFixedSteps();
    void runUpdates();
    void runAnimators();
    void registerComponent(Component& c);
    void markMoved(SceneObject& object);
    void markChildrenMoved(SceneObject& object); // kept apart: most objects moved have none
    void noteChange(SceneObject& o) {
        if (keepingChanges_ && !o.changed_) {
            o.changed_ = true;
            changed_.push_back(&o);
        }
    }
    void destroyTree(SceneObject& object);
    void deliverContacts();

    Engine& engine_;
    const Registry& registry_;
    ObjectTable table_;
    std::vector<SceneObject*> order_;  // live objects, creation order
    std::vector<SceneObject*> bodied_; // live objects with a physics body, creation order
    bool bodiesChanged_ = true;
    std::vector<SceneObject*> dead_; // reused by every removal
    // Behaviours of live objects, creation order, less those found to have no step of the kind;
    // each walked over those that may be switched on.
    StepList<Behavior, 0> updating_;
    StepList<Behavior, 1> fixedUpdating_;
    std::uint32_t nextSeq_ = 1;        // of the next member to join them or the animators
    std::vector<Behavior*> unstarted_; // those of them not started yet, in the same order
    bool startsDue_ = false;           // one of them was switched on since the last starts
    StepList<Animator, 0> animators_;  // animation controllers of live objects
    // The tree being taken back among the copies made ahead.
    std::vector<SceneObject*> recycling_;
    bool keepingChanges_ = false;
    std::vector<SceneObject*> changed_;
    std::uint64_t removedShares_ = 0;
    bool roomForSpares_ = true; // the lists have room for every spare waiting
    int copyDepth_ = 0;         // copies being made inside the making of a copy
    bool toldCopyLimit_ = false;
    std::vector<Routine> routines_;
    int resumeDepth_ = 0;
    bool delivering_ = false;
    bool anyDestroyed_ = false;
    std::uint64_t nextSerial_ = 1;
    double fixedAccumulator_ = 0;
    FrameTimes* frameTimes_ = nullptr;
    bool storeKeeping_ = true; // what the "save" notice last showed

    std::string sceneName_;
    std::optional<std::string> pendingScene_;
    bool sceneExitClaimed_ = false;
    // The group held across a change of scene: opened by the way out, ended after the next
    // scene's first steps.
    enum class Crossing { None, Leaving, Starting };
    Crossing crossing_ = Crossing::None;
    void endCrossing();
    float screenWidth_ = 160.0f;
    Ref focus_;
    bool focusShown_ = false;
    Ref pressed_;                    // the control pressed last
    std::uint64_t pressedFrame_ = 0; // and the frame it was pressed in
};

} // namespace vigil
