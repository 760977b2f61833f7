/*
 * Turns a backup the store offers into a yes-or-no question on screen and carries out the answer.
 * show() copies the template and writes the question, built from the backup's stage and age, into
 * the copy. Yes() asks the store for the backup again, writes its entries back and reloads the
 * current scene. No() leaves the store as it is and closes the question.
 */
#include "flow/RestoreOffer.hpp"

#include "hud/numberText.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>

namespace vigil {

namespace {

// The first stage entry that holds an integer decides; with none, or with a value below 1, the
// result is stage 1.
std::int32_t stageOf(const Store::Backup& b) {
    for (const auto& e : b.entries)
        if (e.key == progressKey::stageNum)
            if (const auto* n = std::get_if<std::int32_t>(&e.value)) return std::max<std::int32_t>(*n, 1);
    return 1;
}

// Divisions round down, so 150 seconds read as "2 MINUTES AGO". Hours run on to 47 (172799
// seconds) and days start at 2, so "1 DAY AGO" does not occur. Ages below a minute, negative ones
// included, give "MOMENTS AGO".
std::string ago(std::int64_t seconds) {
    const auto plural = [](std::int64_t n, const char* unit) {
        return std::to_string(n) + " " + unit + (n == 1 ? "" : "S") + " AGO";
    };
    if (seconds < 60) return "MOMENTS AGO";
    if (seconds < 3600) return plural(seconds / 60, "MINUTE");
    if (seconds < 2 * 86400) return plural(seconds / 3600, "HOUR");
    return plural(seconds / 86400, "DAY");
}

} // namespace

std::string RestoreOffer::questionFor(const Store::Backup& b) {
    return "RESTORE STAGE " + compactNumber(stageOf(b)) + " FROM " + ago(b.secondsOld) + "?";
}

bool RestoreOffer::show(Engine& engine) {
    const Store::Backup* backup = engine.store.offeredBackup();
    if (!backup) return false;
    World& w = engine.world;
    SceneObject* asset = w.prefab(kTemplate);
    if (!asset) {
        engine.log.error(std::string("no template \"") + kTemplate + "\": the backup was not offered");
        return false;
    }
    SceneObject* shown = w.instantiate(*asset, {});
    auto* offer = shown ? shown->get<RestoreOffer>() : nullptr;
    if (!offer) return false;
    setText(offer->question, questionFor(*backup));
    w.showFocusRing();
    return true;
}

void RestoreOffer::Yes() {
    const Store::Backup* backup = store().offeredBackup();
    // The title opens again on the backup: a way out of the scene that writes a whole record.
    if (!backup || !claimSceneExit()) return;
    if (SceneObject* hv = find("HeroVariables"))
        if (auto* hero = hv->get<HeroVariables>()) hero->playButtonSfx();
    {
        // The group's scope ends before the scene is loaded again, so the entries are closed off
        // as one record first.
        Store::Group record(store());
        for (const auto& e : backup->entries) {
            if (const auto* n = std::get_if<std::int32_t>(&e.value))
                store().setInt(e.key, *n);
            else
                store().setString(e.key, std::get<std::string>(e.value));
        }
    }
    log().info("save restored from its backup: stage " + std::to_string(stageOf(*backup)));
    engine().notices.post("RESTORED STAGE " + compactNumber(stageOf(*backup)), 5.0);
    destroy(object());
    loadScene(world().sceneName());
}

// Claims no scene exit, since the scene stays open.
void RestoreOffer::No() {
    if (SceneObject* hv = find("HeroVariables"))
        if (auto* hero = hv->get<HeroVariables>()) hero->playButtonSfx();
    engine().notices.post("NEW GAME STARTED", 4.0);
    destroy(object());
}

void RestoreOffer::describe(ClassBuilder<RestoreOffer>& c) {
    using R = RestoreOffer;
    c.field("question", &R::question);
    c.op("Yes", &R::Yes).op("No", &R::No);
}

} // namespace vigil
