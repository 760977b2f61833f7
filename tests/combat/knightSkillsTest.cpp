/*
 * Presses the knight's two skill buttons and checks what a press costs, strikes, heals and plays,
 * then checks the SP he gains from kills and refills. A typical test stores some SP, runs the
 * first frame, charges a button by hand and calls the skill directly, reading the result before
 * another frame can change it. A press needs both a filled button and enough SP. SP is held twice,
 * in the knight and in the store, and the two must agree after it changes.
 */
#include "combat/knightScene.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace vigil {
namespace {

using test::KnightScene;

struct KnightSkills : KnightScene {
    /// A first frame with `sp` SP stored and a maximum high enough to keep them.
    void startWithSp(std::int32_t sp) {
        // The store is filled before the first frame because that is when the knight takes his SP
        // from it. Level 99 keeps amounts such as 5000 from being cut to the maximum, which is
        // only 3 when spLvl is left alone.
        t.store.setInt("sp", sp);
        hv.spLvl = 99;
        t.frames(1);
    }
    // The counts are exact, so this fits only a test in which no earlier press has played a skill
    // sound or taken a low-SP sign.
    void expectRefused(std::int32_t sp) {
        EXPECT_EQ(knight.sp, sp);
        EXPECT_EQ(t.store.getInt("sp"), sp);
        EXPECT_EQ(skillSounds.clip, "thud");
        EXPECT_EQ(skillSounds.plays(), 1);
        EXPECT_EQ(taken("signLowSp"), 1);
    }
};

// --- double damage ---------------------------------------------------------------------------------

TEST_F(KnightSkills, DoubleDamageCostAndDamageFollowTheSkillLevel) {
    struct Case {
        std::int32_t level, cost, damage;
    };
    // The rows follow cost L * L + 1 and damage 9 * (L * L + L) + 9: level 3 costs 9 + 1 = 10 and
    // deals 9 * 12 + 9 = 117. Together they use 114 SP and 1152 HP, so neither supply runs out.
    const Case cases[] = {{1, 2, 27}, {3, 10, 117}, {10, 101, 999}, {0, 1, 9}};
    enemyBehavior& e = enemy("slime");
    startWithSp(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        hv.skillDoubleDamageLvl = c.level;
        const std::int32_t sp = knight.sp;
        const std::int32_t hp = e.hp;
        // Firing empties the button, so each row charges it again. No frame runs after the level
        // is set, which shows that the skill reads the level at the press.
        charge(doubleDamageBtn);
        knight.specialAttack();
        EXPECT_EQ(sp - knight.sp, c.cost);
        EXPECT_EQ(t.store.getInt("sp"), knight.sp);
        EXPECT_EQ(hp - e.hp, c.damage) << "an enemy far off is struck as well";
    }
}

TEST_F(KnightSkills, DoubleDamageStrikesTheFirstThreeEnemiesFound) {
    std::vector<enemyBehavior*> enemies;
    for (const char* kind : {"slime", "bee", "wasp", "worm", "stone"}) enemies.push_back(&enemy(kind));
    startWithSp(2);
    charge(doubleDamageBtn);
    knight.specialAttack();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(enemies[i]->hp, i < 3 ? 100000 - 27 : 100000) << i;
    EXPECT_EQ(knight.sp, 0) << "exactly the cost: the skill fires and SP reaches 0";
}

TEST_F(KnightSkills, DoubleDamageFiresItsEffectsAndEmptiesTheButton) {
    enemy("slime");
    startWithSp(2);
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_EQ(doubleDamageBtn.charge(), 0);
    EXPECT_TRUE(shade.fade_in);
    EXPECT_TRUE(effectDoubleDamage.activeSelf());
    EXPECT_FLOAT_EQ(camera.shakeDuration, 0.5f);
    EXPECT_EQ(skillSounds.clip, "swing");
    EXPECT_EQ(skillSounds.plays(), 1);
    // The charge drops to 0 within the press, but ready is read only after the button has had a
    // frame of its own.
    t.frames(1);
    EXPECT_FALSE(doubleDamageBtn.ready) << "the emptied button fills again from 0";
}

TEST_F(KnightSkills, DoubleDamageWithNoEnemyStillSpendsAndPlays) {
    startWithSp(4);
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_EQ(knight.sp, 2);
    EXPECT_EQ(doubleDamageBtn.charge(), 0);
    EXPECT_TRUE(effectDoubleDamage.activeSelf());
    EXPECT_EQ(skillSounds.clip, "swing");
}

TEST_F(KnightSkills, DoubleDamageWithTooLittleSpThudsAndChangesNothing) {
    enemyBehavior& e = enemy("slime");
    startWithSp(1);
    charge(doubleDamageBtn);
    knight.specialAttack();
    expectRefused(1);
    EXPECT_EQ(e.hp, 100000);
    EXPECT_EQ(doubleDamageBtn.charge(), 100);
    EXPECT_FALSE(effectDoubleDamage.activeSelf());
    EXPECT_EQ(camera.shakeDuration, 0);
}

TEST_F(KnightSkills, ASkillButtonNotYetFilledIgnoresThePress) {
    enemyBehavior& e = enemy("slime");
    startWithSp(50);
    // 50 SP would pay for either skill, so the uncharged buttons are all that stops these presses.
    knight.specialAttack();
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 50);
    EXPECT_EQ(e.hp, 100000);
    EXPECT_EQ(skillSounds.plays(), 0) << "silently: no thud";
    EXPECT_EQ(taken("signLowSp"), 0);
}

