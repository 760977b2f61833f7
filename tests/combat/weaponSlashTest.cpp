/*
 * Drives the knight's weapon, his flying slash and the operations called by animation events, on
 * small hand-built objects in a test engine. The components share one animator integer, AnimState:
 * the code under test writes it, and the tests read it back or let it select a clip. Operations
 * are often invoked by name on the object, the way an animation event reaches them. Components
 * look up their partners when they start, so tests run a frame before relying on those links. The
 * last test repeats the slash's flight with the shipped scene instead of a built one.
 */
#include "combat/AnimationBreaker.hpp"
#include "combat/PlayerManager.hpp"
#include "combat/knightBehavior.hpp"
#include "combat/slashBehavior.hpp"
#include "combat/weaponBehavior.hpp"
#include "platform/core/animationLibrary.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/world.hpp"
#include "pools/objectPool.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>

namespace vigil {
namespace {

// The order of the members matters: the engine comes first because the world and the hero state
// are taken from it, and derived fixtures build their own objects through `w`.
struct WeaponRig : ::testing::Test {
    test::TestEngine t;
    World& w = t.world();
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");

    Animator& animated(SceneObject& o) { return w.add<Animator>(o, "Animator"); }
};

// --- the sword -------------------------------------------------------------------------------------

struct Sword : WeaponRig {
    SceneObject& object = w.create("Sword");
    // Sits on the same object as the weapon, whose swing is read back from this animator.
    Animator& animator = animated(object);
    weaponBehavior& sword = w.add<weaponBehavior>(object, "weaponBehavior");
};

// A level from 0 to 9 selects state level + 1. The order of the cases matters, because an invalid
// level is recognised by the state left over from the case before: 10 and -1 keep the 10 set by
// level 9, and the largest integer keeps the 3 set by level 2.
TEST_F(Sword, SwingsWithTheClipOfTheSwordLevel) {
    struct Case {
        std::int32_t swordLvl, state;
    };
    // Levels outside 0..9 leave the swing showing, so it does not restart.
    const Case cases[] = {{0, 1}, {4, 5}, {9, 10}, {10, 10}, {-1, 10}, {2, 3}, {2147483647, 3}};
    // The weapon finds the hero state during this frame; without it there would be no level to
    // read.
    t.frames(1);
    EXPECT_EQ(sword.variables.get(), &hv.object()) << "found by name";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swordLvl);
        hv.swordLvl = c.swordLvl;
        sword.showWeaponAnimation();
        EXPECT_EQ(animator.getInteger("AnimState"), c.state);
    }
}

TEST_F(Sword, FollowsTheSpeedBuffAndGivesBackTheExactSpeed) {
    animator.speed = 1.3f;
    t.frames(1);
    // The second round would show a doubled speed having been remembered as the normal one.
    for (int round = 0; round < 2; ++round) {
        hv.speedTimer = 299;
        // Doubling in each of the three frames would give 1.3 * 8 = 10.4 instead of 2.6.
        t.frames(3);
        EXPECT_FLOAT_EQ(animator.speed, 2.6f) << "doubled once, not every frame";
        hv.speedTimer = 0;
        t.frames(3);
    }
    EXPECT_EQ(animator.speed, 1.3f);
}

// --- the slash -------------------------------------------------------------------------------------

struct Slash : WeaponRig {
    SceneObject& poolObject = w.create("ObjectPool");
    objectPool& pool = w.add<objectPool>(poolObject, "objectPool");
    SceneObject& hero = w.create("Hero");
    SceneObject& target = w.create("SlashTarget");
    SceneObject& slashTemplate = *w.prefab("knightSlash");
    // The component on the template itself; what is set here before a slash is taken carries over
    // to the copies.
    slashBehavior& templ = *slashTemplate.get<slashBehavior>();

