/*
 * Drives the knight into death and checks what follows: HP and bars at zero, a burst of thrown
 * pieces, a raised death count, and then either the upgrade panel or the lose screen. The tests
 * share one scene, run a first frame, and then strike through `takeEnemyDamage` or call
 * `destroyHero` directly. Random pieces are checked by replaying the same seed through a second
 * generator, so the order of draws is part of what is tested. The scene name chooses the ending,
 * and the tests that need the final fight set it before the first frame.
 */
#include "combat/knightScene.hpp"
#include "platform/core/world.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vigil {
namespace {

using test::KnightScene;
using test::Push;

// Stands in for the lose screen of the final fight: counts the calls the knight makes.
class FakeRewardScreen : public Behavior {
public:
    // The method is registered under its text name, so a caller can reach it without knowing this
    // class.
    static void describe(ClassBuilder<FakeRewardScreen>& c) {
        c.op("showRewardScreenAfterDelay", &FakeRewardScreen::showRewardScreenAfterDelay);
    }
    void showRewardScreenAfterDelay() { ++calls; }
    int calls = 0;
};

struct KnightDeath : KnightScene {
    KnightDeath() {
        // A position away from the origin shows that the burst starts relative to him: pieces are
        // expected at (10, 36), 16 above.
        heroObject.setPosition({10, 20, 0});
        // Starting from 4 tells a raised count (5) from one that was reset and counted once (1).
        t.store.setInt("death_count", 4);
    }

    /// What the burst should look like for `seed`: counts and pushes in the order drawn.
    struct Burst {
        std::vector<Push> bodyParts, blood, skull;
    };
    // Repeats the knight's draws from a fresh generator. For each kind the count comes first, then
    // a sideways and an upward force per piece. Adding or swapping a draw in the knight shifts all
    // later values and fails the comparison.
    static Burst expectedBurst(std::uint64_t seed) {
        Random r(seed);
        Burst b;
        auto throwSome = [&r](std::vector<Push>& out, std::int32_t n, std::int32_t side) {
            for (std::int32_t i = 0; i < n; ++i) {
                // Sideways is drawn before upward, in a statement of its own, to keep that order
                // plain.
                const std::int32_t h = r.range(-side, side);
                out.push_back({h, r.range(5000, 10000)});
            }
        };
        throwSome(b.bodyParts, r.range(5, 10), 3000);
        throwSome(b.blood, r.range(8, 16), 5000);
        // The single skull uses a fixed count, so no number is drawn for it.
        throwSome(b.skull, 1, 3000);
        return b;
    }

