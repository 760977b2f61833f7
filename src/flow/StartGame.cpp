#include "flow/StartGame.hpp"

#include "flow/EraseConfirm.hpp"
#include "flow/Fading.hpp"
#include "flow/links.hpp"
#include "platform/core/application.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneCatalogue.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/text.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <limits>
#include <string_view>

namespace vigil {

namespace k = progressKey;

namespace {

std::int32_t minus(std::int32_t v, std::int32_t by) { return saturate(std::int64_t{v} - by); }

} // namespace

void StartGame::created() { variables = find("HeroVariables"); }

HeroVariables* StartGame::hero() const { return variables ? variables->get<HeroVariables>() : nullptr; }

// A save with progress is not wiped by one click: the question comes first.
void StartGame::StartNewGame() {
    if (EraseConfirm::askFirst(*this, "StartGame", "StartNewGameNow")) StartNewGameNow();
}

void StartGame::StartNewGameNow() {
    if (!claimSceneExit()) return;
    if (HeroVariables* hv = hero()) hv->StartNewGame();
    manageScenes();
}

void StartGame::ContinueGame() {
    if (!claimSceneExit()) return;
    if (HeroVariables* hv = hero()) hv->ContinueGame();
    manageScenes();
}

void StartGame::manageScenes() {
    const std::string stage = store().getString(k::currentStage);
    const std::int32_t cutsceneSeen = store().getInt(k::cutscene);
    Fading* fading = findFading(*this);
    if (!fading) {
        log().warning("StartGame: no \"FadeCanvas\", the game cannot leave this scene");
        return;
    }
    if (stage.empty()) {
        fading->fadeLoad(kFirstStage);
        return;
    }
    // The stored name is only ever handed to the loader, which looks it up in the catalogue.
    fading->nextLevelName = cutsceneSeen != 0 ? resumableStage(stage) : kCutsceneScene;
    if (!fading->panel) return;
    fading->panel->setActive(true);
    fading->startSequence(fading->DoFadeIn());
}

void StartGame::ShowOptions() {
    if (optionsPannel) optionsPannel->setActive(true);
    HeroVariables* hv = hero();
    if (!hv) return;
    if (hv->soundActive) {
        hv->playButtonSfx();
        setText(soundBtnText, "ON");
    } else {
        setText(soundBtnText, "OFF");
    }
    if (hv->fxActive) {
        hv->playButtonSfx();
        setText(fxBtnText, "ON");
    } else {
        setText(fxBtnText, "OFF");
    }
}

void StartGame::MoreGames() { app().openUrl(std::string(links::kPublisherBase) + std::string(links::kMoreGamesPath)); }

void StartGame::LikeUs() { app().openUrl(links::kSocialPage); }

void StartGame::proceedToLVLOne() {
    Fading* fading = findFading(*this);
    if (!fading || !claimSceneExit()) return;
    fading->nextLevelName = kFirstStage;
    fading->startSequence(fading->DoFadeIn());
}

void StartGame::proceedToMain() {
    if (claimSceneExit()) loadScene(kTitleAgain);
}

std::string StartGame::resumableStage(const std::string& stored) {
    // The stages are those the scene files declare, spelt as the stage chooser stores them.
    const SceneCatalogue& scenes = world().scenes();
    if (scenes.isStageSpelt(stored)) return stored;
    // A damaged or edited save names no stage: go on in the stage its number gives, else the
    // first, and store that, so the save says where the game really is and this is said once.
    const SceneCatalogue::Scene* numbered = scenes.stage(store().getInt(k::stageNum));
    std::string stage = numbered ? numbered->name : std::string(kFirstStage);
    log().warning("the saved stage \"" + printable(stored, 60) + "\" names no stage; continuing in \"" + stage + "\"");
    store().setString(k::currentStage, stage);
    return stage;
}

std::string StartGame::stageAfterDeath(std::int32_t n) const {
    const SceneCatalogue& scenes = world().scenes();
    if (const SceneCatalogue::Scene* numbered = scenes.stage(n)) return numbered->name;
    // Past the last stage's number a stage number names no scene: the stages are drawn at
    // random from then on. The stage the player was sent to last is the one the death
    // interrupted, the same one a death's own way out reloads; without a usable one, the cycle
    // starts again at the first.
    const std::string stored = store().getString(k::currentStage);
    if (scenes.isStageSpelt(stored)) return stored;
    return kFirstStage;
}

void StartGame::ContinueAfterDeath() {
    // It rolls the stage back: a second press before the scene changes would roll it back again.
    if (!claimSceneExit()) return;
    std::int32_t n = 0;
    {
        // One group: a kill part-way must not leave the stage stepped back without the rest.
        Store::Group whole(store());
        store().setInt(k::knightSp, 0);
        store().setInt(k::archerSp, 0);
        store().setInt(k::mageSp, 0);
        if (HeroVariables* hv = hero()) hv->ContinueGame();

        n = store().getInt(k::stageNum);
        if (n >= 2) {
            store().setInt(k::stageNum, minus(store().getInt(k::stageNum), 1));
            store().setInt(k::dungeonLvl, minus(store().getInt(k::dungeonLvl), 3));
            n -= 1;
        }
    }
    Fading* fading = findFading(*this);
    if (!fading) {
        log().warning("StartGame: no \"FadeCanvas\", the game cannot leave this scene");
        return;
    }
    fading->nextLevelName = stageAfterDeath(n);
    if (!fading->panel) return;
    fading->panel->setActive(true);
    fading->startSequence(fading->DoFadeIn());
}

void StartGame::describe(ClassBuilder<StartGame>& c) {
    using S = StartGame;
    c.field("variables", &S::variables).field("optionsPannel", &S::optionsPannel);
    c.field("soundBtnText", &S::soundBtnText).field("fxBtnText", &S::fxBtnText);
    c.op("StartNewGame", &S::StartNewGame).op("StartNewGameNow", &S::StartNewGameNow);
    c.op("ContinueGame", &S::ContinueGame);
    c.op("manageScenes", &S::manageScenes).op("ShowOptions", &S::ShowOptions);
    c.op("MoreGames", &S::MoreGames).op("LikeUs", &S::LikeUs);
    c.op("proceedToLVLOne", &S::proceedToLVLOne).op("proceedToMain", &S::proceedToMain);
    c.op("ContinueAfterDeath", &S::ContinueAfterDeath);
}

} // namespace vigil
