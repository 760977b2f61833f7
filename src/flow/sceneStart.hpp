#pragma once

// The small behaviours that open a scene: clearing the fade, continuing the saved game, holding
// a scene name for others, and keeping an object alive across loads.

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <string>

namespace vigil {

/// Fades the fade canvas out as the scene starts; a scene without one is left alone.
class FadeIn : public Behavior {
public:
    static void describe(ClassBuilder<FadeIn>& c);

    Ref fadeCanvas;

    void start() override;
};

/// Fades the fade canvas out once, from the first frame in which it is found.
class FadeOut : public Behavior {
public:
    static void describe(ClassBuilder<FadeOut>& c);

    Ref fadeCanvas;

private:
    bool call = false;

public:
    void start() override;
    void update() override;
};

/// Fades the fade canvas out as soon as it is found; a stage's opening.
class OpenStageBehavior : public Behavior {
public:
    static void describe(ClassBuilder<OpenStageBehavior>& c);

    Ref fading;

    void update() override;
};

/// Opens the scene after the cutscene (and after a rebirth): fades in, and one second later
/// continues the saved game through the `StartGame` beside it.
class AfterCutsceneTrigger : public Behavior {
public:
    static void describe(ClassBuilder<AfterCutsceneTrigger>& c);

    static constexpr double kContinueDelay = 1.0;

    void start() override;

private:
    Task nextStage();
};

/// Continues the saved game the moment its scene starts.
class LoadSavedGane : public Behavior {
public:
    static void describe(ClassBuilder<LoadSavedGane>& c);

    Ref manager; // carries StartGame

    void start() override;
};

/// The same as `LoadSavedGane`, for the restart scene.
class restartFromLastSaved : public Behavior {
public:
    static void describe(ClassBuilder<restartFromLastSaved>& c);

    Ref restartGame; // carries StartGame

    void start() override;
};

/// Pins the fade canvas's next scene to `level`, whatever a caller in this scene sets.
class proceedToLvl : public Behavior {
public:
    static void describe(ClassBuilder<proceedToLvl>& c);

    Ref fadeCanvas;
    std::string level;

    void start() override;
    void update() override;
};

/// Holds the scene the intro dialog leads to.
class NextSceneBehavior : public Behavior {
public:
    static void describe(ClassBuilder<NextSceneBehavior>& c);

    std::string next_scene;
};

/// The splash: the title follows after three seconds.
class splashScreen : public Behavior {
public:
    static void describe(ClassBuilder<splashScreen>& c);

    static constexpr double kSplashSeconds = 3.0;

    void start() override;

private:
    Task enterTitleScreen();
};

/// Keeps its object, and everything under it, alive across scene loads.
class DontDestroy : public Behavior {
public:
    static void describe(ClassBuilder<DontDestroy>& c);

    void created() override;
};

} // namespace vigil
