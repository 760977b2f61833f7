/*
 * Drives the intro film and the logo's shine through whole frames of a test engine, and checks
 * them by the scenes that load, the lines that are logged and the state of the animator. The film
 * tests share a rig whose video back end is a fake reading one FakeFilm by reference, so a test
 * shapes the film first, calls begin(), and may still change the film's state while it runs. Time
 * is game time stepped by the test, so each expectation sits a little before or after a known
 * moment. The logo tests use a second rig with the game's own data and follow the shine through
 * several 5 s cycles.
 */
#include "story/StreamVideo.hpp"

#include "platform/core/animationLibrary.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/core/worldHooks.hpp"
#include "platform/video/videoPlayer.hpp"
#include "story/logoTransitionEffect.hpp"
#include "support/fakeMedia.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace vigil::test {

namespace {

// The first scene with its film: "Splash" carries StreamVideo and shows the film on "Film".
struct IntroRig {
    TestEngine t;
    FakeFilm film;
    std::vector<std::string> loads;
    StreamVideo* video = nullptr;
    RawImage* image = nullptr;

    // The fake back end has to be in place before begin() runs the first frame, in which
    // StreamVideo asks for its film. The scene hook captures this, so the rig must stay where it
    // was built.
    IntroRig() {
        t.engine->video = std::make_unique<FakeVideo>(film);
        t.world().setDataDirectory(std::filesystem::path(VIGIL_TEST_DATA_DIR) / "flow_catalogue");
        t.world().hooks().onSceneLoaded = [this](const std::string& name) { loads.push_back(name); };
    }
    // Kept apart from the constructor so that a test can first set the film's length, state or
    // stall, or the video host. The image is assigned before the first frame runs; video and image
    // stay null until this call.
    void begin() {
        SceneObject& splash = t.world().create("Splash");
        SceneObject& shown = t.world().create("Film", &splash);
        image = &t.world().add<RawImage>(shown, "RawImage");
        video = &t.world().add<StreamVideo>(splash, "StreamVideo");
        video->image = &shown;
        t.frames(1);
    }
    int lines(const std::string& text) const { return t.linesSaying(text); }
    // Callers pass this text without the level prefix, such as "info: ", that they give to
    // lines().
    int linesStarting(const std::string& text) const { return t.linesWith(text); }
};

} // namespace

TEST(StreamVideo, APreparedFilmPlaysToItsEndThenTheTitleLoads) {
    IntroRig rig;
    rig.film.length = 2;
    rig.begin();
    EXPECT_TRUE(rig.t.app.runInBackground());
    EXPECT_EQ(rig.lines("info: Preparing Video"), 0); // prepared at once: no wait
    EXPECT_EQ(rig.lines("info: Done Preparing Video"), 1);
    EXPECT_EQ(rig.lines("info: Playing Video"), 1);
    ASSERT_TRUE(rig.image->texture);
    EXPECT_EQ(rig.image->texture->width, 2);
    // The game's default host is its own video folder.
    ASSERT_EQ(rig.film.opened.size(), 1u);
    EXPECT_NE(rig.film.opened[0].find("video/intro/648x432_v1.m4v"), std::string::npos) << rig.film.opened[0];

    // At 1.5 s the 2 s film is still running; one more second takes it to 2.5 s, past its end.
    rig.t.seconds(1.5);
    EXPECT_TRUE(rig.loads.empty());
    EXPECT_GT(rig.lines("warning: Video Time: 1"), 0);
    rig.t.seconds(1);
    // Comparing the whole list also catches a title that loads twice.
    EXPECT_EQ(rig.loads, std::vector<std::string>{"scene_enter"});
    EXPECT_EQ(rig.lines("info: Done Playing Video"), 1);
    EXPECT_FALSE(rig.t.app.runInBackground());
}

