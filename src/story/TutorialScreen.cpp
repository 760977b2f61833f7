/*
 * Keeps the hint's words in step with the input used last until hideMessage clears shown, after
 * which update returns at once. start saves the label's own text in tapText_ before update can
 * overwrite it, and that copy stands in whenever keysText or padText is empty.
 */
#include "story/TutorialScreen.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/input.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

void TutorialScreen::describe(ClassBuilder<TutorialScreen>& c) {
    c.field("message", &TutorialScreen::message).field("keysText", &TutorialScreen::keysText);
    c.field("padText", &TutorialScreen::padText);
    c.op("hideMessage", &TutorialScreen::hideMessage);
}

void TutorialScreen::start() {
    if (const auto* label = message ? message->get<TextLabel>() : nullptr) tapText_ = label->text;
    const SceneObject* state = find("HeroVariables");
    const auto* hv = state ? state->get<HeroVariables>() : nullptr;
    // Level 1 keeps the hint and level 2 or higher hides it; with no HeroVariables found the hint
    // stays.
    if (hv && hv->currentLvl > 1) hideMessage();
}

void TutorialScreen::update() {
    if (!shown || !message) return;
    const std::string* words = &tapText_;
    switch (input().lastUsed()) {
    case InputKind::Keys:
        words = keysText.empty() ? &tapText_ : &keysText;
        break;
    case InputKind::Pad:
        words = padText.empty() ? &tapText_ : &padText;
        break;
    case InputKind::Tap:
        break;
    }
    // Written only when the text differs, so a frame without a change costs one comparison.
    if (const auto* label = message->get<TextLabel>(); label && label->text != *words) setText(message, *words);
}

void TutorialScreen::hideMessage() {
    // Once only: every later strike in the stage calls this too.
    if (!shown) return;
    shown = false;
    if (message) message->setActive(false);
}

} // namespace vigil
