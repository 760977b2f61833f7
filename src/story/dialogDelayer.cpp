/*
 * Waits kDelay seconds from the start, then switches on the textbox, the button and the dialog in
 * that order, passing over a Ref that is not set.
 */
#include "story/dialogDelayer.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void dialogDelayer::describe(ClassBuilder<dialogDelayer>& c) {
    c.field("dialog", &dialogDelayer::dialog)
        .field("textbox", &dialogDelayer::textbox)
        .field("button", &dialogDelayer::button);
}

void dialogDelayer::start() { startSequence(showDialog()); }

Task dialogDelayer::showDialog() {
    co_await wait(kDelay);
    for (const Ref* part : {&textbox, &button, &dialog})
        if (*part) (*part)->setActive(true);
}

} // namespace vigil
