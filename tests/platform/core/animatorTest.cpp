#include "platform/core/animator.hpp"

#include "platform/core/animationLibrary.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "support/tempFolder.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>

namespace vigil::test {

namespace {

// Records the animation events that reach it, and reacts the way the game's ends of clips do.
class ClipListener : public Behavior {
public:
    static void describe(ClassBuilder<ClipListener>& c) {
        c.op("strikeEnded", &ClipListener::strikeEnded).op("step", &ClipListener::step).op("hide", &ClipListener::hide);
    }
    void strikeEnded() {
        calls.push_back("strikeEnded@" + std::to_string(engine().clock.frame()));
        object().get<Animator>()->setInteger("AnimState", 1); // back to walking, as a strike's end does
    }
    void step(std::int32_t n) {
        calls.push_back("step" + std::to_string(n) + "@" + std::to_string(engine().clock.frame()));
    }
    void hide() {
        calls.push_back("hide");
        object().setActive(false);
    }
    std::vector<std::string> calls;
};

struct AnimatorTest : ::testing::Test {
    TestEngine t;
    SceneObject* knight = nullptr;
    Animator* animator = nullptr;
    ClipListener* listener = nullptr;
    Sprite* sprite = nullptr;

    void SetUp() override {
        t.registry.add<ClipListener>("ClipListener");
        knight = &t.world().create("Knight");
        sprite = &t.world().add<Sprite>(*knight, "Sprite");
        animator = &t.world().add<Animator>(*knight, "Animator");
        animator->states = {"strike", "walk", "flash"};
        listener = &t.world().add<ClipListener>(*knight, "ClipListener");
    }
};

} // namespace

TEST(AnimationLibrary, AClipItCannotPlayIsOneErrorNamingTheFileAndTheClip) {
    struct Case {
        std::string clip;
        const char* says;
    };
    const Case cases[] = {
        {R"("still": {"fps": 0, "length": 2})", "fps"},
        {R"("blur": {"fps": 1e9, "length": 2})", "fps"},
        {R"("none": {"fps": 10, "length": 0})", "frame"},
        {R"("late": {"fps": 10, "length": 2, "events": [{"frame": 3, "op": "x"}]})", "outside"},
        // Values that would not even convert: refused before any arithmetic sees them.
        {R"("huge": {"fps": 1e300, "length": 2})", "fps"},
        {R"("long": {"fps": 10, "length": 1e30})", "\"length\""},
        {R"("vast": {"fps": 10, "length": 2147483647})", "\"length\""},
        {R"("far": {"fps": 10, "length": 2, "events": [{"frame": 1e30, "op": "x"}]})", "\"frame\""},
        {R"("arg": {"fps": 10, "length": 2, "events": [{"frame": 1, "op": "x", "int": 3e9}]})", "\"int\""},
        {(R"("deep": {"fps": 10, "length": 2, "x": )" + std::string(5000, '[') + std::string(5000, ']') + "}"),
         "deeper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        TempFolder dir("clips");
        dir.write("bad.json", std::string(R"({"clips": {"fine": {"fps": 10, "length": 1}, )") + c.clip + "}}");
        Log log;
        log.quiet(true);
        log.capture(true);
        AnimationLibrary clips;
        EXPECT_FALSE(clips.loadDirectory(dir.dir(), log));
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("animations/bad.json"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find(c.says), std::string::npos) << log.lines()[0];
    }
}

TEST_F(AnimatorTest, AnEndEventFiresOnceWhenAClipThatDoesNotLoopEnds) {
    animator->AnimState = 0; // strike: 4 frames at 10 fps = 0.4 s
    t.frames(23);
    EXPECT_TRUE(listener->calls.empty());
    t.frames(2); // 24 frames of 1/60 s are 0.4 s
    ASSERT_EQ(listener->calls.size(), 1u);
    EXPECT_EQ(listener->calls[0], "strikeEnded@24");
    EXPECT_EQ(animator->AnimState, 1);
}

TEST_F(AnimatorTest, LoopingClipsShowTheirPicturesAndRepeatTheirEvents) {
    animator->AnimState = 1; // walk: 2 pictures at 10 fps, event at frame 1 every 0.2 s
    t.frames(1);
    EXPECT_EQ(sprite->picture, "walk_0");
    t.frames(6);
    EXPECT_EQ(sprite->picture, "walk_1");
    t.frames(53); // one second in all
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"step7@6", "step7@18", "step7@30", "step7@42", "step7@54"}));
}

