/*
 * Runs the cutscene on simulated time. The demon walks to its target and hands over to the knight,
 * who then alternates between standing and striking; four seconds after the arrival the dialogue
 * box opens and the store's cutscene flag becomes 1. The fixture builds the cast and links the
 * references that demon and knight hold. Timings count from the frame on which untilArrival
 * returns, the knight's state is read from the animator's AnimState, and the active weapon marks a
 * strike.
 */
#include "combat/patrolBehavior.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "scenery/TitleBackgroundBehavior.hpp"
#include "state/heroVariables.hpp"
#include "story/dummyDemon.hpp"
#include "story/dummyHero.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace vigil {
namespace {

// The cutscene's cast built by hand: the demon walks 30 units at 60 per second (arriving in
// half a second), the knight waits with his three layers, weapon, slash, shield, sign and the
// dialogue box switched off.
struct CutsceneTest : ::testing::Test {
    test::TestEngine t;
    World& w = t.world();
    dummyHero& hero = t.make<dummyHero>("dummyHero", "DummyHero");
    Animator& animator = w.add<Animator>(hero.object(), "Animator");
    SceneObject& demon = w.create("DummyDemon");
    std::vector<TitleBackgroundBehavior*> layers;
    std::vector<SceneObject*> box;

    // Parts start switched off unless told otherwise, so a test can see which of them the knight
    // turns on.
    SceneObject& part(const char* name, bool on = false, Vec3 at = {}) {
        SceneObject& o = w.create(name);
        o.setPosition(at);
        o.setActive(on);
        return o;
    }

    void SetUp() override {
        for (Ref* slot : {&hero.layer_1, &hero.layer_2, &hero.layer_3}) {
            SceneObject& layer = w.create("Layer");
            w.add<Sprite>(layer, "Sprite");
            auto& bg = w.add<TitleBackgroundBehavior>(layer, "TitleBackgroundBehavior");
            // The speed must not be zero here, or the stop on arrival could not be told from a
            // layer that never moved.
            bg.speed = {0.1f, 0.05f, 0};
            layers.push_back(&bg);
            *slot = &layer;
        }
        hero.weapon = &part("Weapon");
        hero.slash = &part("Slash", false, {5, 5, 0});
        hero.shield = &part("Shield");
        hero.idleSlash = &part("IdleSlash", true, {40, 30, 0});
        // The sign starts far from its marker at (60, 50), so finding it there shows that it was
        // moved. It needs a body because a strike pushes it with a force.
        SceneObject& sign = part("Sign", true, {0, -200, 0});
        w.add<Body2D>(sign, "Body2D");
        hero.sign = &sign;
        hero.idleSign = &part("IdleSign", true, {60, 50, 0});
        hero.dialog = &part("Dialog");
        hero.textbox = &part("Textbox");
        hero.button = &part("Button");
        box = {hero.dialog.get(), hero.textbox.get(), hero.button.get()};

        demon.setTag("Dummy");
        demon.setPosition({130, 0, 0});
        auto& walk = w.add<patrolBehavior>(demon, "patrolBehavior");
        walk.targetPos = &part("DemonTarget", true, {100, 0, 0});
        walk.speed = 60;
        w.add<dummyDemon>(demon, "dummyDemon").dummyHero = &hero.object();
    }

    /// Runs until the demon has handed over to the knight; returns the frames it took.
    int untilArrival() {
        // The walk takes about 30 frames. The limit of 120 turns a missing handover into a
        // reported failure instead of an endless loop.
        for (int i = 1; i <= 120; ++i) {
            t.frames(1);
            if (animator.getInteger("AnimState") == dummyHero::kStandReady) return i;
        }
        ADD_FAILURE() << "the demon never arrived";
        return 0;
    }
    int anim() const { return animator.getInteger("AnimState"); }
    bool boxShown() const {
        for (SceneObject* o : box)
            if (!o->activeSelf()) return false;
        return true;
    }
};

TEST_F(CutsceneTest, OnArrivalTheBackgroundStopsAndTheKnightStrikesEverySecond) {
    t.frames(10);
    EXPECT_GT(hero.layer_1->get<Sprite>()->textureOffsetX, 0) << "the layers scroll while the demon walks";
    untilArrival();
    for (auto* bg : layers) EXPECT_EQ(bg->speed, Vec3{}) << "stopped";
    const float frozen = hero.layer_2->get<Sprite>()->textureOffsetX;

    // Every change of the knight's state over three seconds, in frames since the arrival.
    struct Change {
        int frame;
        int state;
    };
    std::vector<Change> changes;
    // Half-second phases put the changes near frames 30, 60, 90, 120, 150 and 180. 185 leaves a
    // little room after the sixth and ends well before a seventh near 210.
    for (int f = 1; f <= 185; ++f) {
        t.frames(1);
        // The first change is measured against kStandReady, the state on arrival, and later ones
        // against the last state recorded.
        if (changes.empty() ? anim() != dummyHero::kStandReady : anim() != changes.back().state)
            changes.push_back({f, anim()});
        EXPECT_EQ(hero.weapon->activeSelf(), anim() == dummyHero::kStriking) << f;
        EXPECT_EQ(hero.slash->activeSelf(), anim() == dummyHero::kStriking) << f;
    }
    ASSERT_EQ(changes.size(), 6u);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].state, i % 2 == 0 ? dummyHero::kStriking : dummyHero::kStandReady);
        // The first gap counts from the arrival, which is frame 0.
        const int gap = changes[i].frame - (i == 0 ? 0 : changes[i - 1].frame);
        EXPECT_GE(gap, 30) << "half a second striking, half a second standing";
        EXPECT_LE(gap, 31);
    }
    EXPECT_TRUE(hero.shield->activeSelf()) << "shown from the first strike on";
    EXPECT_EQ(hero.layer_2->get<Sprite>()->textureOffsetX, frozen);
}

