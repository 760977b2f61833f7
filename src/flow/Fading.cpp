#include "flow/Fading.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

namespace vigil {

Fading* findFading(const Behavior& from) {
    SceneObject* canvas = from.find("FadeCanvas");
    return canvas ? canvas->get<Fading>() : nullptr;
}

// --- Fading --------------------------------------------------------------------------------------

PanelGroup* Fading::group() const { return panel ? panel->get<PanelGroup>() : nullptr; }

void Fading::start() {
    if (panel) panel->setActive(true);
    proceed = false;
    startSequence(DoFadeOut());
}

void Fading::FadeIn() { startSequence(DoFadeIn()); }

void Fading::FadeOut() { startSequence(DoFadeOut()); }

void Fading::fadeLoad(std::string sceneName) {
    nextLevelName = std::move(sceneName);
    if (panel) panel->setActive(true);
    FadeIn();
}

Task Fading::DoFadeIn() {
    if (!group()) {
        log().warning("Fading: the fade canvas has no panel group to fade, no scene is loaded");
        co_return;
    }
    // A fade-out cut short by this one ends here, and the end of a fade-out clears the latch:
    // otherwise a fade-in started just before it finished would never load.
    if (fadingOut_) proceed = false;
    fadingOut_ = false;
    const std::uint32_t run = ++fadeRun_;
    panel->setActive(true);
    while (PanelGroup* g = group()) {
        if (run != fadeRun_) co_return;
        if (g->alpha < 1) {
            g->setAlpha(g->alpha + clock().delta());
            co_await nextFrame();
            continue;
        }
        // Exactly opaque, and only the first fade-in to get there loads: a second one started
        // while the first one's load is pending must not load again.
        if (g->alpha == 1 && !proceed) {
            proceed = true;
            startSequence(loadlLevelName());
        }
        co_return;
    }
}

Task Fading::loadlLevelName() {
    co_await wait(kLoadDelay);
    // Read only now: a caller may still change the name during the wait.
    loadScene(nextLevelName);
}

Task Fading::DoFadeOut() {
    const std::uint32_t run = ++fadeRun_;
    fadingOut_ = true;
    while (PanelGroup* g = group()) {
        if (run != fadeRun_) co_return;
        if (g->alpha > 0) {
            g->setAlpha(g->alpha - clock().delta());
            co_await nextFrame();
            continue;
        }
        if (g->alpha == 0) panel->setActive(false);
        break;
    }
    if (run != fadeRun_) co_return;
    fadingOut_ = false;
    proceed = false;
}

void Fading::describe(ClassBuilder<Fading>& c) {
    c.field("nextLevelName", &Fading::nextLevelName).field("panel", &Fading::panel);
    c.op("FadeIn", &Fading::FadeIn).op("FadeOut", &Fading::FadeOut);
}

// --- LocalFadeEffect -----------------------------------------------------------------------------

PanelGroup* LocalFadeEffect::group() const { return panel ? panel->get<PanelGroup>() : nullptr; }

void LocalFadeEffect::start() {
    if (panel) panel->setActive(true);
    startSequence(DoFadeOut());
}

void LocalFadeEffect::SimpleFadeIn() { startSequence(JustFadeIn()); }

void LocalFadeEffect::FadeOut() { startSequence(DoFadeOut()); }

Task LocalFadeEffect::JustFadeIn() {
    while (PanelGroup* g = group()) {
        if (g->alpha >= 1) co_return;
        g->setAlpha(g->alpha + clock().delta());
        co_await nextFrame();
    }
}

Task LocalFadeEffect::DoFadeOut() {
    while (PanelGroup* g = group()) {
        if (g->alpha <= 0) {
            panel->setActive(false);
            co_return;
        }
        g->setAlpha(g->alpha - clock().delta());
        co_await nextFrame();
    }
}

void LocalFadeEffect::describe(ClassBuilder<LocalFadeEffect>& c) {
    c.field("panel", &LocalFadeEffect::panel);
    c.op("SimpleFadeIn", &LocalFadeEffect::SimpleFadeIn).op("FadeOut", &LocalFadeEffect::FadeOut);
}

} // namespace vigil
