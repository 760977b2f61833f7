/*
 * Shows rewarded videos and turns their results into buffs. A button's op notes which buff was
 * asked for, the game clock is stopped, and the ads service gets a completion handler that it
 * calls in a later frame. The handler goes to HandleAdResult if the behaviour still exists, else
 * to a fallback that works from the engine alone. Whichever runs must set the time scale back to
 * 1, or the game stays paused. The standalone variant shares the handler but only pauses and
 * resumes.
 */
#include "hud/rewardAds.hpp"

#include "hud/BottomPannelBehavior.hpp"
#include "platform/ads/ads.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"

namespace vigil {

namespace {

// The log line of a result; false for a value that is none of the three, which is ignored.
bool logResult(Log& log, std::int32_t result) {
    switch (static_cast<ShowResult>(result)) {
    case ShowResult::Failed:
        log.error("The ad failed to be shown.");
        return true;
    case ShowResult::Skipped:
        log.info("The ad was skipped before reaching the end.");
        return true;
    case ShowResult::Finished:
        log.info("The ad was successfully shown.");
        return true;
    }
    // Reached because HandleAdResult is also an op taking a plain integer, so a value such as 7
    // can arrive and match no case.
    return false;
}

// Needs only the world, so the fallback can use it when no behaviour is left to ask.
HeroVariables* heroIn(World& world) {
    SceneObject* o = world.find("HeroVariables");
    return o ? o->get<HeroVariables>() : nullptr;
}

// The completion handler given to the ads service. It reaches the behaviour again through a
// reference to its object, since a scene may have been loaded while the video showed; with
// the behaviour gone it still ends the showing for the game as the behaviour would have.
template <class B, class Orphaned> AdsService::Completion completionFor(B& behaviour, Orphaned orphaned) {
    // The behaviour is held through a Ref because the handler runs frames later. The engine is
    // held by plain pointer, so it has to outlive the showing.
    Ref self = &behaviour.object();
    Engine* engine = &behaviour.engine();
    return [self, engine, orphaned](ShowResult result) {
        if (SceneObject* o = self.get())
            if (B* b = o->get<B>()) {
                b->HandleAdResult(static_cast<std::int32_t>(result));
                return;
            }
        orphaned(*engine, result);
    };
}

} // namespace

// --- rewardAds -----------------------------------------------------------------------------------

void rewardAds::describe(ClassBuilder<rewardAds>& c) {
    c.field("variables", &rewardAds::variables);
    c.op("buffSpeedRewarded", &rewardAds::buffSpeedRewarded).op("buffAttackRewarded", &rewardAds::buffAttackRewarded);
    c.op("ShowRewardedAd", &rewardAds::ShowRewardedAd).op("HandleAdResult", &rewardAds::HandleAdResult);
}

// Null both while `variables` is unset and when the object it names carries no HeroVariables, so
// callers test only the result.
HeroVariables* rewardAds::hero() { return variables ? variables->get<HeroVariables>() : nullptr; }

void rewardAds::update() {
    if (!variables) variables = find("HeroVariables");
    // Polled each update, not just on a press: with HouseAds the question itself picks the next
    // film and, in real time, starts reading it ahead.
    if (auto* panel = object().get<BottomPannelBehavior>()) panel->adsAvailable = engine().ads->isReady(kPlacement);
}

void rewardAds::buffSpeedRewarded() {
    // Set before the call, since ShowRewardedAd copies the choice for its fallback.
    fistBuff = true;
    ShowRewardedAd();
}

void rewardAds::buffAttackRewarded() {
    fistBuff = false;
    ShowRewardedAd();
}

void rewardAds::ShowRewardedAd() {
    // Leaves before anything is paused: with no showing requested, no completion would come to
    // resume the game.
    if (!engine().ads->isReady(kPlacement)) return;
    if (!variables) variables = find("HeroVariables");
    HeroVariables* hv = hero();
    if (hv) {
        hv->ads = true;
        hv->stopMusic();
    }
    clock().setTimeScale(0);
    // Copied by value: the fallback runs when this behaviour is gone and its field can no longer
    // be read.
    const bool forSpeed = fistBuff;
    engine().ads->show(kPlacement, completionFor(*this, [forSpeed](Engine& e, ShowResult result) {
                           // The panel went with its scene: resume, and keep a finished video's buff in the hero
                           // state, whose stored timer the next panel takes up.
                           e.clock.setTimeScale(1);
                           HeroVariables* h = heroIn(e.world);
                           if (!h) return;
                           h->playMusic();
                           // A failed or skipped video has resumed the clock and the music by now,
                           // but earns no buff.
                           if (result != ShowResult::Finished) return;
                           if (forSpeed)
                               h->startSpeedBuffTime();
                           else
                               h->startAutoBuffTime();
                           // The scene loaded meanwhile may have a panel of its own. It is told
                           // only after the hero state has started the buff.
                           if (SceneObject* p = e.world.find("BottomPanel"))
                               if (auto* panel = p->get<BottomPannelBehavior>()) {
                                   if (forSpeed)
                                       panel->speedTimerAfterReward();
                                   else
                                       panel->autoTimerAfterReward();
                               }
                       }));
}

void rewardAds::HandleAdResult(std::int32_t result) {
    // An unknown value returns before the clock is touched, so it cannot resume a game that is
    // still paused for a video.
    if (!logResult(log(), result)) return;
    clock().setTimeScale(1);
    if (!variables) variables = find("HeroVariables");
    if (HeroVariables* hv = hero()) hv->playMusic();
    if (static_cast<ShowResult>(result) != ShowResult::Finished) return;

    SceneObject* found = find("HeroVariables");
    auto* hv = found ? found->get<HeroVariables>() : nullptr;
    auto* panel = object().get<BottomPannelBehavior>();
    if (!hv) return;
    // The hero state starts the buff first, then the panel's timer follows. The panel is optional
    // here: without one the buff is still granted.
    if (fistBuff) {
        hv->startSpeedBuffTime();
        if (panel) panel->speedTimerAfterReward();
    } else {
        hv->startAutoBuffTime();
        if (panel) panel->autoTimerAfterReward();
    }
    // Only a finished video gets this far, so after a skipped or failed one the buff windows are
    // left as they were.
    if (panel) panel->closeAllBuffWindows();
}

// --- standaloneRewardAds -------------------------------------------------------------------------

void standaloneRewardAds::describe(ClassBuilder<standaloneRewardAds>& c) {
    c.op("ShowRewardedAd", &standaloneRewardAds::ShowRewardedAd)
        .op("HandleAdResult", &standaloneRewardAds::HandleAdResult);
}

void standaloneRewardAds::ShowRewardedAd() {
    if (!engine().ads->isReady(rewardAds::kPlacement)) return;
    clock().setTimeScale(0);
    // The fallback ignores the result: nothing is granted, so resuming the clock is all there is
    // to do.
    engine().ads->show(rewardAds::kPlacement,
                       completionFor(*this, [](Engine& e, ShowResult) { e.clock.setTimeScale(1); }));
}

void standaloneRewardAds::HandleAdResult(std::int32_t result) {
    if (logResult(log(), result)) clock().setTimeScale(1);
}

} // namespace vigil
