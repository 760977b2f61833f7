#include "flow/PauseMenu.hpp"

#include "platform/ads/ads.hpp"
#include "platform/core/application.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/settings/settings.hpp"
#include "platform/video/videoPlayer.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

namespace {

bool isTitleScene(std::string_view name) { return name == "scene_enter" || name == "scene_enter_double"; }

} // namespace

// --- PauseMenu -----------------------------------------------------------------------------------

void PauseMenu::update() {
    // The overlay went with its scene (a load asked for in the frame that paused): the game must
    // not stay frozen behind nothing.
    if (paused_ && !shown_) letGo();
    // The overlay's RESUME takes P and the back key while it can be reached; these are the keys
    // nothing on the screen took.
    const bool asked = input().take(Key::Escape) || input().take(Key::P);
    if (paused_) {
        if (asked) Resume();
        return;
    }
    const bool unfocused = input().focusLost() && settings().pauseOnFocusLoss && !app().runInBackground();
    if ((asked || unfocused) && !filmOnScreen()) Pause();
}

// No pause over a film on the whole screen. An advert is a pause of its own, which its end lifts:
// a pause over it would put back the advert's time scale of 0 after the advert had ended. The
// intro plays on real time into the title: a pause over it would hold nothing still and end
// with the title, unpaused. Both are short and end by themselves.
bool PauseMenu::filmOnScreen() {
    if (ads().showing()) return true;
    for (SceneObject* o : world().objects())
        if (const auto* film = o->get<VideoPlayer>(); film && film->isPlaying() && o->activeInHierarchy()) return true;
    return false;
}

void PauseMenu::Pause() {
    if (paused_) return;
    SceneObject* asset = overlay.get();
    if (!asset) {
        log().warning("PauseMenu: no overlay template, the game does not pause");
        return;
    }
    paused_ = true;
    timeScaleBefore_ = clock().timeScale();
    clock().setTimeScale(0);
    if (auto* hv = object().get<HeroVariables>(); hv && hv->backgroundMusic)
        if (auto* music = hv->backgroundMusic->get<SoundSource>(); music && music->isPlaying()) {
            music->pause();
            heldMusic_ = hv->backgroundMusic;
        }
    shown_ = instantiate(*asset, {});
    world().showFocusRing();
}

void PauseMenu::letGo() {
    paused_ = false;
    clock().setTimeScale(timeScaleBefore_);
    if (heldMusic_)
        if (auto* music = heldMusic_->get<SoundSource>()) music->unpause();
    heldMusic_ = Ref();
}

void PauseMenu::Resume() {
    if (!paused_) return;
    if (shown_) destroy(*shown_);
    shown_ = Ref();
    letGo();
}

void PauseMenu::BackToTitle() {
    Resume();
    // Whatever held the game still in the stage stays behind with it.
    clock().setTimeScale(1);
    loadScene(kTitleScene);
}

void PauseMenu::Quit() { app().quit(); }

void PauseMenu::describe(ClassBuilder<PauseMenu>& c) {
    using P = PauseMenu;
    c.field("overlay", &P::overlay);
    c.op("Pause", &P::Pause).op("Resume", &P::Resume).op("BackToTitle", &P::BackToTitle).op("Quit", &P::Quit);
}

// --- PauseOverlay --------------------------------------------------------------------------------

void PauseOverlay::created() {
    // On the title a way to the title is no way out: QUIT takes its place and the column closes up.
    SceneObject* title = box ? box->child("TitleBtn") : nullptr;
    SceneObject* quit = box ? box->child("QuitBtn") : nullptr;
    if (isTitleScene(world().sceneName()) && title && quit) {
        auto* from = title->get<UiRect>();
        auto* to = quit->get<UiRect>();
        auto* column = box->get<UiRect>();
        if (from && to && column) {
            column->height -= to->y - from->y;
            to->y = from->y;
        }
        title->setActive(false);
    }
    if (options)
        if (SceneObject* reset = options->child("ResetBtn")) reset->setActive(false);
}

PauseMenu* PauseOverlay::menu() const {
    SceneObject* hv = find("HeroVariables");
    return hv ? hv->get<PauseMenu>() : nullptr;
}

void PauseOverlay::Resume() {
    if (PauseMenu* m = menu()) m->Resume();
}

void PauseOverlay::ShowOptions() {
    if (options) options->setActive(true);
}

void PauseOverlay::BackToTitle() {
    if (PauseMenu* m = menu()) m->BackToTitle();
}

void PauseOverlay::Quit() {
    if (PauseMenu* m = menu())
        m->Quit();
    else
        app().quit();
}

void PauseOverlay::describe(ClassBuilder<PauseOverlay>& c) {
    using P = PauseOverlay;
    c.field("box", &P::box).field("options", &P::options);
    c.op("Resume", &P::Resume)
        .op("ShowOptions", &P::ShowOptions)
        .op("BackToTitle", &P::BackToTitle)
        .op("Quit", &P::Quit);
}

} // namespace vigil
