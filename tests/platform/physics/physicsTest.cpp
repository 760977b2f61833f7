#include "platform/core/testBehaviors.hpp"
#include "platform/core/world.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vigil::test {
namespace {

constexpr double kStep = Clock::kFixedStep;

struct PhysicsRig : Rig {
    /// Frames of exactly one fixed step each.
    void steps(int n) {
        for (int i = 0; i < n; ++i) world().frame(kStep);
    }
    SceneObject& body(const char* name, Vec3 at, float mass = 1, float gravityScale = 1) {
        SceneObject& o = world().create(name);
        o.setPosition(at);
        auto& b = world().add<Body2D>(o, "Body2D");
        b.mass = mass;
        b.gravityScale = gravityScale;
        return o;
    }
    /// A follow-only 8 x 8 trigger area with a recorder.
    SceneObject& trigger(const char* name, Vec3 at) {
        SceneObject& o = world().create(name);
        o.setPosition(at);
        world().add<Trigger2D>(o, "Trigger2D");
        world().add<Recorder>(o, "Recorder");
        return o;
    }
    Vec3 velocity(const SceneObject& o) const { return engine->physics.velocity(o); }
};

TEST(Physics, ASimulatedBodyFallsUnderGravity) {
    PhysicsRig t;
    SceneObject& falling = t.body("Falling", {0, 100, 0});
    SceneObject& floating = t.body("Floating", {20, 100, 0}, 1, 0);
    SceneObject& still = t.body("Still", {40, 100, 0});
    still.get<Body2D>()->simulated = false; // set after the body was made: it still counts
    float lastY = 100;
    for (int n = 1; n <= 50; ++n) {
        t.steps(1);
        const float g = t.engine->physics.gravity();
        EXPECT_NEAR(t.velocity(falling).y, g * kStep * n, 1e-3) << "after step " << n;
        EXPECT_LT(falling.position().y, lastY);
        lastY = falling.position().y;
    }
    // Semi-implicit Euler: y = y0 + g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(falling.position().y, 100 + t.engine->physics.gravity() * kStep * kStep * 50 * 51 / 2, 0.05);
    EXPECT_EQ(floating.position(), (Vec3{20, 100, 0}));
    EXPECT_EQ(still.position(), (Vec3{40, 100, 0}));
}

TEST(Physics, AForceActsOnceOverOneFixedStep) {
    PhysicsRig t;
    SceneObject& o = t.body("Pushed", {0, 0, 0}, 2);
    const float g = t.engine->physics.gravity();

    o.get<Body2D>()->addForce(100, 0);
    t.world().frame(1.0 / 60); // short of a fixed step: the force waits for one
    EXPECT_EQ(t.velocity(o).x, 0);
    t.world().frame(1.0 / 60);
    EXPECT_NEAR(t.velocity(o).x, 100 * kStep / 2, 1e-4) << "F dt / m, in pixels";
    const float vy = t.velocity(o).y;
    EXPECT_NEAR(vy, g * kStep, 1e-4);

    t.steps(5);
    EXPECT_NEAR(t.velocity(o).x, 100 * kStep / 2, 1e-4) << "no more push after that step";
    EXPECT_NEAR(t.velocity(o).y, vy + g * kStep * 5, 1e-3);
}

// A step clears every body's forces, switched on or not: a push given to a switched-off body,
// or left on one switched off before its step, is gone by the time it is switched on again,
// unless it is switched on before that step.
TEST(Physics, APushOnASwitchedOffBodyIsGoneAfterTheNextStep) {
    PhysicsRig t;
    SceneObject& given = t.body("GivenWhileOff", {0, 0, 0}, 1, 0);
    SceneObject& left = t.body("LeftOnWhenOff", {20, 0, 0}, 1, 0);
    SceneObject& back = t.body("BackInTime", {40, 0, 0}, 1, 0);
    given.setActive(false);
    given.get<Body2D>()->addForce(100, 0);
    left.get<Body2D>()->addForce(100, 0);
    left.setActive(false);
    back.setActive(false);
    back.get<Body2D>()->addForce(100, 0);
    back.setActive(true);
    t.steps(1);
    given.setActive(true);
    left.setActive(true);
    t.steps(2);
    EXPECT_EQ(t.velocity(given).x, 0);
    EXPECT_EQ(t.velocity(left).x, 0);
    EXPECT_NEAR(t.velocity(back).x, 100 * kStep, 1e-4) << "switched on before the step, it was pushed";
}

TEST(Physics, OverlappingTriggersHearContactBeginAndEndOnBothSides) {
    PhysicsRig t;
    SceneObject& a = t.trigger("A", {0, 0, 0});
    SceneObject& b = t.trigger("B", {4, 0, 0});
    journal().clear();

    t.steps(1);
    EXPECT_EQ(Rig::heard("contact"), (Lines{"A:contactBegin B", "B:contactBegin A"}));
    journal().clear();
    t.steps(3);
    EXPECT_TRUE(Rig::heard("contact").empty()) << "a lasting touch begins once";

    b.setPosition({50, 0, 0}); // code moves a trigger: its area follows
    EXPECT_TRUE(Rig::heard("contact").empty());
    t.steps(1);
    EXPECT_EQ(Rig::heard("contact"), (Lines{"A:contactEnd B", "B:contactEnd A"}));
    journal().clear();

    a.setPosition({46, 2, 0});
    t.steps(1);
    EXPECT_EQ(Rig::heard("contact"), (Lines{"A:contactBegin B", "B:contactBegin A"}));
}

TEST(Physics, TriggerAreasFollowCodeThatMovesOrResizesThem) {
    PhysicsRig t;
    t.trigger("Gate", {0, 0, 0});
    SceneObject& ball = t.body("Ball", {100, 0, 0}, 1, 0); // simulated: the step moves it
    t.world().add<Trigger2D>(ball, "Trigger2D");
    SceneObject& wall = t.trigger("Wall", {-6, 30, 0}); // left of the ball
    t.steps(2);
    journal().clear();

    ball.setPosition({3, 3, 0});
    t.steps(2);
    EXPECT_EQ(Rig::heard("contact"), Lines{"Gate:contactBegin Ball"});
    EXPECT_EQ(ball.position(), (Vec3{3, 3, 0})) << "no speed, so it stays where it was put";
    journal().clear();

    wall.get<Trigger2D>()->height = 60; // now reaches down to the gate
    t.steps(1);
    EXPECT_EQ(Rig::heard("contactBegin"), (Lines{"Gate:contactBegin Wall", "Wall:contactBegin Gate"}));
}

// Areas that code walks about (as enemies walk), one or both moving, slowly inside the broad
// phase's margin or fast out of it: each touch begins in the very step the 8 x 8 areas first
// overlap and ends in the step they part, whichever of them stood still or slept.
TEST(Physics, WalkingAreasTouchInTheStepTheyOverlapAndPartInTheStepTheySeparate) {
    struct Case {
        float speedA, speedB; // pixels a step, B walking left towards A
    };
    // Slow walkers stay inside their broad-phase boxes for several steps, so Box2D is told of
    // their moves late or when another box comes near; fast ones leave theirs at every step.
    const Case cases[] = {{0, 0.25f},   {0, 1},       {0, 3.3f}, {0.1f, 0.7f},
                          {0.4f, 0.4f}, {0.1f, 0.1f}, {0.3f, 0}, {0.3f, 7.75f}};
    for (const Case& c : cases) {
        PhysicsRig t;
        SceneObject& a = t.trigger("A", {0, 0, 0});
        SceneObject& b = t.trigger("B", {40.05f, 0, 0});
        SceneObject& far = t.trigger("Far", {400, 0, 0}); // asleep, touching nothing, all along
        t.steps(2);
        journal().clear();
        bool touching = false;
        int begins = 0, ends = 0;
        float ax = 0, bx = 40.05f;
        for (int n = 1; n < 400; ++n) {
            ax += c.speedA;
            bx -= c.speedB;
            a.setPosition({ax, 0, 0});
            b.setPosition({bx, 0, 0});
            t.steps(1);
            // Box2D gives each polygon a skin of 0.01 m (0.16 px), so areas touch a little early.
            constexpr float kReach = 8 + 2 * 0.16f;
            const float gap = std::abs(bx - ax);
            const bool overlapping = gap < kReach;
            ASSERT_FALSE(std::abs(gap - kReach) < 1e-3f) << "a case too close to the edge to tell";
            const Lines heard = Rig::heard("contact");
            journal().clear();
            if (overlapping != touching) {
                const char* what = overlapping ? "contactBegin" : "contactEnd";
                EXPECT_EQ(heard, (Lines{std::string("A:") + what + " B", std::string("B:") + what + " A"}))
                    << "speeds " << c.speedA << ", " << c.speedB << ", step " << n;
                (overlapping ? begins : ends) += 1;
                touching = overlapping;
            } else {
                EXPECT_TRUE(heard.empty()) << "speeds " << c.speedA << ", " << c.speedB << ", step " << n;
            }
        }
        EXPECT_EQ(begins, 1);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(far.position(), (Vec3{400, 0, 0}));
    }
}

TEST(Physics, SwitchingOffOrDestroyingEndsTheContactForTheOtherAtOnce) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "switched off");
        PhysicsRig t;
        SceneObject& a = t.trigger("A", {0, 0, 0});
        SceneObject& b = t.trigger("B", {0, 4, 0});
        t.steps(1);
        journal().clear();

        if (destroy)
            t.world().destroy(b);
        else
            b.setActive(false);
        EXPECT_EQ(Rig::heard("contact"), Lines{"A:contactEnd B"});
        journal().clear();
        t.steps(2);
        EXPECT_TRUE(Rig::heard("contact").empty());

        if (!destroy) {
            b.setActive(true);
            t.steps(1);
            EXPECT_EQ(Rig::heard("contact"), (Lines{"A:contactBegin B", "B:contactBegin A"}))
                << "back on, it touches again";
        }
        (void)a;
    }
}

} // namespace
} // namespace vigil::test
