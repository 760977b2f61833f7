// The frame loop and the timed sequences it resumes: what runs in a frame, in which order.

#include "platform/ads/ads.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldImpl.hpp"

#include <algorithm>
#include <chrono>

namespace vigil {

// --- timed sequences ---------------------------------------------------------------------------

void World::startSequence(Behavior& owner, Task task) {
    Task::Handle h = task.release();
    if (!h) return;
    SceneObject& o = owner.object();
    if (!o.live_ || !o.activeInHierarchy_ || o.destroyed_) {
        engine_.log.warning("sequence not started: \"" + o.path() + "\" is switched off");
        h.destroy();
        return;
    }
    routines_.push_back(Routine{h, &owner});
    resume(routines_.size() - 1);
}

void World::resume(std::size_t index) {
    Task::Handle h = routines_[index].handle;
    h.promise().request = {};
    ++resumeDepth_;
    h.resume();
    --resumeDepth_;
    Routine& r = routines_[index]; // the list may have grown while it ran
    if (h.done()) {
        r.dead = true;
        return;
    }
    const WaitRequest req = h.promise().request;
    r.suspendedFrame = engine_.clock.frame();
    r.frameWait = req.kind != WaitRequest::Kind::Seconds;
    r.wakeAt = engine_.clock.time() + req.seconds;
}

void World::resumeDue() {
    const std::uint64_t frame = engine_.clock.frame();
    // Accumulated frame times carry rounding; a wait that is due to within a microsecond is due.
    const double now = engine_.clock.time() + 1e-6;
    for (std::size_t i = 0; i < routines_.size(); ++i) {
        const Routine& r = routines_[i];
        if (r.dead || r.suspendedFrame >= frame) continue;
        if (!r.frameWait && now < r.wakeAt) continue;
        resume(i);
    }
    sweepRoutines();
}

void World::killSequences(Behavior& owner) {
    for (auto& r : routines_)
        if (r.owner == &owner) r.dead = true;
}

void World::sweepRoutines() {
    if (resumeDepth_ > 0) return; // a dead routine may still be on the stack
    std::erase_if(routines_, [](Routine& r) {
        if (!r.dead) return false;
        r.handle.destroy();
        return true;
    });
}

std::size_t World::runningSequences() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const Routine& r) { return !r.dead; }));
}

// --- the frame ---------------------------------------------------------------------------------

const Notices& World::notices() const { return engine_.notices; }
const Settings& World::settings() const { return engine_.settings; }
double World::clockTime() const { return engine_.clock.time(); }

void World::frame(double realSeconds) {
    // Between the last frame and this one: a rewarded video that ended reports how.
    if (engine_.ads) engine_.ads->dispatch();
    engine_.clock.beginFrame(realSeconds);
    engine_.input.beginFrame();
    engine_.notices.advance(realSeconds);
    showSaveHealth();
    runTaps();
    runKeys();
    runStarts();
    makeRoomForSpares();
    if (crossing_ == Crossing::Starting) endCrossing();
    if (frameTimes_) [[unlikely]] {
        const auto began = std::chrono::steady_clock::now();
        runFixedSteps();
        frameTimes_->fixedSteps = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    } else {
        runFixedSteps();
    }
    runUpdates();
    resumeDue();
    runAnimators();
    removeDestroyed();
    if (pendingScene_) {
        const std::string name = *pendingScene_;
        pendingScene_.reset();
        const bool loaded = loadSceneNow(name);
        if (crossing_ == Crossing::Leaving) {
            if (loaded)
                crossing_ = Crossing::Starting;
            else
                endCrossing();
        }
    } else if (crossing_ == Crossing::Leaving) {
        endCrossing();
    }
}

void World::groupWritesIntoNextScene() {
    if (crossing_ != Crossing::None) return;
    engine_.store.beginGroup();
    crossing_ = Crossing::Leaving;
}

void World::endCrossing() {
    if (crossing_ == Crossing::None) return;
    crossing_ = Crossing::None;
    engine_.store.endGroup();
}

void World::showSaveHealth() {
    // Held while progress is not reaching the disk, gone with the first write that does.
    if (!storeKeeping_) engine_.store.retry();
    const bool keeping = engine_.store.keeping();
    if (keeping == storeKeeping_) return;
    storeKeeping_ = keeping;
    if (keeping)
        engine_.notices.release("save");
    else
        engine_.notices.hold("save", "PROGRESS IS NOT BEING SAVED");
}

void World::runStarts() {
    // Only the behaviours not started yet, in creation order as in the whole list; those made by
    // a start join the end of both lists, so they start in the same pass as before.
    // Only when one of them may have come to be switched on: those of pooled objects waiting
    // switched off are not walked every frame.
    if (unstarted_.empty() || !startsDue_) return;
    startsDue_ = false;
    for (std::size_t i = 0; i < unstarted_.size(); ++i) {
        Behavior* b = unstarted_[i];
        if (b->started_ || !b->object().activeInHierarchy_ || b->object().destroyed_) continue;
        b->started_ = true;
        b->start();
    }
    std::erase_if(unstarted_, [](Behavior* b) { return b->started_; });
}

