/*
 * Checks how `patrolBehavior` moves an object towards its target, one 0.02 s frame at a time. The
 * tag decides the rules: an "Enemy" heads for "EnemyTargetPos" and obeys the state of the knight
 * on "Hero", a "Dummy" hands over to another component on arrival, and an untagged object simply
 * follows its own target. The fixture creates the target and the knight before any mover, and
 * tests change the knight's `range` and `death` directly instead of staging a fight.
 */
#include "combat/knightBehavior.hpp"
#include "combat/patrolBehavior.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/world.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vigil {
namespace {

// Stands in for the cutscene demon: counts the hand-overs.
class FakeDummyDemon : public Behavior {
public:
    // The hand-over is found by this text name on the dummy's own object, so the name must match
    // what the mover calls.
    static void describe(ClassBuilder<FakeDummyDemon>& c) { c.op("setPosition", &FakeDummyDemon::setPosition); }
    void setPosition() { ++calls; }
    int calls = 0;
};

// A move covers speed * 0.02: 0.8 units at speed 40, 1 at speed 50, 0.1 at speed 5.
constexpr double kFrame = 0.02;

// Members are built in the order written, so the engine has to stay first and the world second;
// the objects below need both.
struct Approach : ::testing::Test {
    test::TestEngine t;
    World& w = t.world();
    SceneObject& target = at("EnemyTargetPos", {0, 0, 0});
    SceneObject& heroObject = w.create("Hero");
    knightBehavior& knight = w.add<knightBehavior>(heroObject, "knightBehavior");

    SceneObject& at(const char* name, Vec3 p) {
        SceneObject& o = w.create(name);
        o.setPosition(p);
        return o;
    }
    // Tag, speed and axis are all set before the first frame, when the mover starts to use them.
    patrolBehavior& mover(const char* name, const char* tag, Vec3 p, std::int32_t speed, bool onlyX) {
        SceneObject& o = at(name, p);
        o.setTag(tag);
        auto& m = w.add<patrolBehavior>(o, "patrolBehavior");
        m.speed = speed;
        m.onlyX = onlyX;
        return m;
    }
    // No target is assigned, which leaves the enemy to find it by name.
    patrolBehavior& enemy(const char* name, Vec3 p, std::int32_t speed = 40) {
        return mover(name, "Enemy", p, speed, true);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) w.frame(kFrame);
    }
    static float x(const patrolBehavior& m) { return m.object().position().x; }
};

TEST_F(Approach, AnEnemyWalksTowardsTheTargetAtItsSpeedKeepingItsHeight) {
    patrolBehavior& e = enemy("Slime", {100, 7, 3});
    step();
    EXPECT_FLOAT_EQ(x(e), 100 - 0.8f) << "speed 40 over 0.02 s";
    EXPECT_EQ(e.object().position().y, 7);
    EXPECT_EQ(e.object().position().z, 3);
    // The speed is read anew each frame: 100 becomes 99.2, then 97.6 with the doubled speed.
    e.speed = 80; // as the enemy sets it under the 2x-speed buff
    step();
    EXPECT_FLOAT_EQ(x(e), 100 - 0.8f - 1.6f);
    EXPECT_EQ(e.targetPos.get(), &target) << "found by name, whatever the scene data said";
}

TEST_F(Approach, EveryEnemyHaltsTogetherWhileTheKnightIsEngagedAndWalksOnAfter) {
    patrolBehavior& a = enemy("A", {50, 0, 0});
    patrolBehavior& b = enemy("B", {90, 0, 0});
    step();
    // One flag on the knight holds back both enemies, although neither of them is touching him.
    knight.range = true;
    const float ax = x(a), bx = x(b);
    step(3);
    EXPECT_EQ(x(a), ax);
    EXPECT_EQ(x(b), bx);
    knight.range = false;
    step();
    EXPECT_FLOAT_EQ(x(a), ax - 0.8f);
    EXPECT_FLOAT_EQ(x(b), bx - 0.8f);
}

TEST_F(Approach, ADeadKnightStopsTheEnemiesForGood) {
    patrolBehavior& e = enemy("A", {50, 0, 0});
    step();
    // `range` stays false, so it is not the engagement halt that stops the enemy. The knight is
    // switched off as well, as after a real death, and must still have his effect.
    knight.death = true;
    heroObject.setActive(false);
    const float ex = x(e);
    step(50);
    EXPECT_EQ(x(e), ex);
}

TEST_F(Approach, EnemiesStayPutWithoutAKnightOrWhenNotBoundToTheGround) {
    // With `onlyX` off an enemy does not move at all, not even sideways.
    patrolBehavior& free = mover("Free", "Enemy", {50, 5, 0}, 40, false);
    step(5);
    EXPECT_EQ(x(free), 50) << "an enemy moves along the ground only";

    // A second engine is needed because the fixture's world already contains a "Hero".
    test::TestEngine lone;
    SceneObject& o = lone.world().create("Slime");
    o.setTag("Enemy");
    o.setPosition({30, 0, 0});
    lone.world().create("EnemyTargetPos");
    lone.world().add<patrolBehavior>(o, "patrolBehavior").onlyX = true;
    lone.frames(5);
    EXPECT_EQ(o.position().x, 30) << "no \"Hero\" in the scene";
}

