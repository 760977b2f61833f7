// The pause over the game's own scenes: what opens it, what it holds still, and the ways out.

#include "flow/PauseMenu.hpp"

#include "combat/knightBehavior.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "story/IntroDialog.hpp"
#include "support/gameScenes.hpp"

#include <gtest/gtest.h>

namespace vigil::test {
namespace {

// Plays short scripts of keys, button presses and focus loss against loaded scenes, then reads
// back the clock's time scale, the music, the quit request and the scene name. Each test builds
// its scene, opens the overlay, acts on it and checks what the game is left with. Stage loads
// scene_1 and starts the background music at once, because paused music could not be told from
// music that never ran. hero() and music() search the current world on every call, so they hold no
// reference that a scene load could leave dangling.
struct Stage : GameScenes {
    Stage() : GameScenes("scene_1") { hero().playIntroBg(); }
    // The results are used unchecked, so the scene a Stage is in, also after a load, must hold a
    // HeroVariables.
    HeroVariables& hero() { return *world().findAny("HeroVariables")->get<HeroVariables>(); }
    SoundSource& music() { return *hero().backgroundMusic->get<SoundSource>(); }
    bool paused() const { return shows("PauseOverlay"); }
};

TEST(Pause, TheBackKeyPOrStartHoldTheGameAndItsMusicStillUntilResumed) {
    for (Key opener : {Key::Escape, Key::P}) {
        for (Key closer : {Key::Escape, Key::P, Key::Enter, Key::Space}) { // space and A confirm RESUME
            // A new stage for each of the 2 x 4 = 8 key pairs, so no pair inherits the time scale
            // or music state the last one left.
            Stage s;
            s.key(opener);
            ASSERT_TRUE(s.paused());
            EXPECT_EQ(s.ringOn(), "ResumeBtn");
            EXPECT_EQ(s.engine->clock.timeScale(), 0.0f);
            EXPECT_TRUE(s.music().isPaused());
            // Read once the overlay is open. Comparing doubles exactly works because a time scale
            // of 0 adds nothing, not even a rounding error.
            const double at = s.engine->clock.time();
            s.seconds(2);
            EXPECT_EQ(s.engine->clock.time(), at) << "no game time passes";
            s.keys({Key::Num1, Key::U, Key::F}); // the bottom panel's keys reach nothing under the overlay
            EXPECT_TRUE(s.paused());

            s.key(closer);
            EXPECT_FALSE(s.paused());
            EXPECT_EQ(s.engine->clock.timeScale(), 1.0f);
            EXPECT_TRUE(s.music().isPlaying());
            // Escape is among the closers, and closing the overlay with it must not also count as
            // a request to quit.
            EXPECT_FALSE(s.app.quitRequested());
        }
    }
}

TEST(Pause, FocusLossPausesUnlessThePlayerOrTheGameAskedToRunOn) {
    // Only the setting on together with no background run pauses. The third row shows the app's
    // run-in-background flag outranking the setting.
    const struct {
        bool setting, background, pauses;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const auto& c : cases) {
        Stage s;
        s.engine->settings.pauseOnFocusLoss = c.setting;
        s.app.setRunInBackground(c.background);
        s.engine->input.queueFocusLost();
        s.frames(1);
        EXPECT_EQ(s.paused(), c.pauses) << c.setting << c.background;
        s.frames(5);
        EXPECT_EQ(s.paused(), c.pauses) << "the focus coming back does not resume by itself";
    }
}

TEST(Pause, ResumingGivesBackTheTimeScaleAWindowHeld) {
    Stage s;
    s.engine->clock.setTimeScale(0); // a window of the bottom panel is open
    s.key(Key::Escape);
    s.press("ResumeBtn");
    EXPECT_FALSE(s.paused());
    // A resume that simply wrote 1 would pass the first test and fail here: the scale found when
    // the pause opened has to come back.
    EXPECT_EQ(s.engine->clock.timeScale(), 0.0f);
}

TEST(Pause, QuitQuitsAndTitleLeavesForTheTitleRunning) {
    {
        Stage s;
        s.key(Key::Escape);
        s.press("QuitBtn");
        EXPECT_TRUE(s.app.quitRequested());
    }
    {
        Stage s;
        // Starting from 0 separates leaving from resuming: restoring the held scale would give 0,
        // but the title must run at 1.
        s.engine->clock.setTimeScale(0);
        s.key(Key::Escape);
        s.press("TitleBtn");
        EXPECT_EQ(s.world().sceneName(), "scene_enter_double");
        EXPECT_EQ(s.engine->clock.timeScale(), 1.0f);
        EXPECT_FALSE(s.paused());
    }
}

TEST(Pause, KeysAScreenReadsItselfWaitUnderTheOverlay) {
    {
        // The cutscene's dialogue: z moves it on, but not through the pause to the fade out.
        GameScenes s("scene_cutscene");
        // Waits in half-second steps, at most 60 x 0.5 = 30 seconds, and stops as soon as the
        // control shows.
        for (int i = 0; i < 60 && !s.shows("Button"); ++i) s.seconds(0.5);
        ASSERT_TRUE(s.shows("Button")) << "the dialogue's control came";
        // Kept as a reference up to the last check of this block, so the scene must not change
        // before then.
        auto& dialog = *s.world().find("Dialog")->get<IntroDialog>();
        s.key(Key::P);
        ASSERT_TRUE(s.shows("PauseOverlay"));
        // Both indexes are kept, since a key that got through could move charIndex while
        // stringIndex stays the same.
        const auto line = dialog.stringIndex, shown = dialog.charIndex;
        for (int i = 0; i < 12; ++i) s.key(Key::Z);
        EXPECT_EQ(dialog.stringIndex, line);
        EXPECT_EQ(dialog.charIndex, shown);
        s.key(Key::P);
        for (int i = 0; i < 12; ++i) s.key(Key::Z);
        EXPECT_GT(dialog.stringIndex, line) << "resumed, the same keys move it on";
    }
    {
        // The final fight's lose screen: R retries, but not from under the pause.
        GameScenes s("scene_final_fight");
        // One hit large enough to kill outright, yet still below the 32-bit limit of 2147483647.
        // The three seconds after it give the lose screen time to come up.
        s.world().find("Hero")->get<knightBehavior>()->takeEnemyDamage(2000000000);
        s.seconds(3);
        ASSERT_TRUE(s.shows("RebirthBtn"));
        s.key(Key::P);
        ASSERT_TRUE(s.shows("PauseOverlay"));
        s.key(Key::R);
        // The same two frames the resumed press gets below, so an unchanged scene name means no
        // load was asked for, not that one is still pending.
        s.frames(2);
        EXPECT_EQ(s.world().sceneName(), "scene_final_fight");
        s.key(Key::P);
        s.key(Key::R);
        s.frames(2);
        EXPECT_EQ(s.world().sceneName(), "Scene_enter_restart");
    }
}

TEST(Pause, ALoadThatTakesTheOverlayAwayLetsTheGameGo) {
    Stage s;
    s.key(Key::Escape);
    s.world().loadScene("scene_2"); // asked for in the same frame as the pause
    s.frames(2);
    EXPECT_FALSE(s.paused());
    // Nobody pressed resume: when the overlay goes away with its scene, the time scale and the
    // music must still be released.
    EXPECT_EQ(s.engine->clock.timeScale(), 1.0f);
    EXPECT_FALSE(s.music().isPaused());
}

TEST(Pause, OnTheTitleItHasNoTitleAndItsOptionsNoNewGameAndBackClosesOneLayerAtATime) {
    GameScenes s("scene_enter");
    s.key(Key::Escape);
    ASSERT_TRUE(s.shows("PauseOverlay"));
    EXPECT_FALSE(s.shows("PauseOverlay/Box/TitleBtn"));
    const auto options = s.world().screenRect(*s.world().find("PauseOverlay/Box/OptionsBtn"));
    const auto quit = s.world().screenRect(*s.world().find("PauseOverlay/Box/QuitBtn"));
    // Compares top with top, so 15 is the step from one row to the next. A hole left for TITLE
    // would make it larger.
    EXPECT_EQ(quit->top - options->top, 15) << "QUIT closes up under OPTIONS";
    s.press("PauseOverlay/Box/OptionsBtn");
    EXPECT_TRUE(s.shows("PauseOverlay/OptionsPanel"));
    EXPECT_FALSE(s.shows("PauseOverlay/OptionsPanel/ResetBtn"));
    s.press("PauseOverlay/OptionsPanel/ControlsBtn");
    EXPECT_TRUE(s.shows("OptionsPanel/ControlsPage"));
    // Three layers are open, so it takes three presses: the controls page, then the options, then
    // the pause. After each of the first two, the layer beneath must still show.
    s.key(Key::Escape);
    EXPECT_FALSE(s.shows("OptionsPanel/ControlsPage"));
    EXPECT_TRUE(s.shows("PauseOverlay/OptionsPanel"));
    s.key(Key::Escape);
    EXPECT_FALSE(s.shows("PauseOverlay/OptionsPanel"));
    EXPECT_TRUE(s.shows("PauseOverlay"));
    s.key(Key::Escape);
    EXPECT_FALSE(s.shows("PauseOverlay"));
}

} // namespace
} // namespace vigil::test