TEST(StreamVideo, AFilmThatIsNotReadyWaitsOneSecondOnceAndAFailureGoesStraightToTheTitle) {
    struct Case {
        const char* name;
        VideoStream::State atStart;
        VideoStream::State afterWait; // what the film has become by the end of the 1 s wait
        double titleBy;               // latest seconds of game time until the title loads
        double notBefore;
    };
    // The windows follow from the 1 s wait and the fake film's default length of 2 s. A failed
    // film reaches the title at about 1 s, between 0.95 and 1.1; one that opens during the wait
    // needs about 1 + 2 = 3 s, between 2.9 and 3.2.
    const Case cases[] = {
        {"never opens", VideoStream::State::Opening, VideoStream::State::Failed, 1.1, 0.95},
        {"refused at once", VideoStream::State::Failed, VideoStream::State::Failed, 1.1, 0.95},
        {"opens during the wait", VideoStream::State::Opening, VideoStream::State::Ready, 3.2, 2.9},
    };
    for (const Case& c : cases) {
        IntroRig rig;
        rig.film.state = c.atStart;
        rig.begin();
        EXPECT_EQ(rig.lines("info: Preparing Video"), 1) << c.name;
        EXPECT_EQ(rig.lines("info: Done Preparing Video"), 0) << c.name;
        // The stream reads its state from the rig's film on each call, so this change reaches one
        // that is already open.
        rig.film.state = c.afterWait;
        rig.t.seconds(c.notBefore);
        EXPECT_TRUE(rig.loads.empty()) << c.name;
        rig.t.seconds(c.titleBy - c.notBefore);
        EXPECT_EQ(rig.loads, std::vector<std::string>{"scene_enter"}) << c.name;
        EXPECT_EQ(rig.lines("info: Preparing Video"), 1) << c.name; // the wait happens once at most
        EXPECT_EQ(rig.lines("info: Done Playing Video"), 1) << c.name;
        if (c.afterWait == VideoStream::State::Failed) {
            // One warning names the address and the reason.
            EXPECT_EQ(rig.linesStarting("648x432_v1.m4v: cannot be opened"), 1) << c.name;
        }
    }
}

// A skip ends the film as its end does: the Part's lines, then the title, whatever skipped it.
TEST(StreamVideo, ATapAKeyOrAPressDuringThePreparationSkipsToTheTitle) {
    struct Case {
        const char* name;
        VideoStream::State atStart;
        double at; // seconds of game time when the player presses
        bool tap;
        Key key;
    };
    const Case cases[] = {
        {"a tap while it plays", VideoStream::State::Ready, 0.5, true, Key::Space},
        {"enter while it plays", VideoStream::State::Ready, 0.5, false, Key::Enter},
        {"escape, which the pause would take", VideoStream::State::Ready, 0.5, false, Key::Escape},
        {"a key while it is being prepared", VideoStream::State::Opening, 0.3, false, Key::Q},
    };
    for (const Case& c : cases) {
        IntroRig rig;
        // Far longer than the test runs: the last press comes at 0.5 s and the check at about 1.6
        // s, so a title by then is due to the skip and not to the film's end.
        rig.film.length = 6;
        rig.film.state = c.atStart;
        rig.begin();
        rig.t.seconds(c.at);
        // Changes the preparation case alone, whose film becomes ready at 0.3 s, inside the 1 s
        // wait; the 1.1 s that follow run past the end of that wait.
        rig.film.state = VideoStream::State::Ready;
        if (c.tap)
            rig.t.engine->input.queueTap({80, 72});
        else
            rig.t.engine->input.queueKey(c.key);
        rig.t.seconds(1.1);
        EXPECT_EQ(rig.loads, std::vector<std::string>{"scene_enter"}) << c.name;
        for (const char* line : {"info: Done Preparing Video", "info: Playing Video", "info: Done Playing Video"})
            EXPECT_EQ(rig.lines(line), 1) << c.name << ": " << line;
        EXPECT_EQ(rig.linesStarting("the intro film is still not done"), 0) << c.name;
    }
}

// A host that trickles holds the film open long past its length: the title comes at the
// deadline, with one warning, and a film whose length never comes has a deadline too.
TEST(StreamVideo, AFilmThatDoesNotEndByItsLengthAndAFewSecondsGivesWayToTheTitle) {
    struct Case {
        const char* name;
        double length;
        double deadline;
    };
    const Case cases[] = {
        {"a 6 s film", 6, 6 + StreamVideo::kGrace},
        {"no length known", 0, StreamVideo::kUnknownLengthLimit},
    };
    for (const Case& c : cases) {
        IntroRig rig;
        rig.film.length = c.length;
        // Without the stall the fake would report its end once its length is reached, which for a
        // length of 0 is at once, and the deadline would never be tested.
        rig.film.stalls = true;
        rig.begin();
        // Checks 0.1 s before the deadline and 0.1 s after it, so a title that comes early fails
        // as well as one that comes late.
        rig.t.seconds(c.deadline - 0.1);
        EXPECT_TRUE(rig.loads.empty()) << c.name;
        rig.t.seconds(0.2);
        EXPECT_EQ(rig.loads, std::vector<std::string>{"scene_enter"}) << c.name;
        EXPECT_EQ(rig.linesStarting("the intro film is still not done after"), 1) << c.name;
        EXPECT_EQ(rig.lines("info: Done Playing Video"), 1) << c.name;
    }
}

