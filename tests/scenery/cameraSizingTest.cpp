/*
 * Checks how an orthographic camera's size is worked out from the screen height, passed to a
 * CameraSize keeper and copied from there by other cameras. CameraWorld builds a whole engine
 * around a screen of chosen height; the tests add keeper and cameras in differing order, because a
 * camera may wake before its keeper exists. The scaling factors are static members shared by all
 * PixelPerfectCamera instances, so each CameraWorld resets them.
 */
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/store/memoryStore.hpp"
#include "scenery/CameraSize.hpp"
#include "scenery/GetCameraSize.hpp"
#include "scenery/PixelPerfectCamera.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>

namespace vigil::test {

namespace {

class Screen : public Application {
public:
    int height = 720;
    int screenPixelHeight() const override { return height; }
};

// An engine whose screen is `height` device pixels high, and a fresh start of the class-wide
// factors, as at the start of a run.
struct CameraWorld {
    Registry registry;
    MemoryStore store;
    Log log;
    Screen screen;
    // Built from the four members above and declared last, so it is destroyed before them.
    std::unique_ptr<Engine> engine;

    explicit CameraWorld(int height) {
        registerGame(registry);
        log.quiet(true);
        screen.height = height;
        engine = std::make_unique<Engine>(registry, store, log, screen);
        // Statics outlive the engine: without this reset, the 720 case below would multiply its 5
        // onto the 7.5 left by the 1080 case.
        PixelPerfectCamera::pixelToUnits = 1;
        PixelPerfectCamera::scale = 1;
    }

    World& world() { return engine->world; }

    CameraSize& keeper() { return world().add<CameraSize>(world().create("CameraSize"), "CameraSize"); }

    Camera& camera(const char* name, const char* behaviour, bool orthographic = true) {
        SceneObject& o = world().create(name);
        Camera& c = world().add<Camera>(o, "Camera");
        c.orthographic = orthographic;
        c.orthographicSize = 10;
        // Added last, because the behaviour does its sizing as it is added: projection and
        // starting size must already be in place. The tests rely on this when they check results
        // without running a frame.
        world().addComponent(o, behaviour);
        return c;
    }

    void frame() { world().frame(1.0 / 60.0); }
};

} // namespace

TEST(PixelPerfectCamera, ShowsTheVirtualHeightWhateverTheScreenAndHandsItToTheKeeper) {
    struct Case {
        int height;
        float scale;
    };
    // The factor is the height over 144, so 1080 gives 7.5. Half the height over the factor is the
    // size: 540 / 7.5, 360 / 5 and 72 / 1 all come to 72.
    for (const Case c : {Case{1080, 7.5f}, Case{720, 5}, Case{144, 1}}) {
        CameraWorld w(c.height);
        // Created before the camera, which hands its size over on waking.
        CameraSize& kept = w.keeper();
        Camera& cam = w.camera("Main Camera", "PixelPerfectCamera");
        EXPECT_FLOAT_EQ(PixelPerfectCamera::scale, c.scale) << c.height;
        EXPECT_FLOAT_EQ(PixelPerfectCamera::pixelToUnits, c.scale) << c.height;
        EXPECT_FLOAT_EQ(cam.orthographicSize, 72) << c.height;
        EXPECT_TRUE(kept.setSize);
        EXPECT_FLOAT_EQ(kept.size, 72);
    }
}

TEST(PixelPerfectCamera, ASecondWakeInOneRunMultipliesTheFactorAgain) {
    CameraWorld w(720);
    CameraSize& kept = w.keeper();
    w.camera("First", "PixelPerfectCamera");
    Camera& second = w.camera("Second", "PixelPerfectCamera");
    // Each wake multiplies by 5, so the factor goes 1, 5, 25 and the second size is 360 / 25 =
    // 14.4. The keeper holds the size of the last camera to wake.
    EXPECT_FLOAT_EQ(PixelPerfectCamera::pixelToUnits, 25);
    EXPECT_FLOAT_EQ(second.orthographicSize, 14.4f);
    EXPECT_FLOAT_EQ(kept.size, 14.4f);
}

TEST(PixelPerfectCamera, LeavesAPerspectiveCameraAloneAndFindsALateKeeper) {
    CameraWorld w(720);
    Camera& cam = w.camera("Main Camera", "PixelPerfectCamera", false);
    EXPECT_FLOAT_EQ(cam.orthographicSize, 10);
    EXPECT_FLOAT_EQ(PixelPerfectCamera::pixelToUnits, 1);

    auto* sizing = dynamic_cast<PixelPerfectCamera*>(cam.object().component("PixelPerfectCamera"));
    ASSERT_NE(sizing, nullptr);
    EXPECT_FALSE(sizing->cameraSize);
    CameraSize& kept = w.keeper();
    // The keeper came after the camera woke, so it is found during a frame. It still receives no
    // size, since a perspective camera has none to give.
    w.frame();
    EXPECT_EQ(sizing->cameraSize.get(), &kept.object());
    EXPECT_FALSE(kept.setSize);
}

TEST(GetCameraSize, CopiesTheKeptSizeEveryFrameOnceItIsSet) {
    CameraWorld w(720);
    Camera& cam = w.camera("Main Camera", "GetCameraSize");
    Camera& perspective = w.camera("Other", "GetCameraSize", false);
    w.frame();
    EXPECT_FLOAT_EQ(cam.orthographicSize, 10); // no keeper yet

    CameraSize& kept = w.keeper();
    w.frame();
    EXPECT_FLOAT_EQ(cam.orthographicSize, 10); // a keeper with no size set

    kept.SetCameraSize(36);
    w.frame();
    EXPECT_FLOAT_EQ(cam.orthographicSize, 36);
    kept.SetCameraSize(72);
    w.frame();
    EXPECT_FLOAT_EQ(cam.orthographicSize, 72);
    EXPECT_FLOAT_EQ(perspective.orthographicSize, 10);

    // A keeper switched off is not found: the camera keeps what it has.
    kept.object().setActive(false);
    // Written straight to the field and different from the 72 the camera holds, so a copy would
    // show.
    kept.size = 5;
    w.frame();
    EXPECT_FLOAT_EQ(cam.orthographicSize, 72);
}

} // namespace vigil::test