TEST_F(Approach, AnEnemyStopsOnTheTargetWithoutOvershooting) {
    // From 1 the first move leads to 0.2. The next 0.8 would end at -0.6, so it is cut short at 0,
    // and the third frame stays there.
    patrolBehavior& e = enemy("A", {1, 0, 0});
    step(3);
    EXPECT_EQ(x(e), 0);
}

TEST_F(Approach, OtherObjectsKeepTheirOwnTarget) {
    SceneObject& goal = at("Goal", {0, 10, 0});
    patrolBehavior& both = mover("Both", "Untagged", {30, 10, 0}, 50, false);
    // The goal lies at height 10 and this one starts at 4. It closes the sideways gap alone and
    // ends at (0, 4), level with the goal but not on it.
    patrolBehavior& flat = mover("Flat", "Untagged", {30, 4, 0}, 50, true);
    both.targetPos = &goal;
    flat.targetPos = &goal;
    knight.range = true; // the knight's state concerns enemies only
    step();
    EXPECT_FLOAT_EQ(x(both), 29);
    EXPECT_FLOAT_EQ(x(flat), 29);
    EXPECT_EQ(flat.object().position().y, 4);
    // 29 units remain at 1 per frame, so 40 frames leave some to spare.
    step(40);
    EXPECT_EQ(both.object().position(), goal.position());
    EXPECT_EQ(flat.object().position(), (Vec3{0, 4, 0}));
}

TEST_F(Approach, ADummyMovesTwiceAFrameAndHandsOverOnceOnArrival) {
    t.registry.add<FakeDummyDemon>("dummyDemon");
    SceneObject& goal = at("DemonStop", {0, 0, 0});
    patrolBehavior& demon = mover("Demon", "Dummy", {1, 0, 0}, 5, false);
    auto& cutscene = w.add<FakeDummyDemon>(demon.object(), "dummyDemon");
    demon.targetPos = &goal;

    // Starting at 0.95 puts the last move half a step from the target, where rounding cannot
    // change the frame of arrival.
    demon.object().setPosition({0.95f, 0, 0});
    step();
    EXPECT_NEAR(x(demon), 0.75f, 1e-5) << "two moves of 0.1 in one frame";
    // Two moves per frame lead from 0.75 to 0.55, 0.35 and 0.15. In the fourth frame the first
    // move reaches 0.05 and the second reaches 0.
    step(4);
    EXPECT_EQ(x(demon), 0);
    EXPECT_TRUE(cutscene.calls == 0) << "the second move arrived, and ends the frame";
    step();
    EXPECT_EQ(cutscene.calls, 1) << "the first frame that finds it on the target";
    step(10);
    EXPECT_EQ(cutscene.calls, 1) << "once";

    // Moved off the target and allowed to arrive again, it must not hand over a second time.
    demon.object().setPosition({0.05f, 0, 0});
    step(3);
    EXPECT_EQ(cutscene.calls, 1) << "called stays set";
}

TEST_F(Approach, ADummyArrivingWithItsFirstMoveHandsOverInThatFrame) {
    t.registry.add<FakeDummyDemon>("dummyDemon");
    SceneObject& goal = at("DemonStop", {0, 0, 0});
    // 0.05 is less than one move of 0.1, so the first move already arrives. The arrival check sits
    // between the two moves, which is why the call comes in this same frame.
    patrolBehavior& demon = mover("Demon", "Dummy", {0.05f, 0, 0}, 5, false);
    auto& cutscene = w.add<FakeDummyDemon>(demon.object(), "dummyDemon");
    demon.targetPos = &goal;
    step();
    EXPECT_EQ(x(demon), 0);
    EXPECT_EQ(cutscene.calls, 1);
}

// With `onlyX` set, the hand-over does not wait for arrival: it comes with 39.9 units still to go.
// The frame also makes one move, not two, from 40 to 39.9.
TEST_F(Approach, ADummyBoundToTheGroundHandsOverInItsFirstFrame) {
    t.registry.add<FakeDummyDemon>("dummyDemon");
    SceneObject& goal = at("DemonStop", {0, 0, 0});
    patrolBehavior& demon = mover("Demon", "Dummy", {40, 3, 0}, 5, true);
    auto& cutscene = w.add<FakeDummyDemon>(demon.object(), "dummyDemon");
    demon.targetPos = &goal;
    step();
    EXPECT_EQ(cutscene.calls, 1);
    EXPECT_FLOAT_EQ(x(demon), 39.9f);
    // At 0.1 per frame the rest takes about 399 frames, so 1000 are ample, and none of them may
    // repeat the call.
    step(1000);
    EXPECT_EQ(x(demon), 0) << "it keeps walking after the hand-over";
    EXPECT_EQ(cutscene.calls, 1);
}

} // namespace
} // namespace vigil
