#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>

namespace vigil {

class PanelGroup;

/// The full-screen fade on "FadeCanvas", the one road to a scene change by fade: a caller sets
/// `nextLevelName` and starts `DoFadeIn`; the panel turns opaque over 1 s of game time and the
/// scene loads 0.8 s after that. Every scene that brings a fresh canvas opens from opaque.
class Fading : public Behavior {
public:
    static void describe(ClassBuilder<Fading>& c);

    static constexpr double kLoadDelay = 0.8;

    std::string nextLevelName;
    Ref panel; // carries the PanelGroup whose opacity fades

private:
    bool proceed = false;

public:
    void start() override;

    void FadeIn();
    void FadeOut();

    Task DoFadeIn();
    Task DoFadeOut();
    Task loadlLevelName();

    /// The whole fade load in one call: the name, the panel on, the fade-in.
    void fadeLoad(std::string sceneName);
    /// Whether a fade-in has started a load that no fade-out has cleared since.
    bool loadStarted() const { return proceed; }

private:
    PanelGroup* group() const;

    // A new fade ends the one running, so a fade-in and a fade-out never hold the panel still
    // between them; each fade remembers the number it started under and stops once it moves on.
    std::uint32_t fadeRun_ = 0;
    bool fadingOut_ = false;
};

/// The per-scene fade on "LocalFadeCanvas", for `LevelChanger`'s direct loads.
class LocalFadeEffect : public Behavior {
public:
    static void describe(ClassBuilder<LocalFadeEffect>& c);

    Ref panel;

    void start() override;

    void SimpleFadeIn();
    void FadeOut();

    Task JustFadeIn();
    Task DoFadeOut();

private:
    PanelGroup* group() const;
};

/// The `Fading` of the running scene's "FadeCanvas", or null.
Fading* findFading(const Behavior& from);

} // namespace vigil
