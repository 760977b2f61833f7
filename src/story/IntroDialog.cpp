#include "story/IntroDialog.hpp"

#include "flow/Fading.hpp"
#include "flow/sceneStart.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/input.hpp"
#include "platform/core/log.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

namespace vigil {

namespace {

constexpr double kFirstLineDelay = 1.0;

std::string withLineBreaks(std::string line) {
    const std::string marker = IntroDialog::kLineBreakMarker;
    for (std::size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1))
        line.replace(at, marker.size(), "\n");
    return line;
}

} // namespace

void IntroDialog::describe(ClassBuilder<IntroDialog>& c) {
    c.field("textarea", &IntroDialog::textarea).field("strings", &IntroDialog::strings);
    c.field("stringIndex", &IntroDialog::stringIndex).field("charIndex", &IntroDialog::charIndex);
    c.field("click", &IntroDialog::click).field("arrow", &IntroDialog::arrow).field("toched", &IntroDialog::toched);
    c.op("TouchedScreen", &IntroDialog::TouchedScreen);
}

bool IntroDialog::hasLine() const { return stringIndex >= 0 && static_cast<std::size_t>(stringIndex) < strings.size(); }

const std::string& IntroDialog::currentLine() const { return strings[static_cast<std::size_t>(stringIndex)]; }

std::int32_t IntroDialog::currentLength() const { return static_cast<std::int32_t>(currentLine().size()); }

void IntroDialog::start() {
    if (arrow) arrow->setActive(false);
    audio = object().get<SoundSource>();
    // Only the line showing first gets its breaks; later lines are typed as they stand. Done
    // now rather than when typing begins, so a press in the first second measures the line
    // that will be shown: measured with its markers, it would count a longer line as complete
    // and the ticks would never show it.
    if (hasLine()) {
        std::string& first = strings[static_cast<std::size_t>(stringIndex)];
        first = withLineBreaks(std::move(first));
    }
    startSequence(displayTimer());
}

void IntroDialog::show(std::int32_t characters) {
    setText(textarea, currentLine().substr(0, static_cast<std::size_t>(characters)));
}

void IntroDialog::TouchedScreen() { toched = true; }

Task IntroDialog::displayTimer() {
    co_await wait(kFirstLineDelay);
    if (!hasLine()) {
        log().warning("IntroDialog: the dialog has no line to type");
        co_return;
    }
    for (;;) {
        co_await wait(speed);
        // The text trails the index by one: the first tick shows nothing, and the tick that
        // shows the whole line leaves the index one past it, so later ticks change nothing.
        if (!hasLine() || charIndex > currentLength()) continue;
        show(charIndex);
        if (audio) audio->clip = click;
        ++charIndex;
    }
}

void IntroDialog::update() {
    if (hasLine() && arrow) arrow->setActive(charIndex >= currentLength());

    // A held clock (the pause over the dialogue) holds its keys too: the pause's own controls
    // take theirs through the engine, and nothing under it moves on.
    // Enter (and the pad's A, which is space) confirm everywhere else, so they go on here too:
    // a keyboard player who finds only space and Z working thinks the game froze.
    if (clock().timeScale() > 0 && hasLine() &&
        (input().keyDown(Key::Space) || input().keyDown(Key::Z) || input().keyDown(Key::Enter)))
        advance();

    if (toched) {
        toched = false;
        if (hasLine() && advance()) log().info(leavingTo_);
    }
}

bool IntroDialog::advance() {
    if (charIndex < currentLength()) {
        // The whole line at once, even before typing has begun: the press that completes a line
        // must always show it.
        charIndex = currentLength();
        show(charIndex);
        return false;
    }
    if (static_cast<std::size_t>(stringIndex) + 1 < strings.size()) {
        ++stringIndex;
        charIndex = 0;
        return false;
    }
    return startFade();
}

bool IntroDialog::startFade() {
    // One press is enough to leave: a later press while the fade runs would start it over and
    // could send the fade somewhere else.
    if (fadeStarted_ || world().sceneExitClaimed()) return false;
    SceneObject* holder = find("NextScene");
    const auto* next = holder ? holder->get<NextSceneBehavior>() : nullptr;
    Fading* fading = findFading(*this);
    if (!next || !fading) {
        log().warning("IntroDialog: \"NextScene\" or \"FadeCanvas\" is missing, the dialog cannot leave its scene");
        return false;
    }
    fadeStarted_ = claimSceneExit();
    leavingTo_ = next->next_scene;
    fading->fadeLoad(leavingTo_);
    return true;
}

} // namespace vigil
