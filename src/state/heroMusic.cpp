#include "flow/LevelDetails.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneCatalogue.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"

#include <string_view>

// The music half of the hero state: the volume ramp and the choice of tune by scene, run from
// the per-frame step, and the operations the rewarded advert stops and restarts it with.

namespace vigil {

namespace {

// 0 to full volume in 2.5 s of game time.
constexpr float kFadePerSecond = 0.4f;

struct Tune {
    std::string_view name;
    std::string HeroVariables::*clip;
};

// The hero state's tunes, which a scene's "music" names; their clips are the hero state's scene
// data. A name that is none of these is a music file of its own.
constexpr Tune kTunes[] = {{"intro", &HeroVariables::intro},         {"hills", &HeroVariables::hills},
                           {"skyTemple", &HeroVariables::skyTemple}, {"castle", &HeroVariables::castle},
                           {"cave", &HeroVariables::cave},           {"forest", &HeroVariables::forest},
                           {"space", &HeroVariables::space},         {"cutscene", &HeroVariables::cutscene}};

} // namespace

SoundSource* HeroVariables::musicSource() const {
    return backgroundMusic ? backgroundMusic->get<SoundSource>() : nullptr;
}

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
    if (soundActive)
        bgFadeIn();
    else
        bgFadeOut();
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
        // A scene that names no tune (the stage chooser, "scene_3", the statistics) keeps
        // whatever was playing.
        const std::string_view tune = world().scenes().music(scene);
        if (tune.empty()) return;
        const std::string* heroClip = nullptr;
        for (const Tune& t : kTunes)
            if (t.name == tune) heroClip = &(this->*t.clip);
        const std::string_view clip = heroClip ? std::string_view(*heroClip) : tune;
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
    // Held stopped every frame, so nothing that starts the source meanwhile gets heard over the advert.
    if (ads) stopMusic();
}

} // namespace vigil
