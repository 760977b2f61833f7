#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// The pause. P, the gamepad's Start (P), the back key, or the window losing the focus or being
/// minimised stop the game's time and its music and show the overlay (RESUME, OPTIONS, TITLE,
/// QUIT) from the template `overlay`. Focus loss pauses only while the player's settings ask for
/// it and the game is not asked to run on in the background (the intro film); nothing pauses
/// while a film fills the screen (the intro, an advert). RESUME, P or the
/// back key go on where it stopped, in the time scale it had (a window of the bottom panel may
/// hold the game still under the pause); QUIT ends the program as the back key once did, with
/// nothing to save: every change of progress was written as it happened. It sits on the hero
/// state's object, so it outlasts every scene; the overlay belongs to the scene it was shown in.
class PauseMenu : public Behavior {
public:
    static void describe(ClassBuilder<PauseMenu>& c);
    static constexpr const char* kTitleScene = "scene_enter_double";

    Ref overlay; // the overlay's template: "prefab:pause_overlay"

    void update() override;

    void Pause();
    void Resume();
    void BackToTitle();
    void Quit();
    bool paused() const { return paused_; }

private:
    void letGo();
    bool filmOnScreen();

    Ref shown_;
    Ref heldMusic_;
    float timeScaleBefore_ = 1;
    bool paused_ = false;
};

/// The overlay's own controls, handed on to the `PauseMenu` of "HeroVariables". On a title scene
/// it has no TITLE; its options panel has no NEW GAME, which belongs to the title.
class PauseOverlay : public Behavior {
public:
    static void describe(ClassBuilder<PauseOverlay>& c);

    Ref box;     // the column of buttons
    Ref options; // its own options panel, off until OPTIONS

    void created() override;

    void Resume();
    void ShowOptions();
    void BackToTitle();
    void Quit();

private:
    PauseMenu* menu() const;
};

} // namespace vigil
