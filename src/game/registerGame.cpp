/*
 * Ties the name of each game behaviour to its C++ class, so that scene data can attach the
 * behaviour to an object by a plain string. One function does it in a single pass over the
 * registry it is given and keeps no state of its own. The engine's widgets go in first, then the
 * game's classes, one call each. The behaviours meet later, at run time, by finding scene objects
 * and asking them for a component by type.
 */
#include "game/registerGame.hpp"

#include "combat/AnimationBreaker.hpp"
#include "combat/EnemySpawner.hpp"
#include "combat/PlayerManager.hpp"
#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "combat/patrolBehavior.hpp"
#include "combat/slashBehavior.hpp"
#include "combat/weaponBehavior.hpp"
#include "flow/EraseConfirm.hpp"
#include "flow/Fading.hpp"
#include "flow/LevelChanger.hpp"
#include "flow/LevelDetails.hpp"
#include "flow/PauseMenu.hpp"
#include "flow/RestoreOffer.hpp"
#include "flow/SaveSummary.hpp"
#include "flow/StartGame.hpp"
#include "flow/rewardScreen.hpp"
#include "flow/sceneManager.hpp"
#include "flow/sceneStart.hpp"
#include "flow/statsScreen.hpp"
#include "hud/BalanceLine.hpp"
#include "hud/BottomPannelBehavior.hpp"
#include "hud/OpponentPanel.hpp"
#include "hud/ProgressbarBehavior.hpp"
#include "hud/SpecialButtonBehavior.hpp"
#include "hud/StageCue.hpp"
#include "hud/UpgradeBehavior.hpp"
#include "hud/houseAdScreen.hpp"
#include "hud/rewardAds.hpp"
#include "hud/statusBehavior.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/widgets.hpp"
#include "pools/DamageTextbar.hpp"
#include "pools/SpinningCoin.hpp"
#include "pools/debrisBehavior.hpp"
#include "pools/floatEffect.hpp"
#include "pools/objectPool.hpp"
#include "pools/signLifeCicleBehavior.hpp"
#include "pools/specialEffectBehavior.hpp"
#include "scenery/AnimStarfield.hpp"
#include "scenery/BackgroundBehavior.hpp"
#include "scenery/BackgroundManager.hpp"
#include "scenery/CameraShake.hpp"
#include "scenery/CameraSize.hpp"
#include "scenery/GetCameraSize.hpp"
#include "scenery/LandscapeMover.hpp"
#include "scenery/PixelPerfectCamera.hpp"
#include "scenery/RandomSprite.hpp"
#include "scenery/ScreenEdgeMarker.hpp"
#include "scenery/TitleBackgroundBehavior.hpp"
#include "scenery/spyObject.hpp"
#include "state/OptionsBehavior.hpp"
#include "state/heroVariables.hpp"
#include "story/IntroDialog.hpp"
#include "story/StreamVideo.hpp"
#include "story/TutorialScreen.hpp"
#include "story/dialogDelayer.hpp"
#include "story/dummyDemon.hpp"
#include "story/dummyHero.hpp"
#include "story/logoTransitionEffect.hpp"

