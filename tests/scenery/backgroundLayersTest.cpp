/*
 * Checks scrolling background layers, the choice among scene variants and an object gliding to its
 * target by running an engine for a set time and reading the results. The layer tests share a
 * fixture: makeLayer ties a layer to one knight and one hero state, a test flips fields on those
 * two, runs some frames and reads the sprite's texture offset. Offsets accumulate, so a test
 * starts from a known value or compares differences. The tests after the fixture's build engines
 * of their own and set targets and speeds before the first frame.
 */
#include "combat/knightBehavior.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "scenery/AnimStarfield.hpp"
#include "scenery/BackgroundBehavior.hpp"
#include "scenery/BackgroundManager.hpp"
#include "scenery/LandscapeMover.hpp"
#include "scenery/TitleBackgroundBehavior.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vigil {
namespace {

// A fighting layer with its knight and hero state. Both sit on switched-off objects, so only
// the fields the layer reads matter and nothing of theirs runs.
struct LayerTest : ::testing::Test {
    // Must stay the first member: the initializers of knight and hero below create objects in its
    // world.
    test::TestEngine t;
    knightBehavior& knight = offBehavior<knightBehavior>("knightBehavior", "Hero");
    HeroVariables& hero = offBehavior<HeroVariables>("HeroVariables", "State");

    // The object is switched off before the behavior is added, so the behavior never sits on an
    // active object.
    template <class T> T& offBehavior(const char* className, const char* name) {
        SceneObject& o = t.world().create(name);
        o.setActive(false);
        return t.world().add<T>(o, className);
    }

