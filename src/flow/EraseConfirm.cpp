/*
 * Puts a yes/no question in front of an operation that would wipe the save. When there is progress
 * to lose, askFirst shows the question and stores the asker, its class and the operation's name on
 * it. Yes later invokes that operation by name, while No just closes the question.
 */
#include "flow/EraseConfirm.hpp"

#include "hud/numberText.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>

namespace vigil {

namespace k = progressKey;

bool saveHoldsProgress(Store& s) {
    // Stage 0 or 1 is no progress, but for the keys below any nonzero value counts.
    if (s.getInt(k::stageNum) > 1) return true;
    for (std::string_view key :
         {k::currentCoins, k::strLvl, k::agiLvl, k::hpLvl, k::spLvl, k::swordLvl, k::skillDoubleDamageActive,
          k::skillHealActive, k::killCount, k::deathCount, k::rebirthCount})
        if (s.getInt(key) != 0) return true;
    return false;
}

std::string EraseConfirm::questionFor(Store& s) {
    // A stored stage of 0 reads as 1, so a save with coins but no stage number still names a
    // stage.
    const std::int32_t stage = std::max<std::int32_t>(s.getInt(k::stageNum), 1);
    return "ERASE STAGE " + compactNumber(stage) + ", " + compactNumber(s.getInt(k::currentCoins)) + " COINS?";
}

bool EraseConfirm::askFirst(Behavior& caller, std::string_view className, std::string_view op) {
    if (!saveHoldsProgress(caller.store())) return true;
    World& w = caller.world();
    // One question at a time: a second click on NEW GAME while it is up asks nothing more.
    for (SceneObject* o : w.objects())
        if (o->activeInHierarchy() && !o->destroyed() && o->get<EraseConfirm>()) return false;
    SceneObject* asset = w.prefab(kTemplate);
    if (!asset) {
        // Without its question nothing is erased: a missing template must not cost a save.
        caller.log().error("no template \"" + std::string(kTemplate) + "\": the save was not erased");
        return false;
    }
    SceneObject* shown = w.instantiate(*asset, {});
    auto* ask = shown ? shown->get<EraseConfirm>() : nullptr;
    if (!ask) return false;
    ask->asker = &caller.object();
    ask->askerClass = std::string(className);
    ask->confirmOp = std::string(op);
    setText(ask->question, questionFor(caller.store()));
    w.showFocusRing();
    // False although the question is up: the caller must stop here, as the operation now runs
    // through Yes.
    return false;
}

void EraseConfirm::close() { destroy(object()); }

void EraseConfirm::Yes() {
    close();
    // asker and the names are read after close(), so this relies on destroy leaving the object
    // alive until the call returns. An asker that is gone is passed over without a warning.
    if (asker && !invoke(*asker, confirmOp, {}, askerClass))
        log().warning("EraseConfirm: \"" + asker->path() + "\" has no operation \"" + confirmOp + "\"");
}

void EraseConfirm::No() {
    // The hero state only supplies the click sound; without it the question still closes.
    if (SceneObject* hv = find("HeroVariables"))
        if (auto* hero = hv->get<HeroVariables>()) hero->playButtonSfx();
    close();
}

void EraseConfirm::describe(ClassBuilder<EraseConfirm>& c) {
    using E = EraseConfirm;
    c.field("question", &E::question).field("asker", &E::asker);
    c.field("askerClass", &E::askerClass).field("confirmOp", &E::confirmOp);
    c.op("Yes", &E::Yes).op("No", &E::No);
}

} // namespace vigil