void World::runFixedSteps() {
    constexpr int kMaxSteps = 8;
    fixedAccumulator_ += engine_.clock.exactDelta(); // the float delta would lose a step in three at 50 fps
    int steps = 0;
    while (fixedAccumulator_ + 1e-9 >= Clock::kFixedStep && steps < kMaxSteps) {
        fixedAccumulator_ -= Clock::kFixedStep;
        ++steps;
        // Those that join during the walk wait for the next, as those switched on behind it.
        const std::uint32_t joined = nextSeq_;
        bool idle = false;
        auto& list = fixedUpdating_;
        for (list.walking = 0; list.walking < list.awake.size(); ++list.walking) {
            Behavior* b = list.awake[list.walking];
            if (b->seq_ >= joined) break;
            if (b->started_ && b->object().activeInHierarchy_ && !b->object().destroyed_) {
                b->fixedUpdate();
                idle = idle || !b->fixedUpdates_;
            }
        }
        list.walking = list.kNoWalk;
        list.someGone = list.someGone || idle;
        if (idle || list.stale) tidySteps();
        if (bodiesChanged_) {
            // Only objects with a body take part in the step, in creation order as before.
            bodied_.clear();
            for (SceneObject* o : order_)
                if (o->body_) bodied_.push_back(o);
            bodiesChanged_ = false;
        }
        engine_.physics.step(static_cast<float>(Clock::kFixedStep), bodied_);
        deliverContacts();
    }
    if (steps == kMaxSteps && fixedAccumulator_ > Clock::kFixedStep) fixedAccumulator_ = 0;
}

void World::runAnimators() {
    const float dt = engine_.clock.delta();
    const std::uint32_t joined = nextSeq_;
    auto& list = animators_;
    for (list.walking = 0; list.walking < list.awake.size(); ++list.walking) {
        Animator* a = list.awake[list.walking];
        if (a->seq_ >= joined) break;
        SceneObject& o = a->object();
        if (!o.activeInHierarchy_ || o.destroyed_) continue;
        a->step(dt);
        if (!a->showsKnown_) {
            auto* sprite = o.get<Sprite>();
            auto* image = sprite ? nullptr : o.get<Image>();
            a->shows_ = sprite ? &sprite->picture : image ? &image->picture : nullptr;
            a->showsKnown_ = true;
        }
        if (!a->shows_) continue;
        // Written only when it differs: most frames show the picture the last one did.
        const std::string& picture = a->picture();
        if (!picture.empty() && *a->shows_ != picture) *a->shows_ = picture;
    }
    list.walking = list.kNoWalk;
    if (list.stale) tidySteps();
}

void World::runUpdates() {
    const std::uint32_t joined = nextSeq_;
    bool idle = false;
    auto& list = updating_;
    for (list.walking = 0; list.walking < list.awake.size(); ++list.walking) {
        Behavior* b = list.awake[list.walking];
        if (b->seq_ >= joined) break;
        if (b->started_ && b->object().activeInHierarchy_ && !b->object().destroyed_) {
            b->update();
            idle = idle || !b->updates_;
        }
    }
    list.walking = list.kNoWalk;
    list.someGone = list.someGone || idle;
    if (idle || list.stale) tidySteps();
}

void World::wakeSteps(SceneObject& object) {
    for (const auto& c : object.components_) {
        if (auto* b = componentAs<Behavior>(*c)) {
            if (b->updates_) updating_.wake(*b);
            if (b->fixedUpdates_) fixedUpdating_.wake(*b);
        } else if (auto* a = componentAs<Animator>(*c)) {
            animators_.wake(*a);
        }
    }
}

void World::tidySteps() {
    // Not while a walk is under way: its places would shift under it.
    const auto off = [](const Component& c) { return !c.object().activeInHierarchy_ || c.object().destroyed_; };
    if ((updating_.stale || updating_.someGone) && updating_.walking == updating_.kNoWalk)
        updating_.tidy([](const Behavior& b) { return b.object().destroyed_ || !b.updates_; }, off);
    if ((fixedUpdating_.stale || fixedUpdating_.someGone) && fixedUpdating_.walking == fixedUpdating_.kNoWalk)
        fixedUpdating_.tidy([](const Behavior& b) { return b.object().destroyed_ || !b.fixedUpdates_; }, off);
    if ((animators_.stale || animators_.someGone) && animators_.walking == animators_.kNoWalk)
        animators_.tidy([](const Animator& a) { return a.object().destroyed_; }, off);
}

} // namespace vigil