    // Knight and target stand 60 units apart on x, half a second of flight at 120 units per
    // second.
    Slash() {
        hero.setPosition({10, 5, 0});
        target.setPosition({70, 5, 0});
        templ.targetPos = &target;
        pool.pools[PoolKey::RegularSlash].original = &slashTemplate;
    }
    // Gives the newest child of the pool, which is the slash just made only while none is waiting;
    // a reused slash adds no child.
    SceneObject& take() {
        pool.createRegularSlash(hero);
        return *poolObject.children().back();
    }
};

TEST_F(Slash, FliesToItsTargetAndReturnsToThePoolWhenItsAnimationEnds) {
    SceneObject& first = take();
    t.frames(1);
    EXPECT_EQ(first.get<slashBehavior>()->pool.get(), &poolObject);
    // A frame lasts 1/60 s here, so the slash moves 2 units, from 10 to 12.
    EXPECT_FLOAT_EQ(first.position().x, 12) << "120 units per second over one frame";
    // One second is enough for 120 units, twice the distance, so the slash has to stop at the
    // target by itself.
    t.seconds(1);
    EXPECT_EQ(first.position(), target.position()) << "and not past it";

    // Called by hand in place of the animation's closing event.
    ASSERT_TRUE(w.invoke(first, "hideSlash"));
    EXPECT_FALSE(first.activeSelf());
    ASSERT_EQ(pool.pools[PoolKey::RegularSlash].waiting.size(), 1u);
    EXPECT_EQ(pool.pools[PoolKey::RegularSlash].waiting[0].get(), &first);

    pool.createRegularSlash(hero);
    EXPECT_TRUE(first.activeSelf()) << "the next strike reuses it";
    EXPECT_EQ(first.position(), hero.position()) << "from the knight again";
    // Still one child: the second strike made no copy.
    EXPECT_EQ(poolObject.children().size(), 1u);
}

TEST_F(Slash, WithoutATargetItStaysWhereItWasTaken) {
    // Cleared on the template before the slash is taken, so the copy starts without a target.
    templ.targetPos = Ref{};
    SceneObject& s = take();
    t.frames(5);
    EXPECT_EQ(s.position(), hero.position());
}

// --- animation events ------------------------------------------------------------------------------

struct Breaker : WeaponRig {
    SceneObject& object = w.create("Hero");
    Animator& animator = animated(object);
    // Shares its object with the breaker, which depends on the knight's `range` to choose the
    // state after a strike.
    knightBehavior& knight = w.add<knightBehavior>(object, "knightBehavior");
    AnimationBreaker& breaker = w.add<AnimationBreaker>(object, "AnimationBreaker");
};

