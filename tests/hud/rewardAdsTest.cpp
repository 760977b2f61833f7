#include "hud/rewardAds.hpp"

#include "hud/BottomPannelBehavior.hpp"
#include "hud/hudMath.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "support/fakeMedia.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace vigil {
namespace {

using B = BottomPannelBehavior;

// The bottom panel with its rewarded video, the hero state with music playing, and an ads
// service the test ends showings of.
struct RewardRig : ::testing::Test {
    test::TestEngine t;
    World& w = t.world();
    test::FakeAds* ads = nullptr;
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SoundSource& music = w.add<SoundSource>(w.create("Music", &hv.object()), "SoundSource");
    B& panel = t.make<B>("BottomPannelBehavior", "BottomPanel");
    rewardAds& reward = w.add<rewardAds>(panel.object(), "rewardAds");
    // What a finished film grants: a fresh buff, as long as the balance gives one.
    const std::int32_t speedFresh = t.balance().buffs.speedSeconds, autoFresh = t.balance().buffs.autoSeconds;

    RewardRig() {
        auto fake = std::make_unique<test::FakeAds>();
        ads = fake.get();
        t.engine->ads = std::move(fake);
        hv.backgroundMusic = &music.object();
        music.clip = "intro";
        music.play();
        for (Ref B::*label : {&B::buff_speed, &B::buff_auto, &B::buff_speed_knightUp, &B::buff_auto_knightUp,
                              &B::doubleSpeedNoAdsCost_txt, &B::autoAttackNoAdsCost_txt})
            panel.*label = &w.add<TextLabel>(w.create("label", &panel.object()), "TextLabel").object();
        for (Ref B::*closed :
             {&B::doubleSpeedWindow, &B::autoAttackWindow, &B::doubleSpeedNoAdsPattern, &B::autoAttackNoAdsPattern,
              &B::doubleSpeedAdsPattern, &B::autoAttackAdsPattern, &B::cancelBtn}) {
            SceneObject& o = w.create("window", &panel.object());
            o.setActive(false);
            panel.*closed = &o;
        }
        hv.coins = hv.current_coins = 500;
        t.frames(2);
    }

