/*
 * Checks picture lists, a marker that follows its target and a camera shake, each by setting
 * fields, running frames and reading what changed. The picture tests start sprite and image from
 * the same placeholder picture, so a write to either can be told apart. The shake tests hang a
 * camera under a moved rig and measure its local distance from a known rest position, counting
 * frames against the shake's remaining time. Tests that depend on random draws go through many
 * seeds or compare two engines.
 */
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "scenery/CameraShake.hpp"
#include "scenery/RandomSprite.hpp"
#include "scenery/spyObject.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vigil {
namespace {

struct SceneryTest : ::testing::Test {
    test::TestEngine t;

    int warnings() const { return t.warnings(); }
};

// --- picture lists -------------------------------------------------------------------------------

struct PictureHolder {
    RandomSprite* list;
    Sprite* sprite;
    Image* image;
};

// Fills in the list and preset before the first frame, because the start acts on them then. Sprite
// and image both begin as "scene", which is not in the lists used here, so a change to either
// shows.
PictureHolder makeHolder(test::TestEngine& t, std::int32_t preset, std::vector<std::string> pictures) {
    auto& r = t.make<RandomSprite>("RandomSprite", "Holder");
    r.sprites = std::move(pictures);
    r.currentSprite = preset;
    auto& sprite = t.world().add<Sprite>(r.object(), "Sprite");
    auto& image = t.world().add<Image>(r.object(), "Image");
    sprite.picture = image.picture = "scene";
    return {&r, &sprite, &image};
}

TEST_F(SceneryTest, TheStartPicksAPictureOnlyWhenAskedToOrWhenThePresetIsTooLarge) {
    const std::vector<std::string> four = {"p0", "p1", "p2", "p3"};
    struct Row {
        std::int32_t preset;
        std::int32_t after; // -1: any of 0..3
        const char* shown;  // on the sprite; nullptr: the drawn one
    };
    // With four pictures, 5 and 7 fall back to the last index, 3. The preset 4 equals the list's
    // size and is still left alone, as are valid indexes and -3. The preset that asks for a draw,
    // -1, is tried over many seeds further down.
    const Row rows[] = {{7, 3, "p3"},    {5, 3, "p3"},    {4, 4, "scene"},
                        {2, 2, "scene"}, {0, 0, "scene"}, {-3, -3, "scene"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.preset);
        test::TestEngine e;
        PictureHolder h = makeHolder(e, r.preset, four);
        e.frames(1);
        EXPECT_EQ(h.list->currentSprite, r.after);
        EXPECT_EQ(h.sprite->picture, r.shown);
        EXPECT_EQ(h.image->picture, "scene") << "the start never touches the image";
    }

    std::vector<int> seen(4, 0);
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        test::TestEngine e(seed);
        PictureHolder h = makeHolder(e, -1, four);
        e.frames(1);
        // These two stop the test on a bad index, because the lines after them use it to read four
        // and seen.
        ASSERT_GE(h.list->currentSprite, 0);
        ASSERT_LT(h.list->currentSprite, 4);
        EXPECT_EQ(h.sprite->picture, four[static_cast<std::size_t>(h.list->currentSprite)]);
        ++seen[static_cast<std::size_t>(h.list->currentSprite)];
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n > 0; })) << "every picture can come up";
}

TEST_F(SceneryTest, TheChangeOperationsSetTheImageAndRefuseIndexesOutsideTheList) {
    PictureHolder h = makeHolder(t, 0, {"empty", "slime", "butterfly"});
    t.frames(1);
    h.list->changeEnemyPortrait(2);
    EXPECT_EQ(h.image->picture, "butterfly");
    // The same kind of change, this time called by name through the world with the index packed in
    // an Arg.
    EXPECT_TRUE(t.world().invoke(h.list->object(), "changeSprite", Arg{std::int32_t{1}}));
    EXPECT_EQ(h.image->picture, "slime");
    EXPECT_EQ(h.sprite->picture, "scene");
    EXPECT_EQ(warnings(), 0);

    // 3 is the first index past a list of three and -1 lies below it. Both leave "slime" in place,
    // and together they account for the two warnings.
    h.list->changeSprite(3);
    h.list->changeEnemyPortrait(-1);
    EXPECT_EQ(h.image->picture, "slime");
    EXPECT_EQ(warnings(), 2);
}

TEST_F(SceneryTest, AnEmptyPictureListWarnsInsteadOfReadingPastIt) {
    // Both presets make the start act on the empty list: -1 asks for a draw, 3 is too large. The
    // two warnings expected cover the start and the changeSprite(0) call together.
    for (std::int32_t preset : {-1, 3}) {
        test::TestEngine e;
        PictureHolder h = makeHolder(e, preset, {});
        e.frames(1);
        h.list->changeSprite(0);
        EXPECT_EQ(h.sprite->picture, "scene");
        EXPECT_EQ(h.image->picture, "scene");
        EXPECT_EQ(e.log.count(LogLevel::Warning), 2) << preset;
    }
}

// --- spawn marker --------------------------------------------------------------------------------

TEST_F(SceneryTest, TheMarkerFollowsItsTargetSideways) {
    auto& spy = t.make<spyObject>("spyObject", "SpawnMarker");
    spy.object().setPosition({1, 2, 3});
    t.frames(1);
    EXPECT_EQ(spy.object().position(), (Vec3{1, 2, 3})) << "no target: stay";

    SceneObject& enemy = t.world().create("Enemy");
    // Every coordinate differs from the marker's (1, 2, 3), so the expected (90, 2, 3) proves that
    // x alone is taken over.
    enemy.setPosition({90, -40, 8});
    spy.target = &enemy;
    t.frames(1);
    EXPECT_EQ(spy.object().position(), (Vec3{90, 2, 3}));

    enemy.setActive(false);
    enemy.setPosition({120, 0, 0});
    t.frames(1);
    EXPECT_EQ(spy.object().position().x, 120) << "a switched-off target still has a position";
}