TEST(StreamVideo, AHostThatIsNotAllowedFailsWithoutBeingOpened) {
    IntroRig rig;
    rig.t.engine->settings.videoHost = "http://example.org";
    rig.begin();
    rig.t.seconds(1.2);
    // The fake records each address it is asked to open, so an empty list shows that the refusal
    // came before the back end was reached.
    EXPECT_TRUE(rig.film.opened.empty());
    EXPECT_EQ(rig.loads, std::vector<std::string>{"scene_enter"});
    EXPECT_EQ(rig.linesStarting("http://example.org/intro/648x432_v1.m4v: plain http:// is only for this machine"), 1);
}

// --- the logo's shine ----------------------------------------------------------------------------

namespace {

// The logo object with its image, animator and shine effect, run for one frame so that the first 5
// s cycle is under way when a test starts.
struct LogoRig {
    TestEngine t;
    Animator* animator = nullptr;
    logoTransitionEffect* shine = nullptr;

    LogoRig() {
        t.world().setDataDirectory(std::filesystem::path(VIGIL_GAME_DATA_DIR));
        SceneObject& logo = t.world().create("Shine");
        t.world().add<Image>(logo, "Image");
        animator = &t.world().add<Animator>(logo, "Animator");
        // The order matters: the tests read AnimState 0 as rest and 1 as the shine.
        animator->states = {"logo_rest", "logo_shine"};
        shine = &t.world().add<logoTransitionEffect>(logo, "logoTransitionEffect");
        t.frames(1);
    }
};

} // namespace

TEST(LogoShine, ShinesEveryFiveSecondsAndComesBackToRestByItself) {
    LogoRig rig;
    ASSERT_TRUE(rig.t.world().animations().find("logo_shine"));
    rig.t.seconds(4.9);
    EXPECT_EQ(rig.animator->AnimState, 0);
    rig.t.seconds(0.2);
    EXPECT_EQ(rig.animator->AnimState, 1);
    // The resting picture, "logo_shine_blank", has this prefix too, so it is AnimState that tells
    // shine from rest.
    EXPECT_EQ(rig.animator->picture().rfind("logo_shine_", 0), 0u);
    rig.t.seconds(1.0); // the glint's clip is shorter than a second
    EXPECT_EQ(rig.animator->AnimState, 0);
    EXPECT_EQ(rig.animator->picture(), "logo_shine_blank");
    // Now at 10.1 s: the second shine is due about 5 s after the first began, not 5 s after its
    // clip ended.
    rig.t.seconds(4.0);
    EXPECT_EQ(rig.animator->AnimState, 1);
}

TEST(LogoShine, EachMakeShineAddsAnIndependentCycle) {
    LogoRig rig;
    rig.t.seconds(2);
    rig.shine->makeShine();
    rig.shine->makeShine();
    // The first cycle, and the two added at 2 s, each keep their own 5 s.
    EXPECT_EQ(rig.t.world().runningSequences(), 3u);
    // At 5.1 s the first cycle shines alone, and by 6.1 s it is back at rest, which leaves a gap
    // before the added cycles are due at 2 + 5 = 7 s.
    rig.t.seconds(3.1);
    EXPECT_EQ(rig.animator->AnimState, 1);
    rig.t.seconds(1.0);
    EXPECT_EQ(rig.animator->AnimState, 0);
    rig.t.seconds(1.0); // 7.1 s: the added cycles shine
    EXPECT_EQ(rig.animator->AnimState, 1);
    // Still three after every cycle has shone: a shine neither ends its cycle nor leaves an extra
    // one running.
    EXPECT_EQ(rig.t.world().runningSequences(), 3u);
}

} // namespace vigil::test
