/*
 * Plays the knight's side of the cutscene as sequences that attackPosition sets going. makeAttack
 * and backToIdle start each other in turn, each after waiting kStrikeHalf, so strikes fall about
 * 0.5 s, 1.5 s and 2.5 s after the call, and so on. startDialogue waits beside them and does not
 * interrupt the strikes. Nothing here ends the loop, so a second attackPosition call would run a
 * second one next to the first.
 */
#include "story/dummyHero.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/store/store.hpp"
#include "scenery/TitleBackgroundBehavior.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

namespace vigil {

namespace {

// The sign is knocked up and to the right, a little differently at every strike.
constexpr std::int32_t kPushRightMin = 100, kPushRightEnd = 2000;
constexpr std::int32_t kPushUpMin = 5000, kPushUpEnd = 6000;

void show(const Ref& r) {
    if (r) r->setActive(true);
}

void hide(const Ref& r) {
    if (r) r->setActive(false);
}

} // namespace

void dummyHero::describe(ClassBuilder<dummyHero>& c) {
    using H = dummyHero;
    c.field("layer_1", &H::layer_1).field("layer_2", &H::layer_2).field("layer_3", &H::layer_3);
    c.field("weapon", &H::weapon).field("slash", &H::slash).field("shield", &H::shield);
    c.field("idleSlash", &H::idleSlash).field("sign", &H::sign).field("idleSign", &H::idleSign);
    c.field("dialog", &H::dialog).field("textbox", &H::textbox).field("button", &H::button);
    c.op("attackPosition", &H::attackPosition);
}

void dummyHero::start() { animator = object().get<Animator>(); }

// Without an Animator on the object the poses are skipped and the rest of the cutscene still runs.
void dummyHero::setAnimState(std::int32_t value) {
    if (animator) animator->setInteger("AnimState", value);
}

void dummyHero::attackPosition() {
    for (const Ref* layer : {&layer_1, &layer_2, &layer_3})
        if (*layer)
            if (auto* background = (*layer)->get<TitleBackgroundBehavior>()) background->speed = {};
    setAnimState(kStandReady);
    startSequence(makeAttack());
    startSequence(startDialogue());
}

Task dummyHero::makeAttack() {
    co_await wait(kStrikeHalf);
    setAnimState(kStriking);
    show(weapon);

    // Placed before it is shown, so the slash does not appear where the last strike left it.
    if (slash && idleSlash) slash->setPosition(idleSlash->position());
    show(slash);

    if (sign) {
        // Switched off and on again so the sign flies from rest, not with last strike's speed.
        sign->setActive(false);
        if (idleSign) sign->setPosition(idleSign->position());
        sign->setActive(true);
        if (auto* body = sign->get<Body2D>()) {
            // The two pushes are drawn separately, so a far throw is not tied to a high one.
            body->addForce(static_cast<float>(random().range(kPushRightMin, kPushRightEnd)), 0);
            body->addForce(0, static_cast<float>(random().range(kPushUpMin, kPushUpEnd)));
        }
    }

    // backToIdle puts away the weapon and the slash but not the shield, which stays up from the
    // first strike on.
    show(shield);

    if (SceneObject* holder = find("HeroVariables"))
        if (auto* hero = holder->get<HeroVariables>()) hero->playSwordFx();

    // Started as its own sequence, so this one ends here and the endless alternation does not
    // nest.
    startSequence(backToIdle());
}

Task dummyHero::backToIdle() {
    co_await wait(kStrikeHalf);
    setAnimState(kStandReady);
    hide(weapon);
    hide(slash);
    startSequence(makeAttack());
}

Task dummyHero::startDialogue() {
    co_await wait(kDialogueDelay);
    show(dialog);
    show(textbox);
    show(button);
    // Seen: from now on a start skips the cutscene, even if the dialogue is never finished.
    store().setInt(progressKey::cutscene, 1);
}

} // namespace vigil
