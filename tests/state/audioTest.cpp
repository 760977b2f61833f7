#include "flow/LevelDetails.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "support/tempFolder.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace vigil {
namespace {

using test::TestEngine;

// Tolerance for volumes summed up over many frames; the saturated ends are compared more strictly.
constexpr float kNear = 1e-4f;

// The tune each scene of the game declares in its file ("music"), and the scenes that declare
// none; a fixture catalogue, so the tests read the rule, not the shipped files.
constexpr std::pair<const char*, const char*> kSceneTunes[] = {
    {"scene_enter", "intro"},
    {"scene_enter_double", "intro"},
    {"scene_1", "intro"},
    {"scene_2", "intro"},
    {"scene_3", nullptr},
    {"scene_4", "hills"},
    {"scene_5", "skyTemple"},
    {"scene_6", "castle"},
    {"scene_7", "cave"},
    {"scene_8", "forest"},
    {"scene_9", "space"},
    {"scene_cutscene", "cutscene"},
    {"scene_final_fight", "cutscene"},
    {"scene_manager", nullptr},
    {"scene_after_cutscene", nullptr},
    {"scene_boss_rush", "boss_rush"}, // a tune of its own: a music file, no hero state field
};

// The hero state with its music source, the clip fields named like their files, and a stage's
// "LevelDetails" whose scene name the tests change as a scene load would.
struct MusicTest : ::testing::Test {
    test::TempFolder data{"music"};
    // Has to stay the first member, because the initialisers below create their objects in it.
    TestEngine t;
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SoundSource& music = t.world().add<SoundSource>(t.world().create("Music"), "SoundSource");
    LevelDetails& details = t.make<LevelDetails>("LevelDetails", "LevelDetails");

    MusicTest() {
        for (const auto& [name, tune] : kSceneTunes)
            data.write(std::string("scenes/") + name + ".json",
                       tune ? std::string("{\"music\": \"") + tune + "\"}" : "{}");
        t.world().setDataDirectory(data.dir());
        hv.backgroundMusic = &music.object();
        hv.intro = "intro";
        hv.hills = "hills";
        hv.skyTemple = "skyTemple";
        hv.castle = "castle";
        hv.cave = "cave";
        hv.forest = "forest";
        hv.space = "space";
        hv.cutscene = "cutscene";
    }

