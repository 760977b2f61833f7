#include "pools/hitFeel.hpp"

#include "combat/enemyArena.hpp"
#include "platform/core/animationLibrary.hpp"
#include "pools/DamageTextbar.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace vigil::test {
namespace {

struct HitFeel : Arena, ::testing::Test {
    Camera& camera = w.add<Camera>(*w.find("Main Camera"), "Camera");
    // Something of the knight's own that animates, as his sword does.
    Animator& knightPose = pose();

    Animator& pose() {
        AnimationClip clip;
        clip.name = "pose";
        clip.frameCount = 2;
        w.animations().add(clip);
        auto& a = w.add<Animator>(w.create("Cape", &heroObject), "Animator");
        a.states = {"pose"};
        return a;
    }

    enemyBehavior& struck() {
        enemyBehavior& e = enemy({.hp = 1000});
        w.add<Sprite>(e.object(), "Sprite");
        t.frames(1);
        return e;
    }
    double now() const { return w.clockTime(); }

    // What the game reads of the scene: every object's place and switch, in order.
    struct Seen {
        std::vector<Vec3> places;
        std::vector<bool> switches;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() const {
        Seen s;
        for (const SceneObject* o : w.objects()) {
            s.places.push_back(o->position());
            s.switches.push_back(o->activeSelf());
        }
        return s;
    }
};

TEST_F(HitFeel, AStrikeThatLandsFlashesTheEnemyAndHoldsBothFightersForAMoment) {
    enemyBehavior& e = struck();
    const float struckAt = knightPose.clipTime();
    e.dealDamage(1);
    const Sprite& sprite = *e.object().get<Sprite>();
    EXPECT_GT(sprite.flourish.flashUntil, now());
    EXPECT_LE(sprite.flourish.flashUntil, now() + 2.0 / 60) << "a frame or two";
    EXPECT_LT(camera.joltUntil, now()) << "an ordinary strike leaves the view still";
    t.frames(8); // past the first frame's tenth of a second, the hit-stop's four frames behind it
    EXPECT_GT(knightPose.clipTime(), struckAt + 0.1f);
    EXPECT_EQ(knightPose.frame(), 1);
    EXPECT_EQ(knightPose.shownFrame(), 0) << "the knight's drawing is held back by the strike";

    e.dealCriticalDamage(1);
    EXPECT_NEAR(camera.joltUntil, now() + hitFeel::kCriticalJoltSeconds, 1e-9);
    EXPECT_EQ(camera.joltPixels, hitFeel::kCriticalJoltPixels);
}

TEST_F(HitFeel, ANumberPopsAboutTheMiddleOfItsDigitsACriticalOneLarger) {
    SceneObject& root = w.create("Number");
    auto& number = w.add<DamageTextbar>(root, "DamageTextbar");
    for (int g = 0; g < 11; ++g) number.sprites.push_back("glyph" + std::to_string(g));
    std::vector<Sprite*> digits;
    for (Ref* position :
         {&number.firstDigit, &number.secondDigit, &number.thirdDigit, &number.fourthDigit, &number.fifthDigit}) {
        SceneObject& digit = w.create("digit", &root);
        digit.setLocalPosition({-14.0f + 7.0f * static_cast<float>(digits.size()), 0, 0});
        digits.push_back(&w.add<Sprite>(digit, "Sprite"));
        *position = &digit;
    }
    number.tag = "critDamage";
    number.showDamage(42); // two digits, on the first two positions
    for (const Sprite* d : digits) {
        EXPECT_EQ(d->flourish.popFrom, now());
        EXPECT_EQ(d->flourish.popPivotX, -10.5f) << "the middle of 4 and 2, not the number's object";
        EXPECT_EQ(d->flourish.popPeak, hitFeel::kCriticalPopPeak);
        EXPECT_EQ(d->flourish.popRest, hitFeel::kCriticalPopRest) << "a critical number stays larger";
    }
    number.tag = "regularDamage";
    number.showDamage(12345);
    EXPECT_EQ(digits[0]->flourish.popPivotX, 0.0f);
    EXPECT_EQ(digits[0]->flourish.popPeak, hitFeel::kPopPeak);
    EXPECT_EQ(digits[0]->flourish.popRest, 1);
}

TEST_F(HitFeel, AKillingBlowHasNoFlashToShow) {
    enemyBehavior& e = struck();
    e.dealDamage(1000000);
    ASSERT_FALSE(e.object().activeSelf());
    EXPECT_LT(e.object().get<Sprite>()->flourish.flashUntil, 0.0);
}

// The feel is drawing alone: the same strike with and without it leaves the game in the same
// state, the random numbers it has drawn included.
TEST_F(HitFeel, ItMovesNothingSwitchesNothingAndDrawsNoRandomNumber) {
    enemyBehavior& e = struck();
    Arena twin;
    twin.t.frames(1);
    const Seen before = seen();
    hitFeel::strikeLanded(e, true);
    hitFeel::placedInView(e, e.object());
    EXPECT_TRUE(seen() == before);
    EXPECT_EQ(t.engine->random.range(0, 1 << 30), twin.t.engine->random.range(0, 1 << 30));
}

TEST_F(HitFeel, AnEnemyPlacedWhereTheScreenShowsSlidesInAndOneBeyondItDoesNot) {
    // 160 wide, the camera at the middle: the view ends at 80, and an enemy comes in from 96.
    w.find("Main Camera")->setPosition({0, 0, 0});
    camera.extendRight = true; // as the stages' camera: a wider screen shows more to the right
    enemyBehavior& near = struck();
    near.object().setPosition({50, 0, 0});
    hitFeel::placedInView(near, near.object());
    EXPECT_EQ(near.object().get<Sprite>()->flourish.slideFromX, 46);
    EXPECT_EQ(near.object().get<Sprite>()->flourish.slideFrom, now());

    enemyBehavior& far = struck();
    far.object().setPosition({120, 0, 0});
    hitFeel::placedInView(far, far.object());
    EXPECT_LT(far.object().get<Sprite>()->flourish.slideFrom, 0.0);

    w.setScreenWidth(320); // the same enemy on a screen twice as wide shows: it slides from 256
    hitFeel::placedInView(far, far.object());
    EXPECT_EQ(far.object().get<Sprite>()->flourish.slideFromX, 136);
}

} // namespace
} // namespace vigil::test