    // Keeps the scene's object order, which has to match the order of the draws because the
    // vectors are compared element by element.
    std::vector<Push> pushes(const char* name) const {
        std::vector<Push> out;
        for (const SceneObject* o : named(name)) out.push_back(pushOf(*o));
        return out;
    }
};

TEST_F(KnightDeath, AStrikeHeSurvivesCostsHpAndShowsTheHit) {
    t.frames(1);
    const std::int32_t full = knight.hp;
    ASSERT_GT(full, 3);
    knight.takeEnemyDamage(3);
    EXPECT_EQ(knight.hp, full - 3);
    EXPECT_EQ(state(), 3);
    EXPECT_EQ(hitSounds.clip, "damage");
    EXPECT_GE(taken("blood"), 1);
    EXPECT_EQ(taken("enemyDamage"), 1);
    EXPECT_FALSE(knight.death);
}

TEST_F(KnightDeath, HeSurvivesOnlyWithAtLeastOneHpLeft) {
    struct Case {
        std::int32_t hp, strike;
        bool dies;
    };
    // 5 - 4 leaves 1 and he lives; 5 - 5 and 5 - 6 both kill and must read as 0, not -1. The
    // lowest 32-bit strike would overflow a plain 5 - strike, and he has to survive it.
    const Case cases[] = {
        {5, 4, false}, {5, 5, true}, {5, 6, true}, {5, -2147483647 - 1, false}, {1, 2147483647, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strike);
        // A new engine per case, with nothing but the knight in it: dying must also work without
        // pool, HUD or camera.
        test::TestEngine e;
        SceneObject& o = e.world().create("Hero");
        auto& k = e.world().add<knightBehavior>(o, "knightBehavior");
        e.frames(1);
        k.hp = c.hp;
        k.takeEnemyDamage(c.strike);
        EXPECT_EQ(k.death, c.dies);
        EXPECT_EQ(o.activeSelf(), !c.dies);
        if (c.dies) {
            EXPECT_EQ(k.hp, 0);
        }
    }
}

// The strike equals his HP, the smallest one that kills. The bar loses its width but keeps its
// height of 6.
TEST_F(KnightDeath, ALethalStrikeEmptiesTheBarsAndSwitchesHimOff) {
    t.frames(1);
    const std::int32_t full = knight.hp; // exactly what he has
    knight.takeEnemyDamage(full);
    EXPECT_EQ(knight.hp, 0);
    EXPECT_TRUE(knight.death);
    EXPECT_EQ(hpBar.width, 0);
    EXPECT_EQ(hpBar.height, 6);
    EXPECT_EQ(hpText.text, "0/" + std::to_string(full));
    EXPECT_EQ(hitSounds.clip, "death");
    EXPECT_FALSE(heroObject.activeSelf());
    EXPECT_EQ(taken("explosion"), 1);
    EXPECT_FLOAT_EQ(camera.shakeDuration, 0.5f);
    EXPECT_EQ(t.store.getInt("death_count"), 5);
}

TEST_F(KnightDeath, TheBurstThrowsFreshPiecesUpFromAboveHim) {
    t.frames(1);
    for (std::uint64_t seed : {3u, 11u, 29u}) {
        SCOPED_TRACE(seed);
        // Clears the previous seed's pieces, since `named` would otherwise mix them into this
        // round's lists.
        for (const char* name : {"knightBodyPart", "knightBloodDrop", "knightSkull"})
            for (SceneObject* o : named(name)) w.destroy(*o);
        t.frames(1);
        heroObject.setActive(true);

        // Reseeding comes directly before the burst, so that the burst takes the first draws of
        // the seed.
        t.engine->random.reseed(seed);
        knight.destroyHero();
        for (const char* name : {"knightBodyPart", "knightBloodDrop", "knightSkull"})
            for (const SceneObject* o : named(name)) EXPECT_EQ(o->position(), (Vec3{10, 36, 0})) << name;

        t.frames(2); // one fixed step applies the forces
        // Velocities are turned back into forces for this: with mass 1 and no gravity, a force of
        // 3000 over 0.02 s gives 60, and 60 / 0.02 is 3000 again.
        const Burst expected = expectedBurst(seed);
        EXPECT_EQ(pushes("knightBodyPart"), expected.bodyParts);
        EXPECT_EQ(pushes("knightBloodDrop"), expected.blood);
        EXPECT_EQ(pushes("knightSkull"), expected.skull);
        // The upper end of an integer range is excluded: range(5, 10) gives 5 to 9 pieces and
        // range(8, 16) gives 8 to 15.
        EXPECT_GE(expected.bodyParts.size(), 5u);
        EXPECT_LE(expected.bodyParts.size(), 9u);
        EXPECT_GE(expected.blood.size(), 8u);
        EXPECT_LE(expected.blood.size(), 15u);
    }
}

TEST_F(KnightDeath, OutsideTheFinalFightTheUpgradePanelComesThreeSecondsLater) {
    t.frames(1);
    knight.takeEnemyDamage(100);
    EXPECT_FALSE(skillsBtn.activeSelf());
    EXPECT_FALSE(finalFightBtn.activeSelf());
    // 2.9 s and then 3.1 s in total enclose the three-second wait from both sides.
    t.seconds(2.9);
    EXPECT_FALSE(upgradePanel.activeSelf());
    t.seconds(0.2);
    EXPECT_TRUE(upgradePanel.activeSelf()) << "the wait runs on the pool, after the knight is gone";
}

TEST_F(KnightDeath, InTheFinalFightTheLoseScreenIsAskedFor) {
    // The type has to be in the registry before an object can be made from its name.
    t.registry.add<FakeRewardScreen>("rewardScreen");
    auto& lose = t.make<FakeRewardScreen>("rewardScreen", "RewardObject");
    details.currentSceneName = "scene_final_fight";
    t.frames(1);
    knight.takeEnemyDamage(100);
    EXPECT_EQ(lose.calls, 1);
    EXPECT_TRUE(skillsBtn.activeSelf());
    // Four seconds is past the three-second wait, so a panel that was merely late would show up
    // here.
    t.seconds(4);
    EXPECT_FALSE(upgradePanel.activeSelf());
}

// The upgrade panel is no fallback: with nobody to ask for a lose screen, it stays hidden and the
// buttons stay on.
TEST_F(KnightDeath, InTheFinalFightWithoutALoseScreenOnlyTheBurstShakeAndCountRemain) {
    details.currentSceneName = "scene_final_fight";
    t.frames(1);
    knight.takeEnemyDamage(100);
    EXPECT_FALSE(named("knightSkull").empty());
    EXPECT_FLOAT_EQ(camera.shakeDuration, 0.5f);
    EXPECT_EQ(t.store.getInt("death_count"), 5);
    EXPECT_TRUE(skillsBtn.activeSelf());
    EXPECT_TRUE(finalFightBtn.activeSelf());
    t.seconds(4);
    EXPECT_FALSE(upgradePanel.activeSelf());
}

TEST_F(KnightDeath, AMissingBurstTemplateIsReportedAndTheDeathGoesOn) {
    // Clearing one template leaves the other two in place, which shows that a gap skips its own
    // kind and not the whole burst.
    knight.scull = Ref{};
    t.frames(1);
    knight.takeEnemyDamage(100);
    EXPECT_TRUE(named("knightSkull").empty());
    EXPECT_FALSE(named("knightBodyPart").empty());
    EXPECT_FALSE(heroObject.activeSelf());
    EXPECT_EQ(t.store.getInt("death_count"), 5);
    bool warned = false;
    for (const auto& line : t.log.lines()) warned = warned || line.find("death burst") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(KnightDeath, ADeadKnightStopsTheEnemiesAndHisAutoAttack) {
    // At x = 4 the enemy is within the 8 units at which the trigger areas touch, so settling
    // brings the two into contact.
    enemyBehavior& e = enemy("slime", 4);
    settle();
    hv.autoTimer = 299;
    t.frames(1);
    // Counted just before the death, so any slash he makes afterwards changes the number.
    const int strikes = taken("slash");
    knight.takeEnemyDamage(100);
    t.seconds(1);
    EXPECT_EQ(taken("slash"), strikes);
    EXPECT_FALSE(e.engaged()) << "his switching off ended the contact";
}

} // namespace
} // namespace vigil