TEST_F(KnightSkills, AKillBySkillGivesNoSp) {
    enemyBehavior& e = enemy("slime", 100, 5);
    startWithSp(2);
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_TRUE(e.dead());
    EXPECT_EQ(knight.sp, 0);
    EXPECT_EQ(t.store.getInt("sp"), 0);
}

TEST_F(KnightSkills, ATamperedSkillLevelCostsAtMostTheCap) {
    // 50000 * 50000 + 1 is above the 32-bit maximum of 2147483647, so the cost must be capped
    // before it can wrap. Two capped costs of 99999 use up exactly the 199998 SP handed out below.
    hv.skillDoubleDamageLvl = 50000;
    hv.skillHealLvl = 2000000000;
    enemyBehavior& e = enemy("slime");
    knight.defaultSp = 1000000; // keep the SP the test hands him
    startWithSp(99999 * 2);
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_EQ(knight.sp, 99999);
    EXPECT_EQ(e.hp, 0) << "the damage has no cap: 9 * (L * L + L) + 9 kills at once";
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 0);
}

// --- heal ------------------------------------------------------------------------------------------

TEST_F(KnightSkills, HealAtLevelThreeCostsTenAndHealsTen) {
    hv.skillHealLvl = 3;
    // The raised maximum leaves room for the whole heal from 4 to 14, so nothing is cut off.
    hv.hpLvl = 5; // maximum 33
    startWithSp(12);
    knight.hp = 4;
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 2);
    EXPECT_EQ(t.store.getInt("sp"), 2);
    EXPECT_EQ(knight.hp, 14);
    EXPECT_EQ(taken("signHeal"), 1);
    EXPECT_EQ(healBtn.charge(), 0);
    EXPECT_TRUE(effectHeal.activeSelf());
    EXPECT_FLOAT_EQ(camera.shakeDuration, 0.5f);
    EXPECT_EQ(skillSounds.clip, "heal");
}

TEST_F(KnightSkills, AHealAboveTheMaximumIsNeverDrawn) {
    hv.skillHealLvl = 3;
    startWithSp(10);
    knight.hp = 5;
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.hp, 15) << "raised past the maximum of 8 here";
    t.frames(1);
    EXPECT_EQ(knight.hp, 8);
    EXPECT_EQ(hpText.text, "8/8");
    EXPECT_EQ(knight.sp, 0);
}

TEST_F(KnightSkills, HealWithTooLittleSpThudsAndChangesNothing) {
    hv.skillHealLvl = 3;
    // One SP short of the cost of 10.
    startWithSp(9);
    knight.hp = 2;
    charge(healBtn);
    knight.specialHeal();
    expectRefused(9);
    EXPECT_EQ(knight.hp, 2);
    EXPECT_EQ(taken("signHeal"), 0);
    EXPECT_FALSE(effectHeal.activeSelf());
}

TEST_F(KnightSkills, SkillsDoNotLookAtDeath) {
    startWithSp(10);
    knight.death = true;
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 8);
}

// --- SP rewards and refills ------------------------------------------------------------------------

TEST_F(KnightSkills, AKillByAStrikeRewardsSpUpToTheMaximum) {
    enemyBehavior& e = enemy("slime", 4, 1);
    e.lvl = 12; // SP reward 2 * 12 - 18 = 6
    // startWithSp is not used here, since its level 99 would lift the maximum of 3 that this test
    // needs.
    t.store.setInt("sp", 0);
    settle();
    ASSERT_TRUE(knight.range);
    // Set again after the frames so that a single strike is sure to kill.
    e.hp = 1;
    knight.regularAttack();
    EXPECT_TRUE(e.dead());
    EXPECT_EQ(knight.sp, 3) << "6 given, the maximum is 3";
    EXPECT_EQ(t.store.getInt("sp"), 3);
    EXPECT_FALSE(knight.range) << "the dead enemy is switched off and the knight walks on";
}

TEST_F(KnightSkills, RewardAndRestoreWriteTheStore) {
    hv.spLvl = 2; // maximum 7
    t.frames(1);
    knight.rewardSp(4);
    EXPECT_EQ(knight.sp, 4);
    EXPECT_EQ(t.store.getInt("sp"), 4);
    knight.rewardSp(2147483647);
    EXPECT_EQ(knight.sp, 7) << "no overflow on the way to the cap";
    // The store and the field are set to different values, so 7 in both can only come from the
    // maximum.
    t.store.setInt("sp", 1);
    knight.sp = 0;
    knight.restoreSp();
    EXPECT_EQ(knight.sp, 7);
    EXPECT_EQ(t.store.getInt("sp"), 7);
}

} // namespace
} // namespace vigil
