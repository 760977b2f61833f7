#include "story/TutorialScreen.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void TutorialScreen::describe(ClassBuilder<TutorialScreen>& c) {
    c.field("message", &TutorialScreen::message);
    c.op("hideMessage", &TutorialScreen::hideMessage);
}

void TutorialScreen::hideMessage() {
    // Once only: every later strike in the stage calls this too.
    if (!shown) return;
    shown = false;
    if (message) message->setActive(false);
}

} // namespace vigil