namespace vigil {

// The string and the template argument are separate, and the compiler doesn't compare them: a
// class renamed in C++ still builds with its old string here, and scene data goes on using that
// string. A new behaviour needs its header included above and a line of its own here.
void registerGame(Registry& r) {
    // Behaviours below work on widgets that sit beside them in the scene: BalanceLine writes the
    // TextLabel of its own object, and OpponentPanel fades its PanelGroup.
    registerWidgets(r);
    r.add<HouseAdScreen>("HouseAdScreen");
    // This names the class. The HUD's find("HeroVariables") looks for a scene object spelled the
    // same way and then asks it for this component, so the two names have to be kept apart when
    // either changes.
    r.add<HeroVariables>("HeroVariables");
    r.add<OptionsBehavior>("OptionsBehavior");
    r.add<AnimationBreaker>("AnimationBreaker");
    r.add<PlayerManager>("PlayerManager");
    r.add<knightBehavior>("knightBehavior");
    r.add<patrolBehavior>("patrolBehavior");
    r.add<slashBehavior>("slashBehavior");
    r.add<weaponBehavior>("weaponBehavior");
    r.add<objectPool>("objectPool");
    r.add<enemyBehavior>("enemyBehavior");
    // OpponentPanel and ProgressbarBehavior reach this through the object in their `pool` field,
    // not by its registered name.
    r.add<EnemySpawner>("EnemySpawner");
    r.add<DamageTextbar>("DamageTextbar");
    r.add<lvlSignBehavior>("lvlSignBehavior");
    r.add<debrisBehavior>("debrisBehavior");
    r.add<signLifeCicleBehavior>("signLifeCicleBehavior");
    r.add<specialEffectBehavior>("specialEffectBehavior");
    r.add<SpinningCoin>("SpinningCoin");
    r.add<floatEffect>("floatEffect");
    // Its place after EnemySpawner in this list doesn't settle which of the two steps first. That
    // follows a scene's creation order, which is why the bar asks for the quota again while it is
    // 0.
    r.add<ProgressbarBehavior>("ProgressbarBehavior");
    r.add<statusBehavior>("statusBehavior");
    r.add<OpponentPanel>("OpponentPanel");
    r.add<StageCue>("StageCue");
    r.add<SpecialButtonBehavior>("SpecialButtonBehavior");
    r.add<UpgradeBehavior>("UpgradeBehavior");
    // The spelling is part of the name that scene data uses, so correcting it here alone would
    // break the match. The same goes for LoadSavedGane and signLifeCicleBehavior.
    r.add<BottomPannelBehavior>("BottomPannelBehavior");
    r.add<RandomSprite>("RandomSprite");
    r.add<spyObject>("spyObject");
    r.add<CameraShake>("CameraShake");
    r.add<ScreenEdgeMarker>("ScreenEdgeMarker");
    r.add<CameraSize>("CameraSize");
    r.add<GetCameraSize>("GetCameraSize");
    r.add<PixelPerfectCamera>("PixelPerfectCamera");
    r.add<TutorialScreen>("TutorialScreen");
    r.add<StreamVideo>("StreamVideo");
    r.add<rewardAds>("rewardAds");
    r.add<standaloneRewardAds>("standaloneRewardAds");
    r.add<logoTransitionEffect>("logoTransitionEffect");
    r.add<IntroDialog>("IntroDialog");
    r.add<dialogDelayer>("dialogDelayer");
    r.add<dummyHero>("dummyHero");
    r.add<dummyDemon>("dummyDemon");
    r.add<BackgroundBehavior>("BackgroundBehavior");
    r.add<AnimStarfield>("AnimStarfield");
    r.add<TitleBackgroundBehavior>("TitleBackgroundBehavior");
    r.add<BackgroundManager>("BackgroundManager");
    r.add<LandscapeMover>("LandscapeMover");
    r.add<LevelDetails>("LevelDetails");
    r.add<Fading>("Fading");
    r.add<LocalFadeEffect>("LocalFadeEffect");
    r.add<FadeIn>("FadeIn");
    r.add<FadeOut>("FadeOut");
    r.add<OpenStageBehavior>("OpenStageBehavior");
    r.add<AfterCutsceneTrigger>("AfterCutsceneTrigger");
    r.add<LoadSavedGane>("LoadSavedGane");
    r.add<restartFromLastSaved>("restartFromLastSaved");
    r.add<proceedToLvl>("proceedToLvl");
    r.add<NextSceneBehavior>("NextSceneBehavior");
    r.add<LevelChanger>("LevelChanger");
    r.add<sceneManager>("sceneManager");
    r.add<splashScreen>("splashScreen");
    r.add<DontDestroy>("DontDestroy");
    r.add<StartGame>("StartGame");
    r.add<EraseConfirm>("EraseConfirm");
    r.add<SaveSummary>("SaveSummary");
    r.add<RestoreOffer>("RestoreOffer");
    r.add<BalanceLine>("BalanceLine");
    r.add<PauseMenu>("PauseMenu");
    r.add<PauseOverlay>("PauseOverlay");
    r.add<rewardScreen>("rewardScreen");
    r.add<statsScreen>("statsScreen");
    // Declared in flow/statsScreen.hpp beside statsScreen, so it has no include of its own name
    // above.
    r.add<RestartGame>("RestartGame");
}

} // namespace vigil