TEST_F(Breaker, EachOperationSetsItsAnimationState) {
    t.frames(1);
    struct Case {
        const char* op;
        std::int32_t state;
    };
    const Case cases[] = {{"StartBasicAttackEffect", 1}, {"ExitAttackEffect", 0}, {"StartBasicAttackEffect", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        // No operation sets 7, so an operation that wrote nothing would be caught in each case.
        animator.setInteger("AnimState", 7);
        ASSERT_TRUE(w.invoke(object, c.op));
        EXPECT_EQ(animator.getInteger("AnimState"), c.state);
    }
}

TEST_F(Breaker, TheStrikeAnimationEndsInStandingWhileEngagedAndWalkingAfterTheEnemyDied) {
    AnimationClip strike;
    strike.name = "knightStrike";
    strike.loop = false;
    strike.frameCount = 3;
    // The event sits on the last of the three frames, so it fires as the swing ends.
    strike.events.push_back({3, "ExitKnightsBasicAttackEffect"});
    AnimationClip still;
    still.name = "knightStill";
    w.animations().add(strike);
    w.animations().add(still);
    // Indexed by AnimState: 2 plays the strike, while 0 for standing and 1 for walking both show
    // the still clip, which has no events to disturb the result.
    animator.states = {"knightStill", "knightStill", "knightStrike", "knightStill"};
    t.frames(1);

    knight.range = true;
    knight.regularAttack();
    ASSERT_EQ(animator.getInteger("AnimState"), 2);
    t.seconds(0.5);
    EXPECT_EQ(animator.getInteger("AnimState"), 0) << "an enemy still touches him";

    knight.regularAttack();
    // Changed after the attack began but before the closing event, which proves that the event
    // looks at the range as it is then.
    knight.range = false; // the enemy died during the swing
    t.seconds(0.5);
    EXPECT_EQ(animator.getInteger("AnimState"), 1);
}

TEST_F(Breaker, AnEffectHidesOrDestroysItself) {
    SceneObject& flash = w.create("Flash");
    w.add<AnimationBreaker>(flash, "AnimationBreaker");
    SceneObject& smoke = w.create("Smoke");
    w.add<AnimationBreaker>(smoke, "AnimationBreaker");
    // Taken while the smoke exists; it turns false once the object is destroyed, where a plain
    // pointer would dangle.
    const Ref smokeRef = &smoke;
    t.frames(1);

    ASSERT_TRUE(w.invoke(flash, "hideEffect"));
    EXPECT_FALSE(flash.activeSelf());
    ASSERT_TRUE(w.invoke(smoke, "destroyEffect"));
    // The destruction is complete only after a frame has run.
    t.frames(1);
    EXPECT_FALSE(smokeRef);
    // The flash still exists but is switched off, and the lookup by name passes over inactive
    // objects.
    EXPECT_EQ(w.find("Flash"), nullptr);
}

// --- the mirrored controller -----------------------------------------------------------------------

TEST_F(WeaponRig, PlayerManagerMirrorsTheStateOntoTheGun) {
    SceneObject& gun = w.create("Gun");
    Animator& gunAnimator = animated(gun);
    SceneObject& player = w.create("Player");
    player.setActive(false); // scene data sets `Gun` before the object is created
    Animator& own = animated(player);
    auto& manager = w.add<PlayerManager>(player, "PlayerManager");
    manager.Gun = &gun;
    player.setActive(true);

    ASSERT_TRUE(w.invoke(player, "ChangeAnimationState", Arg{std::int32_t{4}}));
    EXPECT_EQ(own.getInteger("AnimState"), 4);
    EXPECT_EQ(gunAnimator.getInteger("AnimState"), 4);
}

} // namespace
// The shipped stage: every slash flies from the knight to one fixed point ahead of him and
// reaches it, the first and every reused one alike.
TEST(ShippedSlash, FliesToTheStagesFixedPointAndEveryReusedOneFliesTheSamePath) {
    test::TestEngine t;
    World& w = t.world();
    w.setDataDirectory(std::filesystem::path(VIGIL_GAME_DATA_DIR));
    ASSERT_TRUE(w.loadSceneNow("scene_1"));
    SceneObject* hero = w.find("Hero");
    SceneObject* target = w.find("SlashTarget");
    auto* pool = w.find("ObjectPool")->get<objectPool>();
    ASSERT_TRUE(hero && target && pool);
    // A copy of the position, so the later comparison notices if the target itself moves.
    const Vec3 goal = target->position();
    // The first round makes a slash, the second gets the same one back from the pool.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pool->createRegularSlash(*hero);
        SceneObject* slash = nullptr;
        // Returned slashes stay children of the pool but inactive, so the active one is the slash
        // in flight.
        for (SceneObject* c : w.find("ObjectPool")->children())
            if (c->get<slashBehavior>() && c->activeSelf()) slash = c;
        ASSERT_NE(slash, nullptr);
        EXPECT_EQ(slash->position(), hero->position());
        t.seconds(1);
        EXPECT_EQ(slash->position(), goal) << "it reaches the point";
        EXPECT_EQ(target->position(), goal) << "and the point stays put";
        // Puts the slash back, so the next round has one to reuse and only one active.
        slash->get<slashBehavior>()->hideSlash();
    }
}

} // namespace vigil