TEST_F(AnimatorTest, PicturesGoToTheSpriteElseTheImageAlsoOneAddedLater) {
    SceneObject& icon = t.world().create("Icon");
    auto& iconAnimator = t.world().add<Animator>(icon, "Animator");
    iconAnimator.states = {"strike", "walk"};
    iconAnimator.AnimState = 1;
    t.frames(1);
    auto& image = t.world().add<Image>(icon, "Image");
    t.frames(1);
    EXPECT_EQ(image.picture, "walk_0") << "an Image added after the animator shows its clip";
    auto& late = t.world().add<Sprite>(icon, "Sprite");
    t.frames(6);
    EXPECT_EQ(late.picture, "walk_1") << "a Sprite comes before an Image";
    EXPECT_EQ(image.picture, "walk_0");
}

TEST_F(AnimatorTest, SpeedAndTimeScaleDriveTheClip) {
    animator->AnimState = 0;
    animator->speed = 2; // the 2x-speed buff doubles the animation speed
    t.frames(12);
    EXPECT_EQ(listener->calls.size(), 1u);

    listener->calls.clear();
    animator->setInteger("AnimState", 2);
    t.engine->clock.setTimeScale(0); // a paused game holds every clip where it is
    t.frames(100);
    EXPECT_TRUE(listener->calls.empty());
    t.engine->clock.setTimeScale(1);
    t.frames(2);
    EXPECT_EQ(listener->calls, std::vector<std::string>{"hide"});
    EXPECT_FALSE(knight->activeSelf());
}

TEST_F(AnimatorTest, AHugeSpeedGoesRoundALoopAFewTimesAFrameAndNoMore) {
    // At these speeds taking one cycle's length off the clip's time changes nothing in a float.
    for (const float speed : {1e9f, 1e30f}) {
        SCOPED_TRACE(speed);
        listener->calls.clear();
        animator->AnimState = 1;
        animator->speed = speed;
        t.frames(2);
        EXPECT_LE(listener->calls.size(), 10u) << "five rounds a frame at the most";
        EXPECT_GE(animator->clipTime(), 0.0f);
        EXPECT_LE(animator->clipTime(), 0.2f);
        EXPECT_FALSE(sprite->picture.empty());
    }
}

TEST_F(AnimatorTest, SettingTheSameStateDoesNotRestartTheClip) {
    animator->AnimState = 1;
    t.frames(9);
    const float before = animator->clipTime();
    animator->setInteger("AnimState", 1);
    t.frames(1);
    EXPECT_GT(animator->clipTime(), before);
    animator->setInteger("AnimState", 0);
    t.frames(1);
    EXPECT_NEAR(animator->clipTime(), 1.0f / 60.0f, 1e-5f);
}

TEST_F(AnimatorTest, AHitStopHoldsWhatIsDrawnWhileTheClipAndItsEventsRunOn) {
    animator->AnimState = 1; // walk: walk_0 for 0.1 s, walk_1 (and its event) after
    t.frames(1);
    animator->holdShown(0.15f);
    t.frames(9); // a sixth of a second in all: the clip has moved on, the drawing has not
    EXPECT_EQ(animator->frame(), 1);
    EXPECT_EQ(sprite->picture, "walk_1") << "what the game reads keeps the clip's own time";
    EXPECT_EQ(listener->calls, std::vector<std::string>{"step7@6"}) << "events fire on time";
    EXPECT_EQ(animator->shownFrame(), 0);
    EXPECT_EQ(animator->pictureOf(animator->shownFrame()), "walk_0");
    t.frames(6); // held no longer: drawn 0.15 s behind, round the loop into its last frame
    EXPECT_EQ(animator->frame(), 0);
    EXPECT_EQ(animator->shownFrame(), 1);

    // A clip that starts during a hit-stop is drawn from its start until the hold ends, then
    // plays as it is.
    animator->holdShown(0.1f);
    animator->setInteger("AnimState", 0);
    const auto begins = t.engine->clock.frame() + 1;
    t.frames(3);
    EXPECT_EQ(animator->shownFrame(), 0);
    EXPECT_GT(animator->clipTime(), 0.04f);
    listener->calls.clear();
    t.frames(21); // the strike's 0.4 s are over: it ends on time, the hold costing it nothing
    EXPECT_EQ(listener->calls, std::vector<std::string>{"strikeEnded@" + std::to_string(begins + 23)})
        << "24 frames, as without the hold";
    EXPECT_EQ(animator->shownFrame(), animator->frame()) << "the next clip is drawn as it plays";
}

TEST_F(AnimatorTest, AStateWithoutAClipWarnsOnceAndDoesNothing) {
    animator->AnimState = 9;
    t.frames(30);
    int warnings = 0;
    for (const auto& line : t.log.lines()) warnings += line.find("no clip for AnimState 9") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(listener->calls.empty());
}

} // namespace vigil::test
