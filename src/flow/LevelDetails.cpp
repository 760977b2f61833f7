#include "flow/LevelDetails.hpp"

#include "combat/EnemySpawner.hpp"
#include "combat/knightBehavior.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

namespace vigil {

void LevelDetails::describe(ClassBuilder<LevelDetails>& c) {
    using L = LevelDetails;
    c.field("pool", &L::pool).field("currentSceneName", &L::currentSceneName);
    c.field("nextSceneName", &L::nextSceneName).field("currentLevelNum", &L::currentLevelNum);
    c.op("nextLevel", &L::nextLevel).op("restartLevel", &L::restartLevel).op("backToMain", &L::backToMain);
}

namespace {

bool knightAlive(const SceneObject* hero) {
    if (!hero || hero->tag() != "Knight") return false;
    const auto* knight = hero->get<knightBehavior>();
    return knight && !knight->death;
}

} // namespace

void LevelDetails::nextLevel() {
    SceneObject* heroState = find("HeroVariables");
    HeroVariables* hv = heroState ? heroState->get<HeroVariables>() : nullptr;
    if (!hv) {
        log().warning("LevelDetails: no \"HeroVariables\", the stage cannot be left");
        return;
    }

    if (!knightAlive(find("Hero"))) {
        if (!claimSceneExit()) return;
        // Back into the stage the death interrupted, with the counters as last written: what the
        // stage gained in memory only is lost.
        const std::string stage = store().getString(progressKey::currentStage);
        hv->resetStageNumAndMobLvl();
        hv->playButtonSfx();
        loadScene(stage);
        return;
    }

    if (nextSceneName.empty() || !claimSceneExit()) return;
    if (nextSceneName == kStageChooser) {
        // The stage number, the enemy level and the stage the chooser draws as it starts go
        // together: a kill between them would replay the old stage under the new number.
        world().groupWritesIntoNextScene();
        hv->increaseAndSaveStageNum();
        if (const auto* spawner = pool ? pool->get<EnemySpawner>() : nullptr)
            store().setInt(progressKey::mobLvl, spawner->mobsLvl);
        else
            log().warning("LevelDetails: no EnemySpawner on the pool, the enemy level is not saved");
        hv->playButtonSfx();
        loadScene(kStageChooser);
        return;
    }
    hv->increaseStageNum();
    hv->playButtonSfx();
    loadScene(nextSceneName);
}

void LevelDetails::restartLevel() {
    if (claimSceneExit()) loadScene("scene_1");
}

void LevelDetails::backToMain() {
    if (!claimSceneExit()) return;
    SceneObject* heroState = find("HeroVariables");
    if (auto* hv = heroState ? heroState->get<HeroVariables>() : nullptr) hv->playButtonSfx();
    // The stage may have been left from a paused window.
    clock().setTimeScale(1);
    loadScene("scene_enter_double");
}

} // namespace vigil