TEST_F(CutsceneTest, EachStrikePlacesTheSlashAndKnocksTheSignUpFromItsMarker) {
    untilArrival();
    // Moved off its marker, so that finding it there again shows that the strike placed it.
    hero.slash->setPosition({0, 0, 0});
    for (int strike = 0; strike < 3; ++strike) {
        SCOPED_TRACE(strike);
        // Up to the frame of the strike: the sign is back on its marker, at rest.
        while (!hero.weapon->activeSelf()) t.frames(1);
        EXPECT_EQ(hero.slash->position(), hero.idleSlash->position());
        EXPECT_EQ(hero.sign->position(), hero.idleSign->position());

        // The force acts over the next fixed step, which not every frame has.
        Vec3 v;
        // A fixed step is 0.02 s and a frame 1/60 s, so a frame may pass without a step, but three
        // frames contain at least one. Stopping at the first non-zero velocity reads it before
        // gravity takes off more.
        for (int f = 0; f < 3 && v == Vec3{}; ++f) {
            t.frames(1);
            v = t.engine->physics.velocity(*hero.sign);
        }
        // 100..1999 and 5000..5999 over one 0.02 s step on a unit mass, less a little gravity.
        EXPECT_GE(v.x, 1.9f);
        // Velocity is force times 0.02: sideways 100 gives 2 and 1999 gives 39.98, upwards 5000
        // gives 100 and 5999 gives 119.98. The lower bound of 96 for y leaves room for gravity.
        EXPECT_LT(v.x, 40.1f);
        EXPECT_GT(v.y, 96.0f);
        EXPECT_LT(v.y, 120.1f);
        // 0.3 s still lies inside the half-second strike. At about 100 per second the sign would
        // rise some 30 units without gravity, so 15 is a loose lower bound.
        t.seconds(0.3);
        EXPECT_GT(hero.sign->position().y, hero.idleSign->position().y + 15) << "it flies up";
        // Moved away again for the next round. The wait after it lets this strike end; otherwise
        // the loop would take the same strike for the next one.
        hero.slash->setPosition({0, 0, 0});
        while (hero.weapon->activeSelf()) t.frames(1);
    }
}

TEST_F(CutsceneTest, FourSecondsAfterArrivalTheBoxOpensAndTheCutsceneCountsAsSeen) {
    t.store.setInt("cutscene", 0);
    untilArrival();
    // 3.95 s and then 4.05 s bracket the four seconds: closed and unsaved just before, open and
    // saved just after.
    t.seconds(3.95);
    EXPECT_FALSE(boxShown());
    EXPECT_EQ(t.store.getInt("cutscene"), 0);
    t.seconds(0.1);
    EXPECT_TRUE(boxShown());
    EXPECT_EQ(t.store.getInt("cutscene"), 1);
}

TEST_F(CutsceneTest, LeavingBeforeTheFourSecondsLeavesTheCutsceneUnseen) {
    t.store.setInt("cutscene", 0);
    untilArrival();
    t.seconds(3.0);
    w.loadScene("plain");
    // 3 + 3 seconds go past the four-second mark, so the flag would be 1 by now if the delayed
    // opening had outlived its scene.
    t.seconds(3.0);
    EXPECT_EQ(w.sceneName(), "plain");
    EXPECT_EQ(t.store.getInt("cutscene"), 0) << "the next start shows the cutscene again";
}

TEST_F(CutsceneTest, StrikesSoundTheSwordOnlyWhenTheHeroStateIsThere) {
    for (bool withHero : {false, true}) {
        SCOPED_TRACE(withHero);
        test::TestEngine e;
        SoundSource* sword = nullptr;
        if (withHero) {
            auto& hv = e.make<HeroVariables>("HeroVariables", "HeroVariables");
            sword = &e.world().add<SoundSource>(e.world().create("Misc"), "SoundSource");
            hv.miscEffects = &sword->object();
            hv.swordFx = "sword";
        }
        auto& knight = e.make<dummyHero>("dummyHero", "DummyHero");
        auto& anim = e.world().add<Animator>(knight.object(), "Animator");
        SceneObject& weapon = e.world().create("Weapon");
        knight.weapon = &weapon;
        e.frames(1);
        // Called directly in place of a demon's arrival, so the strike cycle starts counting here.
        knight.attackPosition(); // nothing else set: the strikes still run
        e.seconds(1.6);          // strikes at 0.5 s and 1.5 s
        // At 1.6 s the strike begun at 1.5 s is still under way, as it lasts about half a second.
        EXPECT_EQ(anim.getInteger("AnimState"), dummyHero::kStriking);
        EXPECT_TRUE(weapon.activeSelf());
        if (sword) {
            EXPECT_EQ(sword->plays(), 2) << "one sword sound per strike";
        }
    }
}

} // namespace
} // namespace vigil
