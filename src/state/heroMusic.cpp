#include "state/heroVariables.hpp"

#include "flow/LevelDetails.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

#include <string_view>

// The music half of the hero state: the volume ramp and the choice of tune by scene, run from
// the per-frame step, and the operations the rewarded advert stops and restarts it with.

namespace vigil {

namespace {

// 0 to full volume in 2.5 s of game time.
constexpr float kFadePerSecond = 0.4f;

struct SceneMusic {
    std::string_view scene;
    std::string HeroVariables::*clip;
};

// Scenes left out (the stage chooser, "scene_3", the statistics) keep whatever was playing.
constexpr SceneMusic kSceneMusic[] = {
    {"scene_enter_double", &HeroVariables::intro}, {"scene_enter", &HeroVariables::intro},
    {"scene_1", &HeroVariables::intro},            {"scene_2", &HeroVariables::intro},
    {"scene_4", &HeroVariables::hills},            {"scene_5", &HeroVariables::skyTemple},
    {"scene_6", &HeroVariables::castle},           {"scene_7", &HeroVariables::cave},
    {"scene_8", &HeroVariables::forest},           {"scene_9", &HeroVariables::space},
    {"scene_cutscene", &HeroVariables::cutscene},  {"scene_final_fight", &HeroVariables::cutscene}};

} // namespace

SoundSource* HeroVariables::musicSource() const { return backgroundMusic ? backgroundMusic->get<SoundSource>() : nullptr; }

void HeroVariables::bgFadeIn() {
    SoundSource* music = musicSource();
    if (music && music->volume < 1) music->setVolume(music->volume + kFadePerSecond * clock().delta());
}

void HeroVariables::bgFadeOut() {
    SoundSource* music = musicSource();
    if (music && music->volume > 0) music->setVolume(music->volume - kFadePerSecond * clock().delta());
}

void HeroVariables::playIntroBg() {
    bgPlaying = true;
    SoundSource* music = musicSource();
    if (!music) return;
    music->setVolume(1);
    music->clip = intro;
    music->play();
}

void HeroVariables::stopMusic() {
    if (SoundSource* music = musicSource()) music->stop();
}

void HeroVariables::playMusic() {
    ads = false;
    if (SoundSource* music = musicSource()) music->play();
}

void HeroVariables::rampMusic() {
    // Switching the music off only fades it: the clip runs on silently, so switching back on
    // picks the tune up where it has got to.
    if (soundActive) bgFadeIn();
    else bgFadeOut();
}

void HeroVariables::chooseMusic() {
    const SceneObject* detailsObject = find(detailsName_);
    const LevelDetails* details = detailsObject ? detailsObject->get<LevelDetails>() : nullptr;
    if (details && soundActive && !ads) {
        const std::string_view scene = details->currentSceneName;
        if (!bgPlaying) {
            // Nothing plays until a title scene has started the music.
            if (scene == "scene_enter_double" || scene == "scene_enter") playIntroBg();
            return;
        }
        for (const SceneMusic& entry : kSceneMusic) {
            if (entry.scene != scene) continue;
            const std::string& clip = this->*entry.clip;
            SoundSource* music = musicSource();
            // Only a change of tune restarts it, so the intro runs on unbroken from the title
            // into the first stages.
            if (music && music->clip != clip) {
                music->stop();
                music->clip = clip;
                music->play();
            }
            return;
        }
        return;
    }
    // Held stopped every frame, so nothing that starts the source meanwhile gets heard over the advert.
    if (ads) stopMusic();
}

} // namespace vigil