    float timeScale() const { return t.engine->clock.timeScale(); }
    int lines(const std::string& text) const { return t.linesSaying(text); }
    /// Opens the 2x-speed window and picks its video, as the player would.
    void watchForSpeed() {
        panel.showBuffSpeedWindow();
        reward.buffSpeedRewarded();
    }
};

TEST_F(RewardRig, TheReadinessOfTheServiceChoosesTheWindowsLayout) {
    EXPECT_TRUE(panel.adsAvailable);
    panel.showBuffSpeedWindow();
    EXPECT_TRUE(panel.doubleSpeedAdsPattern->activeSelf());
    EXPECT_FALSE(panel.doubleSpeedNoAdsPattern->activeSelf());
    panel.closeAllBuffWindows();

    ads->ready = false;
    t.frames(1);
    EXPECT_FALSE(panel.adsAvailable);
    panel.showBuffSpeedWindow();
    EXPECT_FALSE(panel.doubleSpeedAdsPattern->activeSelf());
    EXPECT_TRUE(panel.doubleSpeedNoAdsPattern->activeSelf());
    // The video control of a window opened while ready does nothing once the service is not.
    reward.buffSpeedRewarded();
    EXPECT_EQ(ads->shows, 0);
    EXPECT_EQ(timeScale(), 0.0f); // the window keeps the game paused
    EXPECT_FALSE(hv.ads);
}

TEST_F(RewardRig, WhileTheVideoShowsTheGameIsPausedAndTheMusicHeldStopped) {
    watchForSpeed();
    ASSERT_EQ(ads->shows, 1);
    EXPECT_EQ(ads->placements[0], "rewardedVideo");
    EXPECT_TRUE(hv.ads);
    EXPECT_EQ(timeScale(), 0.0f);
    EXPECT_FALSE(music.isPlaying());
    // Whatever starts the music meanwhile, the hero state stops it again within the frame.
    for (int i = 0; i < 5; ++i) {
        music.play();
        t.frames(1);
        EXPECT_FALSE(music.isPlaying());
    }
    // A second tap while it shows asks for nothing more.
    reward.buffSpeedRewarded();
    EXPECT_EQ(ads->shows, 1);
}

// What players report most about rewarded videos, as a table: whatever the result, the game
// runs again with its music, and only a film watched to its end grants, once.
TEST_F(RewardRig, EveryResultResumesTheGameAndOnlyAFinishedFilmGrants) {
    struct Case {
        ShowResult result;
        const char* line;
        bool granted;
    };
    const Case cases[] = {
        {ShowResult::Finished, "info: The ad was successfully shown.", true},
        {ShowResult::Skipped, "info: The ad was skipped before reaching the end.", false},
        {ShowResult::Failed, "error: The ad failed to be shown.", false},
    };
    for (const Case& c : cases) {
        // Whatever the case before left running ends first.
        hv.speedTimer = 0;
        t.store.setInt("speedTimer", 0);
        t.seconds(2.5);
        ASSERT_FALSE(panel.speedCountdownLive());
        const int playsBefore = music.plays();
        const std::int32_t coinsBefore = hv.current_coins;
        watchForSpeed();
        t.frames(3);
        ads->finish(c.result);
        t.frames(1);
        EXPECT_EQ(lines(c.line), 1) << c.line;
        EXPECT_EQ(timeScale(), 1.0f) << c.line;
        EXPECT_FALSE(hv.ads) << c.line;
        EXPECT_TRUE(music.isPlaying()) << c.line;
        EXPECT_EQ(music.plays(), playsBefore + 1) << c.line; // restarted, the clip it had
        EXPECT_EQ(music.clip, "intro") << c.line;
        EXPECT_EQ(hv.current_coins, coinsBefore) << c.line;
        EXPECT_EQ(hv.speedTimer, c.granted ? speedFresh : 0) << c.line;
        EXPECT_EQ(t.store.getInt("speedTimer"), c.granted ? speedFresh : 0) << c.line;
        // A finished film closes the windows; otherwise the window stays open with the game running.
        EXPECT_EQ(panel.doubleSpeedWindow->activeSelf(), !c.granted) << c.line;
        EXPECT_EQ(panel.speedCountdownLive(), c.granted) << c.line;
        panel.closeAllBuffWindows();
        t.frames(2);
    }
}

TEST_F(RewardRig, AFinishedFilmForAutoAttackStartsItsCountdownAtAFreshBuff) {
    panel.showBuffAutoAttakWindow();
    reward.buffAttackRewarded();
    ads->finish(ShowResult::Finished);
    t.frames(1);
    EXPECT_EQ(hv.autoTimer, autoFresh);
    EXPECT_EQ(hv.speedTimer, 0);
    EXPECT_EQ(panel.buff_auto->get<TextLabel>()->text, hud::buffClock("AUTO: 0", autoFresh));
    EXPECT_FALSE(panel.autoAttackWindow->activeSelf());
}

TEST_F(RewardRig, AFilmFinishedWhileTheBuffStillRunsResetsItsTimeAndKeepsOneCountdown) {
    hv.speedTimer = 3;
    panel.speedTimerAfterReward(); // as a stored buff is resumed on entering the stage
    t.frames(2);
    ASSERT_TRUE(panel.speedCountdownLive());
    watchForSpeed();
    ads->finish(ShowResult::Finished);
    t.frames(1);
    EXPECT_EQ(hv.speedTimer, speedFresh);
    // The live countdown went on from the reset, not from its own old value: one second off
    // each second from the fresh buff's length.
    t.seconds(2.1);
    EXPECT_EQ(hv.speedTimer, speedFresh - 1);
    t.seconds(1);
    EXPECT_EQ(hv.speedTimer, speedFresh - 2);
}

TEST_F(RewardRig, ResultsOutsideTheThreeAndRepeatedCallsGrantNothingMore) {
    watchForSpeed();
    ads->deliverRaw(7); // not a result: ignored, the game stays paused for the real one
    EXPECT_EQ(timeScale(), 0.0f);
    EXPECT_TRUE(hv.ads);
    ads->finish(ShowResult::Finished);
    t.frames(1);
    EXPECT_EQ(hv.speedTimer, speedFresh);
    t.frames(121);
    EXPECT_EQ(hv.speedTimer, speedFresh - 2);
    // A faulty service calling the same handler again with a late result does not reset it.
    reward.HandleAdResult(static_cast<std::int32_t>(ShowResult::Skipped));
    EXPECT_EQ(hv.speedTimer, speedFresh - 2);
}

TEST_F(RewardRig, AHandlerWhosePanelWentWithItsSceneStillResumesTheGameAndKeepsTheBuff) {
    watchForSpeed();
    w.destroy(panel.object());
    t.frames(1);
    ads->finish(ShowResult::Finished);
    t.frames(1);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_FALSE(hv.ads);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(t.store.getInt("speedTimer"), speedFresh); // taken up by the next stage's panel
}

TEST_F(RewardRig, TheStandaloneVideoPausesTheGameAndGrantsNothing) {
    auto& support = t.make<standaloneRewardAds>("standaloneRewardAds", "SupportVideoBtn");
    t.frames(1);
    support.ShowRewardedAd();
    ASSERT_EQ(ads->shows, 1);
    EXPECT_EQ(timeScale(), 0.0f);
    EXPECT_FALSE(hv.ads); // the music is the service's to silence, not the game's
    ads->finish(ShowResult::Finished);
    t.frames(1);
    EXPECT_EQ(timeScale(), 1.0f);
    EXPECT_EQ(lines("info: The ad was successfully shown."), 1);
    EXPECT_EQ(hv.speedTimer, 0);
    EXPECT_EQ(hv.autoTimer, 0);

    ads->ready = false;
    support.ShowRewardedAd();
    EXPECT_EQ(ads->shows, 1);
    EXPECT_EQ(timeScale(), 1.0f);
}

} // namespace
} // namespace vigil