// --- camera shake --------------------------------------------------------------------------------

struct ShakeTest : SceneryTest {
    SceneObject& rig = t.world().create("CameraRig");
    CameraShake* shake = nullptr;
    const Vec3 rest{4, 5, -10};

    ShakeTest() {
        // The rig stands away from the origin so that local and world positions differ: a camera
        // at rest is at x = 4 locally and at 104 in the world.
        rig.setPosition({100, 0, 0});
        SceneObject& camera = t.world().create("Main Camera", &rig);
        // Set before the shake is added, since the shake takes its rest position when it is
        // switched on.
        camera.setLocalPosition(rest);
        shake = &t.world().add<CameraShake>(camera, "CameraShake");
    }
    SceneObject& camera() const { return shake->object(); }
    // Measured in local space, so the rig's own position plays no part.
    float offset() const { return (camera().localPosition() - rest).length(); }
};

TEST_F(ShakeTest, AShakeJittersAroundTheRestPositionThenSnapsBack) {
    shake->shakeDuration = 0.5f;
    float largest = 0;
    // At 60 frames a second, 29 frames take about 0.483 s of the 0.5 s, so the shake is still
    // running; the two frames after the loop carry it past the end.
    for (int i = 0; i < 29; ++i) {
        t.frames(1);
        ASSERT_LE(offset(), shake->shakeAmount + 1e-4f);
        largest = std::max(largest, offset());
    }
    // The bound inside the loop would also hold for a camera that never moved, so this asks for
    // real movement.
    EXPECT_GT(largest, 0.1f);
    EXPECT_GT(shake->shakeDuration, 0);
    t.frames(2);
    EXPECT_EQ(shake->shakeDuration, 0);
    EXPECT_EQ(camera().localPosition(), rest);
    EXPECT_EQ(camera().position(), (Vec3{104, 5, -10}));
}

TEST_F(ShakeTest, ReducedShakeHoldsTheViewStillWhileTheShakeRunsItsTimeAndItsDraws) {
    t.engine->settings.reducedShake = true;
    shake->shakeDuration = 0.5f;
    for (int i = 0; i < 29; ++i) {
        t.frames(1);
        ASSERT_EQ(camera().localPosition(), rest);
    }
    EXPECT_GT(shake->shakeDuration, 0);
    t.frames(2);
    EXPECT_EQ(shake->shakeDuration, 0);
    // The same numbers were drawn as with the view shaking, so what follows plays out alike.
    test::TestEngine plain;
    SceneObject& other = plain.world().create("Main Camera");
    plain.world().add<CameraShake>(other, "CameraShake").shakeDuration = 0.5f;
    // 31 frames match the 29 + 2 run above, and both engines use the default seed. The rig missing
    // here makes no difference to the draws, and the next number from each generator agrees if
    // both have drawn equally often.
    plain.frames(31);
    EXPECT_EQ(t.engine->random.range(0, 1000000), plain.engine->random.range(0, 1000000));
}

TEST_F(ShakeTest, ARequestDuringAShakeRestartsTheTimeAndAFasterDecayShortensIt) {
    shake->StartShake();
    // Leaves about 0.2 s, so adding would give 0.7 where a restart gives 0.5. The 0.45 s run
    // afterwards would outlast a shake that had not been restarted.
    t.seconds(0.3);
    EXPECT_TRUE(t.world().invoke(camera(), "StartShake"));
    EXPECT_FLOAT_EQ(shake->shakeDuration, 0.5f) << "restarted, not added";
    t.seconds(0.45);
    EXPECT_GT(shake->shakeDuration, 0);

    // Ends the first shake and gives it a frame to settle before the decay is tested.
    shake->shakeDuration = 0;
    t.frames(1);
    // At twice the decay, 0.5 lasts 0.25 s: about 0.1 is left after 0.2 s, and nothing after 0.3
    // s.
    shake->decreaseFactor = 2;
    shake->shakeDuration = 0.5f;
    t.seconds(0.2);
    EXPECT_GT(shake->shakeDuration, 0);
    t.seconds(0.1); // a factor of 1 would still be shaking here
    EXPECT_EQ(shake->shakeDuration, 0);
    EXPECT_EQ(camera().localPosition(), rest);
}

TEST_F(ShakeTest, APausedGameKeepsShakingWithoutRunningDown) {
    t.frames(1);
    shake->shakeDuration = 0.5f;
    t.engine->clock.setTimeScale(0);
    // Frames still run at time scale 0 but no game time passes, so the duration stays at 0.5 while
    // the jitter goes on.
    t.seconds(2);
    EXPECT_FLOAT_EQ(shake->shakeDuration, 0.5f);
    EXPECT_NE(camera().localPosition(), rest);
}

TEST_F(ShakeTest, TheRestPositionIsTakenEachTimeTheCameraIsSwitchedOn) {
    camera().setActive(false);
    // Moved while switched off: a rest position remembered from the first time would bring the
    // camera back to (4, 5, -10).
    camera().setLocalPosition({0, 0, -10});
    camera().setActive(true);
    t.frames(1);
    EXPECT_EQ(camera().localPosition(), (Vec3{0, 0, -10}));
}

} // namespace
} // namespace vigil