    // Only the name changes and no scene is loaded, so the music source and its state carry on
    // from step to step.
    void scene(const char* name) { details.currentSceneName = name; }
    void timeScale(float s) { t.engine->clock.setTimeScale(s); }
    /// The music as a title scene leaves it: the intro started, full volume.
    void startedAtTitle() {
        scene("scene_enter");
        t.frames(1);
        // A failure here leaves only this helper, not the test that called it.
        ASSERT_TRUE(hv.bgPlaying);
    }
};

TEST_F(MusicTest, NothingPlaysUntilATitleSceneStartsTheIntro) {
    for (const char* title : {"scene_enter", "scene_enter_double"}) {
        SCOPED_TRACE(title);
        // Puts the state back to not started for the second title. The odd clip and the volume of
        // 0.3 are there to show that the start of the intro sets both itself.
        hv.bgPlaying = false;
        music.stop();
        music.clip = "hills";
        music.volume = 0.3f;
        // The play count runs on through both rounds, so it is compared with its value at the
        // start of each.
        const int before = music.plays();

        // A stage reached without the title (a direct start) stays silent.
        scene("scene_4");
        t.frames(10);
        EXPECT_EQ(music.plays(), before);
        EXPECT_FALSE(hv.bgPlaying);

        // A title with the music switched off does not start it either.
        scene(title);
        hv.soundActive = false;
        t.frames(10);
        EXPECT_EQ(music.plays(), before);
        EXPECT_FALSE(hv.bgPlaying);

        hv.soundActive = true;
        t.frames(1);
        EXPECT_TRUE(hv.bgPlaying);
        EXPECT_EQ(music.clip, "intro");
        EXPECT_EQ(music.plays(), before + 1);
        EXPECT_TRUE(music.isPlaying());
        EXPECT_FLOAT_EQ(music.volume, 1) << "full volume at once, not ramped";

        // The intro runs on unbroken through the first stages.
        for (const char* next : {title, "scene_1", "scene_2", "scene_enter_double", "scene_enter"}) {
            // Going back to a title counts as no change while the intro is the current clip, so
            // the count stays at one more than before.
            scene(next);
            t.frames(5);
        }
        EXPECT_EQ(music.plays(), before + 1);
        EXPECT_TRUE(hv.bgPlaying);
    }
}

TEST_F(MusicTest, EachSceneSwitchesToItsTuneAndOnlyAChangeRestartsIt) {
    startedAtTitle();
    struct Step {
        const char* scene;
        const char* clip;
        bool restarts;
    };
    const Step steps[] = {
        {"scene_1", "intro", false},
        {"scene_2", "intro", false},
        {"scene_3", "intro", false},
        {"scene_4", "hills", true},
        {"scene_manager", "hills", false},
        {"scene_5", "skyTemple", true},
        {"scene_6", "castle", true},
        {"scene_7", "cave", true},
        {"scene_8", "forest", true},
        {"scene_9", "space", true},
        {"scene_final_fight", "cutscene", true},
        // Reborn from the final fight: the stage without a tune keeps the cutscene music.
        {"scene_3", "cutscene", false},
        {"scene_cutscene", "cutscene", false},
        {"scene_after_cutscene", "cutscene", false},
        {"scene_enter_double", "intro", true},
        {"scene_enter", "intro", false},
        {"scene_boss_rush", "boss_rush", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.scene);
        const int before = music.plays();
        scene(s.scene);
        t.frames(3);
        EXPECT_EQ(music.clip, s.clip);
        EXPECT_EQ(music.plays(), before + (s.restarts ? 1 : 0));
        EXPECT_TRUE(music.isPlaying());
    }
}

TEST_F(MusicTest, TheSwitchRampsTheVolumeOverGameTime) {
    startedAtTitle();
    hv.soundActive = false;
    // The ramp is 0.4 per second: 1 - 0.4 = 0.6 after one second, and 0 after 2.5 s in all.
    t.seconds(1);
    EXPECT_NEAR(music.volume, 0.6f, kNear);
    t.seconds(1.5);
    EXPECT_NEAR(music.volume, 0, kNear);
    t.seconds(1);
    EXPECT_FLOAT_EQ(music.volume, 0) << "saturates at silence";
    EXPECT_TRUE(music.isPlaying()) << "the tune runs on silently";
    EXPECT_EQ(music.plays(), 1);

    // A paused game does not fade; half speed fades at half the rate.
    hv.soundActive = true;
    timeScale(0);
    t.seconds(2);
    EXPECT_FLOAT_EQ(music.volume, 0);
    timeScale(0.5f);
    // Half speed gives 0.5 * 0.4 = 0.2. The 2.5 s that follow would add 1.0 and reach 1.2, so the
    // volume is held at 1.
    t.seconds(1);
    EXPECT_NEAR(music.volume, 0.2f, kNear);
    timeScale(1);
    t.seconds(2.5);
    EXPECT_FLOAT_EQ(music.volume, 1) << "saturates at full";
    EXPECT_EQ(music.plays(), 1);
}

TEST_F(MusicTest, MusicSwitchedOffKeepsTheOldTuneUntilItIsOnAgain) {
    startedAtTitle();
    scene("scene_5");
    t.frames(1);
    hv.soundActive = false;
    // Longer than the 2.5 s of a full fade, so the volume is at 0 before the scene changes.
    t.seconds(3);
    scene("scene_8");
    t.seconds(2);
    EXPECT_EQ(music.clip, "skyTemple");
    EXPECT_TRUE(music.isPlaying());
    EXPECT_FLOAT_EQ(music.volume, 0);
    const int before = music.plays();

    hv.soundActive = true;
    t.frames(1);
    EXPECT_EQ(music.clip, "forest") << "in the very frame the switch comes on";
    EXPECT_EQ(music.plays(), before + 1);
    // One frame of the ramp, about 0.0067, so the new tune fades in where the intro at a title
    // starts at full volume.
    EXPECT_NEAR(music.volume, 0.4f / 60, kNear) << "and the volume starts to rise";
}

TEST_F(MusicTest, AnAdvertHoldsTheMusicStoppedAndItsEndRestartsTheClip) {
    startedAtTitle();
    scene("scene_6");
    t.frames(1);

    hv.ads = true;
    t.frames(1);
    EXPECT_FALSE(music.isPlaying()) << "stopped at once";
    music.play(); // anything that starts the source meanwhile is silenced the next frame
    t.frames(1);
    EXPECT_FALSE(music.isPlaying());
    // Neither the music switch nor a scene change lets it through.
    hv.soundActive = false;
    scene("scene_7");
    t.frames(2);
    EXPECT_FALSE(music.isPlaying());
    // The change to scene_7 was not acted on during the hold, or the clip would be "cave".
    EXPECT_EQ(music.clip, "castle");
    hv.soundActive = true;
    // The scene goes back to the one whose clip is still set, so the frames after the advert have
    // no reason to change the tune, and the single new play comes from playMusic alone.
    scene("scene_6");

    const int atEnd = music.plays();
    // This call clears `ads` itself; the test does not reset the flag.
    hv.playMusic();
    EXPECT_FALSE(hv.ads);
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(music.clip, "castle");
    EXPECT_EQ(music.plays(), atEnd + 1) << "from the start of the clip";
    t.frames(5);
    EXPECT_EQ(music.plays(), atEnd + 1);
    EXPECT_TRUE(music.isPlaying());
}

TEST_F(MusicTest, WithoutLevelDetailsOnlyTheRampAndTheAdvertHoldRun) {
    startedAtTitle();
    // With the object switched off its scene name is no longer used. The clip set by hand matches
    // neither the intro nor scene_9's "space", so any choice of tune would show.
    details.object().setActive(false);
    music.clip = "hills";
    scene("scene_9");
    hv.soundActive = false;
    t.seconds(1);
    EXPECT_EQ(music.clip, "hills") << "no choice of tune";
    EXPECT_EQ(music.plays(), 1);
    EXPECT_NEAR(music.volume, 0.6f, kNear);

    hv.ads = true;
    t.frames(1);
    EXPECT_FALSE(music.isPlaying()) << "a showing advert is still silenced";
}

TEST_F(MusicTest, MusicOperationsAreCallableByName) {
    music.clip = "space";
    music.volume = 0.5f;
    // No frame runs here, so the result comes from the calls alone, and their order matters:
    // playMusic and playIntroBg each start the source once, which makes 2 plays, and the last one
    // leaves "intro" in place of "space".
    for (const char* op : {"bgFadeIn", "bgFadeOut", "stopMusic", "playMusic", "playIntroBg"})
        EXPECT_TRUE(t.world().invoke(hv.object(), op)) << op;
    EXPECT_TRUE(hv.bgPlaying);
    EXPECT_EQ(music.clip, "intro");
    EXPECT_EQ(music.plays(), 2);
}

} // namespace
} // namespace vigil
