#include "state/OptionsBehavior.hpp"

#include "flow/EraseConfirm.hpp"
#include "platform/describe.hpp"
#include "platform/sceneObject.hpp"
#include "platform/widgets.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

namespace {

void writeLabel(const Ref& holder, const char* text) {
    if (!holder) return;
    if (auto* label = holder->get<TextLabel>()) label->text = text;
}

} // namespace

void OptionsBehavior::created() { variables = find("HeroVariables"); }

HeroVariables* OptionsBehavior::hero() const { return variables ? variables->get<HeroVariables>() : nullptr; }

// A switch clicks only as it goes off, and turning one on is silent. The effects switch clicks
// before it takes effect, so even that click is heard.
void OptionsBehavior::ToggleSound() {
    HeroVariables* hv = hero();
    if (!hv) return;
    if (hv->soundActive) {
        hv->playButtonSfx();
        hv->soundActive = false;
        writeLabel(soundBtnText, "OFF");
    } else {
        hv->soundActive = true;
        writeLabel(soundBtnText, "ON");
    }
}

void OptionsBehavior::ToggleFx() {
    HeroVariables* hv = hero();
    if (!hv) return;
    if (hv->fxActive) {
        hv->playButtonSfx();
        hv->fxActive = false;
        writeLabel(fxBtnText, "OFF");
    } else {
        hv->fxActive = true;
        writeLabel(fxBtnText, "ON");
    }
}

void OptionsBehavior::HideOptions() {
    if (HeroVariables* hv = hero()) hv->playButtonSfx();
    if (optionsPannel) optionsPannel->setActive(false);
}

// The scene stays: the player begins from the title's own buttons.
void OptionsBehavior::StartNewGame() {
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
    c.op("ToggleSound", &O::ToggleSound).op("ToggleFx", &O::ToggleFx);
    c.op("HideOptions", &O::HideOptions).op("StartNewGame", &O::StartNewGame);
    c.op("StartNewGameNow", &O::StartNewGameNow);
}

} // namespace vigil
