/*
 * Carries out what the options panel's buttons ask and keeps its labels in step. The music and
 * effects switches belong to the hero state and are copied into the shared settings as they
 * change, while the volumes, the shake and the flashes are changed in the settings directly and
 * drawn again through refresh. The hero state is looked up once, on creation, and each operation
 * tests for it before use. A new game goes through a confirmation that comes back to this class by
 * the name of an operation registered in describe.
 */
#include "state/OptionsBehavior.hpp"

#include "flow/EraseConfirm.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/settings/settings.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <string>

namespace vigil {

namespace {

// Draws a volume as a bar and a number: 70 fills the bar to 0.7 and reads "70". The cast comes
// before the division, since whole-number division would leave the bar empty below 100.
void showVolume(const Ref& slider, std::int32_t volume) {
    if (!slider) return;
    if (SceneObject* fill = slider->child("Fill"))
        if (auto* image = fill->get<Image>()) image->fillAmount = static_cast<float>(volume) / 100.0f;
    setText(slider->child("Value"), std::to_string(volume));
}

} // namespace

void OptionsBehavior::created() { variables = find("HeroVariables"); }

void OptionsBehavior::switchedOn() { refresh(); }

void OptionsBehavior::refresh() {
    const Settings& s = settings();
    // Without a hero state the two switch labels keep the text they had; the labels below need
    // only the settings.
    if (HeroVariables* hv = hero()) {
        setText(soundBtnText, hv->soundActive ? "ON" : "OFF");
        setText(fxBtnText, hv->fxActive ? "ON" : "OFF");
    }
    showVolume(musicSlider, s.musicVolume);
    showVolume(fxSlider, s.effectsVolume);
    // The setting holds the reduction and the label the effect, so the two read opposite ways:
    // reduced shake true shows "OFF".
    setText(shakeBtnText, s.reducedShake ? "OFF" : "ON");
    setText(flashBtnText, s.reducedFlashes ? "DIM" : "FULL");
}

// May be null, so every caller tests it.
HeroVariables* OptionsBehavior::hero() const { return variables ? variables->get<HeroVariables>() : nullptr; }

// A switch clicks only as it goes off, and turning one on is silent. The effects switch clicks
// before it takes effect, so even that click is heard.
void OptionsBehavior::ToggleSound() {
    HeroVariables* hv = hero();
    if (!hv) return;
    if (hv->soundActive) {
        hv->playButtonSfx();
        hv->soundActive = false;
        setText(soundBtnText, "OFF");
    } else {
        hv->soundActive = true;
        setText(soundBtnText, "ON");
    }
    // Copied after the flip, so the settings end with the same value as the hero state.
    settings().musicOn = hv->soundActive;
    settings().touch();
}

void OptionsBehavior::ToggleFx() {
    HeroVariables* hv = hero();
    if (!hv) return;
    if (hv->fxActive) {
        hv->playButtonSfx();
        hv->fxActive = false;
        setText(fxBtnText, "OFF");
    } else {
        hv->fxActive = true;
        setText(fxBtnText, "ON");
    }
    settings().effectsOn = hv->fxActive;
    settings().touch();
}

// `volume` refers to the field inside the settings, so assigning to it changes the setting itself;
// the caller picks which of the two volumes that is.
void OptionsBehavior::stepVolume(std::int32_t& volume, std::int32_t by) {
    // A volume from an edited settings file may sit between the steps: the first press lands on one.
    const std::int32_t from = std::clamp<std::int32_t>(volume, 0, 100);
    // Rounds up for a press of + and down for -, so 73 goes to 80 or 70. A volume already on a
    // step stays equal to `from` and moves a whole step instead: 70 goes to 80 or 60, and 100
    // stays at 100 through the clamp.
    const std::int32_t onStep =
        by > 0 ? (from + kVolumeStep - 1) / kVolumeStep * kVolumeStep : from / kVolumeStep * kVolumeStep;
    volume = std::clamp<std::int32_t>(onStep == from ? from + by : onStep, 0, 100);
    settings().touch();
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    refresh();
}

void OptionsBehavior::MusicVolumeDown() { stepVolume(settings().musicVolume, -kVolumeStep); }
void OptionsBehavior::MusicVolumeUp() { stepVolume(settings().musicVolume, kVolumeStep); }
void OptionsBehavior::FxVolumeDown() { stepVolume(settings().effectsVolume, -kVolumeStep); }
void OptionsBehavior::FxVolumeUp() { stepVolume(settings().effectsVolume, kVolumeStep); }

void OptionsBehavior::ToggleShake() {
    Settings& s = settings();
    s.reducedShake = !s.reducedShake;
    s.touch();
    // Only the click depends on the hero state; the setting has changed either way.
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    refresh();
}

void OptionsBehavior::ToggleFlashes() {
    Settings& s = settings();
    s.reducedFlashes = !s.reducedFlashes;
    s.touch();
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    refresh();
}

void OptionsBehavior::ShowControls() {
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    if (controlsPage) controlsPage->setActive(true);
}

void OptionsBehavior::HideControls() {
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    if (controlsPage) controlsPage->setActive(false);
}

void OptionsBehavior::HideOptions() {
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    // The controls page is closed too, so it is not still up when the panel is next opened.
    if (controlsPage) controlsPage->setActive(false);
    if (optionsPannel) optionsPannel->setActive(false);
}

// The scene stays: the player begins from the title's own buttons.
void OptionsBehavior::StartNewGame() {
    // True means there is nothing to ask, and the new game starts here. Otherwise the confirmation
    // has been given this behaviour and the operation's name, and a YES calls it later.
    if (EraseConfirm::askFirst(*this, "OptionsBehavior", "StartNewGameNow")) StartNewGameNow();
}

void OptionsBehavior::StartNewGameNow() {
    if (HeroVariables* hv = hero()) hv->StartNewGame();
    if (optionsPannel) optionsPannel->setActive(false);
}

void OptionsBehavior::describe(ClassBuilder<OptionsBehavior>& c) {
    using O = OptionsBehavior;
    c.field("variables", &O::variables).field("optionsPannel", &O::optionsPannel);
    c.field("soundBtnText", &O::soundBtnText).field("fxBtnText", &O::fxBtnText);
    c.field("musicSlider", &O::musicSlider).field("fxSlider", &O::fxSlider);
    c.field("shakeBtnText", &O::shakeBtnText).field("flashBtnText", &O::flashBtnText);
    c.field("controlsPage", &O::controlsPage);
    c.op("ToggleSound", &O::ToggleSound).op("ToggleFx", &O::ToggleFx);
    c.op("HideOptions", &O::HideOptions).op("StartNewGame", &O::StartNewGame);
    // Registered although no other operation here looks it up: StartNewGame passes this name as
    // text, so the two strings must stay alike.
    c.op("StartNewGameNow", &O::StartNewGameNow);
    c.op("MusicVolumeDown", &O::MusicVolumeDown).op("MusicVolumeUp", &O::MusicVolumeUp);
    c.op("FxVolumeDown", &O::FxVolumeDown).op("FxVolumeUp", &O::FxVolumeUp);
    c.op("ToggleShake", &O::ToggleShake).op("ToggleFlashes", &O::ToggleFlashes);
    c.op("ShowControls", &O::ShowControls).op("HideControls", &O::HideControls);
}

} // namespace vigil
