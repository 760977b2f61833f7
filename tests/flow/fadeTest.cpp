// The fade canvas, the per-scene fade and its direct loads.

#include "flow/LevelChanger.hpp"
#include "flowWorld.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

namespace vigil::test {
namespace {

// Uses the catalogue that knows the flow_ scenes, so loads by those names succeed; it must be set
// before a test starts a load.
struct FadeTest : ::testing::Test {
    FlowWorld f;
    FadeTest() { f.useDataNamedScenes(); }
};

TEST_F(FadeTest, FreshCanvasOpensFromOpaqueOverOneSecondThenSwitchesThePanelOff) {
    Fading& canvas = f.makeCanvas(1);
    f.t.seconds(0.5);
    // The tolerance allows for the half second falling between frames.
    EXPECT_NEAR(FlowWorld::alpha(canvas), 0.5f, 0.03f);
    EXPECT_TRUE(canvas.panel->activeSelf());
    f.t.seconds(0.55);
    EXPECT_EQ(FlowWorld::alpha(canvas), 0.0f);
    EXPECT_FALSE(canvas.panel->activeSelf());
}

TEST_F(FadeTest, FadeInLoadsOneSecondAndEightTenthsAfterItStarts) {
    Fading& canvas = f.settledCanvas();
    // The panel has to be off at first, or the check after the fade-in would not show that it was
    // switched on.
    ASSERT_FALSE(canvas.panel->activeSelf());
    canvas.nextLevelName = "flow_plain";
    canvas.FadeIn();
    EXPECT_TRUE(canvas.panel->activeSelf());

    // The checks bracket both phases. At 0.9 s the panel is still darkening, and at 1.05 s it is
    // opaque. The wait of 0.8 s then ends at 1.8 s, so nothing has loaded at 1.75 s and the scene
    // is there at 1.9 s.
    f.t.seconds(0.9);
    EXPECT_LT(FlowWorld::alpha(canvas), 1.0f);
    f.t.seconds(0.15);
    EXPECT_EQ(FlowWorld::alpha(canvas), 1.0f);
    f.t.seconds(0.7); // 1.75 s in
    EXPECT_TRUE(f.loads.empty());
    f.t.seconds(0.15);
    EXPECT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
    EXPECT_EQ(f.w.sceneName(), "flow_plain");
}

TEST_F(FadeTest, FadeStallsWhileTheGameTimeScaleIsZero) {
    Fading& canvas = f.settledCanvas();
    canvas.nextLevelName = "flow_plain";
    canvas.FadeIn();
    f.t.seconds(0.5);
    const float reached = FlowWorld::alpha(canvas);
    f.t.engine->clock.setTimeScale(0);
    f.t.seconds(5);
    // Exact equality, because a stopped clock must add nothing at all, however long the pause.
    EXPECT_EQ(FlowWorld::alpha(canvas), reached);
    EXPECT_TRUE(f.loads.empty());

    f.t.engine->clock.setTimeScale(1);
    // 0.5 s before the pause and 1.4 s after it make 1.9 s, just past the 1.8 s that the whole
    // fade-in needs.
    f.t.seconds(1.4);
    EXPECT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
}

// An unknown name leaves the panel opaque and the load latch set: further fade-ins do not try
// again until a fade-out has cleared it.
TEST_F(FadeTest, LoadLatchHoldsUntilAFadeOutEnds) {
    Fading& canvas = f.settledCanvas();
    canvas.nextLevelName = "scene_nowhere";
    canvas.FadeIn();
    f.t.seconds(2);
    EXPECT_TRUE(f.logged("error: unknown scene \"scene_nowhere\""));
    EXPECT_TRUE(f.loads.empty());
    EXPECT_EQ(FlowWorld::alpha(canvas), 1.0f);
    EXPECT_TRUE(canvas.panel->activeSelf());
    EXPECT_TRUE(canvas.loadStarted());

    // Remembered so that a second attempt at loading, which might fail again, would show as a new
    // error.
    const int errors = f.t.log.count(LogLevel::Error);
    canvas.nextLevelName = "flow_plain";
    canvas.FadeIn();
    f.t.seconds(2);
    EXPECT_EQ(f.t.log.count(LogLevel::Error), errors);
    EXPECT_TRUE(f.loads.empty());

    canvas.FadeOut();
    f.t.seconds(1.1);
    EXPECT_FALSE(canvas.loadStarted());
    EXPECT_FALSE(canvas.panel->activeSelf());
    // The name was already set to flow_plain during the blocked attempt, so only the cleared latch
    // makes the difference now.
    canvas.FadeIn();
    f.t.seconds(2);
    EXPECT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
}

TEST_F(FadeTest, SecondFadeInDuringTheWaitDoesNotLoadTwice) {
    Fading& canvas = f.settledCanvas();
    canvas.nextLevelName = "flow_plain";
    canvas.FadeIn();
    // Inside the wait, which runs from 1.0 to 1.8 s, when the panel is opaque but the load has not
    // begun.
    f.t.seconds(1.3);
    canvas.FadeIn();
    f.t.seconds(3);
    EXPECT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
}

// Below half opacity the panel lets taps through, so a button can start a fade-in while the
// new scene's fade-out still runs; the two must not hold the panel still between them, and the
// cut-short fade-out still clears the latch of the load that brought the canvas here.
TEST_F(FadeTest, FadeInStartedDuringAFadeOutTakesOverAndLoads) {
    Fading& canvas = f.settledCanvas();
    canvas.fadeLoad("flow_plain");
    f.t.seconds(2);
    ASSERT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
    canvas.FadeOut();
    // The fade-out has come down from 1 to about 0.4.
    f.t.seconds(0.6);
    ASSERT_LT(FlowWorld::alpha(canvas), 0.5f);
    canvas.nextLevelName = "flow_other";
    canvas.FadeIn();
    f.t.seconds(0.3);
    // The fade-in goes on from the opacity it finds: 0.4 + 0.3 = 0.7. Starting again from 0 it
    // would have reached only 0.3.
    EXPECT_GT(FlowWorld::alpha(canvas), 0.5f);
    // From 0.4 the panel needs 0.6 s to close and then the wait of 0.8 s, 1.4 s in all, so the
    // load falls within the 1.6 s given here.
    f.t.seconds(1.3);
    EXPECT_EQ(f.loads, (std::vector<std::string>{"flow_plain", "flow_other"}));
}

TEST_F(FadeTest, CanvasWithoutAPanelWarnsAndStays) {
    // Built by hand because the fixture's helper gives its canvas a panel.
    Fading& canvas = f.w.add<Fading>(f.w.create("FadeCanvas"), "Fading");
    f.t.frames(1);
    canvas.fadeLoad("flow_plain");
    f.t.seconds(2);
    EXPECT_TRUE(f.logged("warning: Fading: the fade canvas has no panel group"));
    EXPECT_TRUE(f.loads.empty());
}

// --- the per-scene fade and LevelChanger ---------------------------------------------------------

struct LocalFadeTest : FadeTest {
    // Declared before the changer so that the canvas exists first. Calling the helper here is
    // possible because `f` belongs to the base, which is already built.
    LocalFadeEffect& local = makeLocal();
    LevelChanger& changer = f.t.make<LevelChanger>("LevelChanger", "Changer");

