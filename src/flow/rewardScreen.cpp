#include "flow/rewardScreen.hpp"

#include "flow/Fading.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/store/store.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <limits>

namespace vigil {

namespace k = progressKey;

void rewardScreen::showRewardScreenAfterDelay() { startSequence(showRewardScreen()); }

Task rewardScreen::showRewardScreen() {
    co_await wait(kLoseScreenDelay);
    if (loseScreen) loseScreen->setActive(true);
    if (dummyBtn) dummyBtn->setActive(true);
}

void rewardScreen::wipeLevelsAndRestartGame() {
    // The rebirth pays: once per scene, however often the button is pressed before it changes.
    if (!claimSceneExit()) return;
    {
        // The stage reset, the count and the reward reach the save together: a rebirth cut short
        // by a kill is either not begun or paid in full.
        Store::Group whole(store());
        store().setString(k::currentStage, kRebirthStage);
        const Balance::Rewards& rewards = balanceOf(*this).rewards;
        store().setInt(k::mobLvl, rewards.rebirthEnemyLevel);
        store().setInt(k::stageNum, 1);

        SceneObject* heroObject = find("HeroVariables");
        if (!heroObject) return;
        const std::int32_t rebirths = store().getInt(k::rebirthCount);
        store().setInt(k::rebirthCount, plusOne(rebirths));
        if (auto* hv = heroObject->get<HeroVariables>()) hv->giveReward(rewards.rebirthCoins);
    }

    // The scene after the cutscene continues the game a second after it opens, and the continue
    // reads back the stage keys written above.
    if (Fading* fading = findFading(*this))
        fading->fadeLoad(kAfterRebirthScene);
    else
        log().warning("rewardScreen: no \"FadeCanvas\", the rebirth stays in this scene");
}

void rewardScreen::describe(ClassBuilder<rewardScreen>& c) {
    c.field("loseScreen", &rewardScreen::loseScreen).field("dummyBtn", &rewardScreen::dummyBtn);
    c.op("showRewardScreenAfterDelay", &rewardScreen::showRewardScreenAfterDelay);
    c.op("wipeLevelsAndRestartGame", &rewardScreen::wipeLevelsAndRestartGame);
}

} // namespace vigil
