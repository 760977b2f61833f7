#include "flow/LevelChanger.hpp"

#include "flow/Fading.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

void LevelChanger::nextLevel(std::string nextScene) {
    if (claimSceneExit()) startSequence(changeLevel(std::move(nextScene)));
}

void LevelChanger::sceneOne() {
    if (claimSceneExit()) startSequence(changeLevel("scene_1"));
}

Task LevelChanger::changeLevel(std::string nextScene) {
    // The way from the credits back into play: the statistics stopped the play clock, and what
    // follows is play, counted as all play is.
    if (SceneObject* state = find("HeroVariables"))
        if (auto* hv = state->get<HeroVariables>()) hv->StartGameTimer();
    SceneObject* canvas = find("LocalFadeCanvas");
    if (auto* local = canvas ? canvas->get<LocalFadeEffect>() : nullptr) {
        if (local->panel) local->panel->setActive(true);
        local->startSequence(local->JustFadeIn());
    } else {
        log().warning("LevelChanger: no \"LocalFadeCanvas\" to fade, loading \"" + nextScene + "\" without it");
    }
    // The load does not wait for the fade; at ordinary frame times it has just turned opaque.
    co_await wait(kChangeDelay);
    loadScene(nextScene);
}

void LevelChanger::describe(ClassBuilder<LevelChanger>& c) {
    c.op("nextLevel", &LevelChanger::nextLevel).op("sceneOne", &LevelChanger::sceneOne);
}

} // namespace vigil