    LocalFadeEffect& makeLocal() {
        // The name must match, since the level changer looks for "LocalFadeCanvas".
        SceneObject& canvas = f.w.create("LocalFadeCanvas");
        auto& effect = f.w.add<LocalFadeEffect>(canvas, "LocalFadeEffect");
        SceneObject& panel = f.w.create("Panel", &canvas);
        f.w.add<PanelGroup>(panel, "PanelGroup").alpha = 1;
        effect.panel = &panel;
        return effect;
    }
    float alpha() const { return local.panel->get<PanelGroup>()->alpha; }
};

TEST_F(LocalFadeTest, OpensFromOpaqueAndSwitchesThePanelOff) {
    f.t.seconds(0.5);
    EXPECT_TRUE(local.panel->activeSelf());
    f.t.seconds(0.55);
    EXPECT_EQ(alpha(), 0.0f);
    EXPECT_FALSE(local.panel->activeSelf());
}

TEST_F(LocalFadeTest, NextLevelDarkensForOneSecondThenLoadsDirectly) {
    // Lets the opening fade finish, so the panel is off and the darkening starts from clear.
    f.t.seconds(1.1);
    f.w.invoke(changer.object(), "nextLevel", std::string("flow_plain"));
    EXPECT_TRUE(local.panel->activeSelf());
    f.t.seconds(0.95);
    EXPECT_TRUE(f.loads.empty());
    EXPECT_GT(alpha(), 0.9f);
    // 1.05 s in all: unlike the carried canvas, this path does not wait another 0.8 s once the
    // panel is dark.
    f.t.seconds(0.1);
    EXPECT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
}

TEST_F(LocalFadeTest, UnknownSceneLeavesTheLocalPanelOpaque) {
    f.t.seconds(1.1);
    changer.nextLevel("scene_nowhere");
    f.t.seconds(3);
    EXPECT_TRUE(f.logged("error: unknown scene \"scene_nowhere\""));
    EXPECT_TRUE(f.loads.empty());
    // The darkening is not undone when the load fails, so the panel stays closed.
    EXPECT_EQ(alpha(), 1.0f);
    EXPECT_TRUE(local.panel->activeSelf());
}

TEST_F(LocalFadeTest, SceneOneGoesToTheFirstStage) {
    // A separate engine and world, because the fixture's own catalogue was switched to the test
    // scenes. It has no local canvas, so the changer warns but still loads the stage within about
    // a second.
    FlowWorld game; // the catalogue with the game's names
    auto& c = game.t.make<LevelChanger>("LevelChanger", "Changer");
    game.t.frames(1);
    game.w.invoke(c.object(), "sceneOne");
    game.t.seconds(1.05);
    EXPECT_TRUE(game.logged("warning: LevelChanger: no \"LocalFadeCanvas\""));
    EXPECT_EQ(game.loads, std::vector<std::string>{"scene_1"});
}

} // namespace
} // namespace vigil::test