    struct Layer {
        BackgroundBehavior* behavior;
        Sprite* sprite;
        float x() const { return sprite->textureOffsetX; }
    };
    // The default speed moves the offset by 0.1 a second along x. Knight and variables are linked
    // before any frame runs, and the returned pointers refer to components in the fixture's world,
    // so they are good for one test.
    Layer makeLayer(const char* tag = "Untagged", Vec3 speed = {0.1f, 0, 0}) {
        SceneObject& o = t.world().create("Layer");
        o.setTag(tag);
        auto& sprite = t.world().add<Sprite>(o, "Sprite");
        auto& bg = t.world().add<BackgroundBehavior>(o, "BackgroundBehavior");
        bg.Knight = &knight.object();
        bg.variables = &hero.object();
        bg.speed = speed;
        return {&bg, &sprite};
    }
};

TEST_F(LayerTest, ALayerScrollsWhileTheKnightWalksUnlessItIsIndependent) {
    Layer plain = makeLayer("Untagged", {0.1f, -0.2f, 0});
    Layer independent = makeLayer("Independent", {0.1f, -0.2f, 0});
    plain.sprite->textureOffsetX = 0.5f;
    plain.sprite->textureOffsetY = 0.25f;
    // One second at (0.1, -0.2) takes the offset from (0.5, 0.25) to (0.6, 0.05).
    t.seconds(1.0);
    EXPECT_NEAR(plain.x(), 0.6f, 1e-4) << "from the offset the material had";
    EXPECT_NEAR(plain.sprite->textureOffsetY, 0.05f, 1e-4);

    struct Row {
        bool range, death;
        bool plainScrolls;
    };
    // The last row clears both flags after the fights and deaths, so it also shows that a stopped
    // layer starts to scroll again.
    const Row rows[] = {{true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "range " << r.range << " death " << r.death);
        knight.range = r.range;
        knight.death = r.death;
        // Both layers live through all the rows, so each row measures from where the previous one
        // left them.
        const float plainFrom = plain.x(), independentFrom = independent.x();
        t.seconds(1.0);
        EXPECT_NEAR(plain.x() - plainFrom, r.plainScrolls ? 0.1f : 0.0f, 1e-4);
        EXPECT_NEAR(independent.x() - independentFrom, 0.1f, 1e-4) << "scrolls through fights and death";
    }
}

TEST_F(LayerTest, TheBuffDoublesTheSpeedEvenWhileTheKnightFights) {
    Layer layer = makeLayer();
    // With the knight engaged the offset stays at 0, which separates the doubling of the speed
    // field from the scrolling and lets the later distance be checked from zero.
    knight.range = true;
    hero.speedMultiplier = true;
    t.frames(2);
    EXPECT_EQ(layer.x(), 0.0f) << "engaged: the layer stands still";
    EXPECT_FLOAT_EQ(layer.behavior->speed.x, 0.2f);
    EXPECT_TRUE(layer.behavior->speedDoubled());
    t.frames(30);
    EXPECT_FLOAT_EQ(layer.behavior->speed.x, 0.2f) << "doubled once, not every frame";

    knight.range = false;
    // 0.2 a second for 5 s gives 1.0.
    t.seconds(5.0);
    EXPECT_NEAR(layer.x(), 1.0f, 1e-3) << "one texture width in 5 s at double speed";

    hero.speedMultiplier = false;
    // This frame lets the layer drop back from 0.2 to 0.1; the starting offset is read after it,
    // so the 10 s that follow run wholly at normal speed.
    t.frames(1);
    EXPECT_FLOAT_EQ(layer.behavior->speed.x, 0.1f);
    const float before = layer.x();
    t.seconds(10.0);
    EXPECT_NEAR(layer.x() - before, 1.0f, 1e-3) << "one texture width in 10 s at normal speed";
}

TEST_F(LayerTest, TheHeroStateIsFoundByNameAndALayerWithoutItsKnightStandsStill) {
    Layer found = makeLayer();
    // With the reference cleared, the layer has to look for the state itself. The fixture's own
    // hero state sits on an object named "State", so the one created next is the one the name
    // leads to.
    found.behavior->variables = Ref{};
    auto& named = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    named.speedTimer = 299; // its own step turns the buff on
    Layer lost = makeLayer();
    lost.behavior->Knight = Ref{};
    t.frames(3);
    EXPECT_EQ(found.behavior->variables.get(), &named.object());
    EXPECT_FLOAT_EQ(found.behavior->speed.x, 0.2f);
    EXPECT_EQ(lost.x(), 0.0f);
}

TEST(ConstantLayersTest, StarfieldAndTitleLayersScrollAtTheirRateUntilStopped) {
    test::TestEngine t;
    SceneObject& a = t.world().create("Stars");
    auto& starSprite = t.world().add<Sprite>(a, "Sprite");
    // Starting at 2.0 rather than 0 shows that the movement is added to the existing offset: 2.0 +
    // 0.5 * 2 s = 3.0, then 3.5 after one more second.
    starSprite.textureOffsetY = 2.0f;
    auto& stars = t.world().add<AnimStarfield>(a, "AnimStarfield");
    stars.speed = {0, 0.5f, 0};
    SceneObject& b = t.world().create("Title");
    auto& titleSprite = t.world().add<Sprite>(b, "Sprite");
    auto& title = t.world().add<TitleBackgroundBehavior>(b, "TitleBackgroundBehavior");
    title.speed = {0.25f, 0, 0};

    t.seconds(2.0);
    EXPECT_NEAR(starSprite.textureOffsetY, 3.0f, 1e-4);
    EXPECT_NEAR(titleSprite.textureOffsetX, 0.5f, 1e-4);

    title.speed = {};
    // The comparison with this value is exact, so even a tiny drift at zero speed fails; the stars
    // keep moving meanwhile.
    const float stopped = titleSprite.textureOffsetX;
    t.seconds(1.0);
    EXPECT_EQ(titleSprite.textureOffsetX, stopped);
    EXPECT_NEAR(starSprite.textureOffsetY, 3.5f, 1e-4);
}

TEST(BackgroundManagerTest, ExactlyOneVariantIsSwitchedOnAndEachCanComeUp) {
    std::vector<int> chosen(3, 0);
    // A new engine for each seed gives an independent choice, and the tally in chosen is kept
    // across all 30 so that a variant that never comes up is noticed.
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        test::TestEngine t(seed);
        auto& manager = t.make<BackgroundManager>("BackgroundManager", "Scenery");
        std::vector<SceneObject*> variants;
        for (int i = 0; i < 3; ++i) {
            variants.push_back(&t.world().create("Variant"));
            // Variants start switched off, so one found on afterwards was switched on during the
            // run.
            variants.back()->setActive(false);
            // The list is filled after the manager is made, so the choice has to wait for the
            // frames below; made any earlier, it would find no variants.
            manager.scenes.push_back(variants.back());
        }
        t.frames(2);
        int on = 0;
        for (int i = 0; i < 3; ++i)
            if (variants[static_cast<std::size_t>(i)]->activeSelf()) {
                ++on;
                ++chosen[static_cast<std::size_t>(i)];
            }
        EXPECT_EQ(on, 1) << seed;
    }
    for (int n : chosen) EXPECT_GT(n, 0);

    test::TestEngine t;
    t.make<BackgroundManager>("BackgroundManager", "Empty");
    t.frames(1); // no variants: nothing to switch on, nothing breaks
}

TEST(LandscapeMoverTest, ItGlidesAtItsSpeedOnAllAxesAndStopsOnTheTarget) {
    test::TestEngine t;
    auto& mover = t.make<LandscapeMover>("LandscapeMover", "Hill");
    SceneObject& target = t.world().create("Goal");
    target.setPosition({30, 40, 0});
    // The way to go is (30, 40, -120), which is 130 long. At 60 a second, 60 is covered in the
    // first second and the target is reached after about 2.17 s, well within the 3 s run here.
    mover.object().setPosition({0, 0, 120});
    mover.target = &target;
    mover.speed = 60;

    t.seconds(1.0);
    const Vec3 p = mover.object().position();
    EXPECT_NEAR((p - Vec3{0, 0, 120}).length(), 60.0f, 0.01f);
    EXPECT_NEAR(p.x / p.y, 0.75f, 1e-3) << "straight at the target";
    t.seconds(2.0);
    EXPECT_EQ(mover.object().position(), target.position());

    // One unit is what a speed of 60 covers in a sixtieth of a second, so a single frame of that
    // length is enough to catch up.
    target.setPosition({31, 40, 0});
    t.frames(1);
    EXPECT_EQ(mover.object().position(), target.position()) << "a moving target is followed";
}

} // namespace
} // namespace vigil
