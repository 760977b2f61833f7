// The behaviours that open a scene, the splash, objects kept across loads and the stage chooser.

#include "flow/StartGame.hpp"
#include "flow/sceneManager.hpp"
#include "flowWorld.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <functional>

namespace vigil::test {
namespace {

/// The canvas as a fade load leaves it in the next scene: opaque, switched on.
Fading& opaqueAfterLoad(FlowWorld& f) {
    Fading& canvas = f.settledCanvas();
    canvas.panel->setActive(true);
    FlowWorld::group(canvas).setAlpha(1);
    return canvas;
}

struct Opener {
    const char* className;
    bool findsALateCanvas;
};

TEST(SceneOpeners, FadeTheCanvasOutOnceAndOnlyTheLookingOnesWaitForIt) {
    for (const Opener& o : {Opener{"FadeIn", false}, Opener{"FadeOut", true}, Opener{"OpenStageBehavior", true}}) {
        SCOPED_TRACE(o.className);
        {
            FlowWorld f;
            Fading& canvas = opaqueAfterLoad(f);
            f.w.addComponent(f.w.create("Opener"), o.className);
            f.t.seconds(1.1);
            EXPECT_FALSE(canvas.panel->activeSelf());
            // Once only: a panel made opaque again stays so.
            canvas.panel->setActive(true);
            FlowWorld::group(canvas).setAlpha(1);
            f.t.seconds(1.1);
            EXPECT_EQ(FlowWorld::alpha(canvas), 1.0f);
        }
        {
            // The canvas turns up after the scene has started: switched off until then, so
            // nothing can find it, with its own opening long done.
            FlowWorld f;
            Fading& canvas = opaqueAfterLoad(f);
            canvas.object().setActive(false);
            f.w.addComponent(f.w.create("Opener"), o.className);
            f.t.frames(5);
            canvas.object().setActive(true);
            f.t.seconds(1.2);
            EXPECT_EQ(canvas.panel->activeSelf(), !o.findsALateCanvas);
            EXPECT_EQ(f.t.log.count(LogLevel::Warning), 0);
        }
    }
}

// The road into the stored stage after the cutscene, and after a rebirth.
TEST(AfterCutsceneTrigger, FadesInThenContinuesTheSavedGameOneSecondLater) {
    FlowWorld f;
    f.store.setInt("tag", 1);
    f.store.setInt("cutscene", 1);
    f.store.setString("currentStage", "scene_7");
    f.store.setInt("stageNum", 6);
    Fading& canvas = opaqueAfterLoad(f);
    SceneObject& holder = f.w.create("Continue");
    f.w.add<StartGame>(holder, "StartGame");
    f.w.add<AfterCutsceneTrigger>(holder, "AfterCutsceneTrigger");

    f.t.seconds(0.95);
    EXPECT_LT(FlowWorld::alpha(canvas), 0.1f);
    EXPECT_FALSE(f.hv->activeGameTimer);
    f.t.seconds(0.1);
    EXPECT_TRUE(f.hv->activeGameTimer);
    EXPECT_EQ(f.hv->currentLvl, 6);
    EXPECT_EQ(canvas.nextLevelName, "scene_7");
    f.t.seconds(2);
    EXPECT_EQ(f.loads, std::vector<std::string>{"scene_7"});
}

TEST(ContinueOnStart, BothBehavioursContinueAtOnceThroughTheirStartGame) {
    using Wire = std::function<void(FlowWorld&, SceneObject & manager)>;
    const std::vector<std::pair<const char*, Wire>> cases = {
        {"LoadSavedGane",
         [](FlowWorld& f, SceneObject& m) { f.t.make<LoadSavedGane>("LoadSavedGane", "Starter").manager = &m; }},
        {"restartFromLastSaved",
         [](FlowWorld& f, SceneObject& m) {
             f.t.make<restartFromLastSaved>("restartFromLastSaved", "Starter").restartGame = &m;
         }},
    };
    for (const auto& [name, wire] : cases) {
        SCOPED_TRACE(name);
        FlowWorld f;
        Fading& canvas = f.makeCanvas(1);
        SceneObject& manager = f.w.create("Manager");
        f.w.add<StartGame>(manager, "StartGame");
        wire(f, manager);
        f.t.frames(1);
        // A first run: the continue lays down the record, and a fresh record has not seen the cutscene.
        EXPECT_EQ(f.store.getInt("tag"), 1);
        EXPECT_TRUE(f.hv->activeGameTimer);
        EXPECT_EQ(canvas.nextLevelName, "scene_cutscene");
        f.t.seconds(2);
        EXPECT_EQ(f.loads, std::vector<std::string>{"scene_cutscene"});
    }
}

TEST(proceedToLvl, OverridesEveryNameACallerSetsEvenDuringTheWait) {
    FlowWorld f;
    f.useDataNamedScenes();
    auto& pin = f.t.make<proceedToLvl>("proceedToLvl", "Pin");
    pin.level = "flow_plain";
    f.t.frames(3); // no canvas yet: it keeps looking
    Fading& canvas = f.settledCanvas();
    canvas.nextLevelName = "flow_other";
    canvas.FadeIn();
    f.t.seconds(1.2);
    EXPECT_EQ(canvas.nextLevelName, "flow_plain");
    canvas.nextLevelName = "flow_other"; // inside the 0.8 s wait
    f.t.seconds(1);
    EXPECT_EQ(f.loads, std::vector<std::string>{"flow_plain"});
}

TEST(splashScreen, LoadsTheTitleAfterThreeSecondsWhichOpensFromOpaque) {
    FlowWorld f;
    f.t.make<splashScreen>("splashScreen", "Splash");
    f.t.seconds(2.95);
    EXPECT_TRUE(f.loads.empty());
    f.t.seconds(0.1);
    ASSERT_EQ(f.loads, std::vector<std::string>{"scene_enter"});
    SceneObject* panel = f.w.find("FadeCanvas/Panel");
    ASSERT_NE(panel, nullptr);
    f.t.seconds(1.1);
    EXPECT_FALSE(panel->activeSelf());
}

TEST(DontDestroy, KeepsItsObjectAndItsChildrenAcrossALoad) {
    FlowWorld f;
    SceneObject& kept = f.w.create("Kept");
    SceneObject& child = f.w.create("Child", &kept);
    f.w.add<DontDestroy>(kept, "DontDestroy");
    Ref gone = &f.w.create("Gone");
    Ref keptRef = &kept, childRef = &child;
    f.w.loadScene("scene_1");
    f.t.frames(1);
    EXPECT_TRUE(keptRef);
    EXPECT_TRUE(childRef);
    EXPECT_FALSE(gone);
}

// --- the stage chooser ---------------------------------------------------------------------------

TEST(sceneManager, OneStageListLoadsItEvenWhenItIsTheStoredOne) {
    FlowWorld f;
    f.store.setString("currentStage", "scene_3");
    f.t.make<sceneManager>("sceneManager", "Chooser").scenes = {"scene_3"};
    f.t.frames(1);
    EXPECT_EQ(f.loads, std::vector<std::string>{"scene_3"});
    EXPECT_EQ(f.store.getString("currentStage"), "scene_3");
    EXPECT_TRUE(f.logged("info: 1"));
}

TEST(sceneManager, EmptyListStaysAndStoresNothing) {
    FlowWorld f;
    f.w.loadSceneNow("scene_manager");
    f.loads.clear();
    f.store.setString("currentStage", "scene_3");
    // The scene's own chooser has a list; take it away before its first frame.
    f.w.find("Chooser")->get<sceneManager>()->scenes.clear();
    f.t.seconds(1);
    EXPECT_TRUE(f.loads.empty());
    EXPECT_EQ(f.w.sceneName(), "scene_manager");
    EXPECT_EQ(f.store.getString("currentStage"), "scene_3");
}

// The stage just played comes back only when both draws hit it: 1 in n * n, not 1 in n.
TEST(sceneManager, StoredStageIsDrawnAgainOnceSoItRarelyRepeats) {
    FlowWorld f;
    int repeats = 0, draws = 0;
    for (int i = 0; i < 400; ++i) {
        f.store.setString("currentStage", "scene_6");
        f.t.make<sceneManager>("sceneManager", "Chooser").scenes = {"scene_6", "scene_7"};
        f.t.frames(1);
        ++draws;
        if (f.store.getString("currentStage") == "scene_6") ++repeats;
        EXPECT_EQ(f.store.getString("currentStage"), f.loads.back());
    }
    EXPECT_EQ(f.loads.size(), static_cast<std::size_t>(draws));
    EXPECT_GT(repeats, 60);
    EXPECT_LT(repeats, 140);
    EXPECT_TRUE(f.logged("info: 2"));
}

} // namespace
} // namespace vigil::test
