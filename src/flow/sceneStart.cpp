/*
 * Small behaviours that act as a scene opens and hand the real work to others. The fades go
 * through a Fading component on the canvas, found either afresh or through a kept reference that
 * update() fills once the canvas exists. The continues end in StartGame::ContinueGame(), which
 * claims the scene exit before it loads the save and picks the stage. Waits run as sequences, so
 * start() does not block.
 */
#include "flow/sceneStart.hpp"

#include "flow/Fading.hpp"
#include "flow/StartGame.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/world.hpp"

namespace vigil {

namespace {

Fading* fadingOn(const Ref& canvas) { return canvas ? canvas->get<Fading>() : nullptr; }

void fadeOutCanvas(Fading& fading) { fading.startSequence(fading.DoFadeOut()); }

/// Continues the saved game through the StartGame on `holder`, as the title's continue would.
void continueThrough(const Behavior& from, SceneObject* holder, const char* who) {
    // A missing object and an object without StartGame end alike: a warning under the caller's
    // name, and no continue.
    auto* starter = holder ? holder->get<StartGame>() : nullptr;
    if (!starter) {
        from.log().warning(std::string(who) + ": no StartGame to continue the saved game with");
        return;
    }
    starter->ContinueGame();
}

} // namespace

void FadeIn::start() {
    if (Fading* f = findFading(*this)) fadeOutCanvas(*f);
}

void FadeIn::describe(ClassBuilder<FadeIn>& c) { c.field("fadeCanvas", &FadeIn::fadeCanvas); }

void FadeOut::start() { fadeCanvas = find("FadeCanvas"); }

// When the search here finds the canvas, the fade begins on the next update. The flag is set
// before the component is looked up, so a canvas without Fading is not tried again.
void FadeOut::update() {
    if (!fadeCanvas) {
        fadeCanvas = find("FadeCanvas");
        return;
    }
    if (call) return;
    call = true;
    if (Fading* f = fadingOn(fadeCanvas)) fadeOutCanvas(*f);
}

void FadeOut::describe(ClassBuilder<FadeOut>& c) { c.field("fadeCanvas", &FadeOut::fadeCanvas); }

// The reference doubles as the done flag: if it is already set at the first update, nothing fades.
void OpenStageBehavior::update() {
    if (fading) return;
    fading = find("FadeCanvas");
    if (Fading* f = fadingOn(fading)) fadeOutCanvas(*f);
}

void OpenStageBehavior::describe(ClassBuilder<OpenStageBehavior>& c) { c.field("fading", &OpenStageBehavior::fading); }

void AfterCutsceneTrigger::start() {
    if (Fading* f = findFading(*this))
        fadeOutCanvas(*f);
    else
        log().warning("AfterCutsceneTrigger: no \"FadeCanvas\" to fade in with");
    // Started even when no canvas was found; ContinueGame() later looks for one itself.
    startSequence(nextStage());
}

Task AfterCutsceneTrigger::nextStage() {
    co_await wait(kContinueDelay);
    continueThrough(*this, &object(), "AfterCutsceneTrigger");
}

void AfterCutsceneTrigger::describe(ClassBuilder<AfterCutsceneTrigger>&) {}

void LoadSavedGane::start() { continueThrough(*this, manager.get(), "LoadSavedGane"); }

void LoadSavedGane::describe(ClassBuilder<LoadSavedGane>& c) { c.field("manager", &LoadSavedGane::manager); }

void restartFromLastSaved::start() { continueThrough(*this, restartGame.get(), "restartFromLastSaved"); }

void restartFromLastSaved::describe(ClassBuilder<restartFromLastSaved>& c) {
    c.field("restartGame", &restartFromLastSaved::restartGame);
}

void proceedToLvl::start() { fadeCanvas = find("FadeCanvas"); }

// Compared at each update, so a name set elsewhere lasts only until the next one; assigning just
// on a difference spares a string copy per frame.
void proceedToLvl::update() {
    if (!fadeCanvas) {
        fadeCanvas = find("FadeCanvas");
        return;
    }
    Fading* f = fadingOn(fadeCanvas);
    if (f && f->nextLevelName != level) f->nextLevelName = level;
}

void proceedToLvl::describe(ClassBuilder<proceedToLvl>& c) {
    c.field("fadeCanvas", &proceedToLvl::fadeCanvas).field("level", &proceedToLvl::level);
}

void NextSceneBehavior::describe(ClassBuilder<NextSceneBehavior>& c) {
    c.field("next_scene", &NextSceneBehavior::next_scene);
}

void splashScreen::start() { startSequence(enterTitleScreen()); }

Task splashScreen::enterTitleScreen() {
    co_await wait(kSplashSeconds);
    loadScene("scene_enter");
}

void splashScreen::describe(ClassBuilder<splashScreen>&) {}

void DontDestroy::created() { world().surviveLoads(object()); }

void DontDestroy::describe(ClassBuilder<DontDestroy>&) {}

} // namespace vigil
