/*
 * Exercises the knight's two button skills, double damage and heal, and the ways he gains SP. A
 * typical test stores SP, runs one frame so that he picks it up, charges a button and calls the
 * skill. It then compares his SP with the stored value and looks at the button, the sounds and the
 * copies taken from the pool. Costs and effects are read from the balance, so most expectations
 * follow it when it is retuned.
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
        // The store is filled and the level raised before the frame, because that frame loads his
        // SP and holds it to the maximum. Setting them afterwards would leave him with the old
        // values.
        t.store.setInt("sp", sp);
        hv.spLvl = 99;
        t.frames(1);
    }
    /// The skills' costs and effects, as the balance gives them.
    const Balance& rules() const { return t.balance(); }
    // A refusal leaves SP alone in memory and in the store, and gives one thud and one low-SP
    // sign. The play count of 1 also proves that no skill sound came before it.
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
    enemyBehavior& e = enemy("slime");
    startWithSp(5000);
    // The levels share one knight and one enemy, so SP and HP are measured as differences within a
    // round. Level 0 is included to show that an unlearned level still follows the balance.
    for (const std::int32_t level : {1, 3, 10, 0}) {
        SCOPED_TRACE(level);
        hv.skillDoubleDamageLvl = level;
        const std::int32_t sp = knight.sp;
        const std::int32_t hp = e.hp;
        // Each use empties the button, so it has to be charged again for the next level.
        charge(doubleDamageBtn);
        knight.specialAttack();
        EXPECT_EQ(sp - knight.sp, rules().doubleDamageSp(level));
        EXPECT_EQ(t.store.getInt("sp"), knight.sp);
        EXPECT_EQ(hp - e.hp, rules().doubleDamageHit(level)) << "an enemy far off is struck as well";
    }
}

TEST_F(KnightSkills, DoubleDamageStrikesTheFirstThreeEnemiesFound) {
    std::vector<enemyBehavior*> enemies;
    const int targets = rules().skills.doubleDamageTargets;
    // At least one of the five enemies must be left over, or the test could not show that the
    // strike stops at the limit.
    ASSERT_LT(targets, 5);
    for (const char* kind : {"slime", "bee", "wasp", "worm", "stone"}) enemies.push_back(&enemy(kind));
    startWithSp(rules().doubleDamageSp(1));
    charge(doubleDamageBtn);
    knight.specialAttack();
    // Enemies are hit in the order they were created; all of them stand at the same distance, so
    // nearness cannot decide.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(enemies[i]->hp, i < targets ? 100000 - rules().doubleDamageHit(1) : 100000) << i;
    EXPECT_EQ(knight.sp, 0) << "exactly the cost: the skill fires and SP reaches 0";
}

TEST_F(KnightSkills, DoubleDamageFiresItsEffectsAndEmptiesTheButton) {
    enemy("slime");
    startWithSp(rules().doubleDamageSp(1));
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_EQ(doubleDamageBtn.charge(), 0);
    EXPECT_TRUE(shade.fade_in);
    EXPECT_TRUE(effectDoubleDamage.activeSelf());
    EXPECT_FLOAT_EQ(camera.shakeDuration, 0.5f);
    EXPECT_EQ(skillSounds.clip, "swing");
    EXPECT_EQ(skillSounds.plays(), 1);
    // The charge is 0 right after the press, while `ready` is checked once the button has had a
    // frame of its own.
    t.frames(1);
    EXPECT_FALSE(doubleDamageBtn.ready) << "the emptied button fills again from 0";
}

TEST_F(KnightSkills, DoubleDamageWithNoEnemyStillSpendsAndPlays) {
    // The 2 spare SP show that exactly the cost is taken, not everything he has.
    startWithSp(rules().doubleDamageSp(1) + 2);
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_EQ(knight.sp, 2);
    EXPECT_EQ(doubleDamageBtn.charge(), 0);
    EXPECT_TRUE(effectDoubleDamage.activeSelf());
    EXPECT_EQ(skillSounds.clip, "swing");
}

TEST_F(KnightSkills, DoubleDamageWithTooLittleSpThudsAndChangesNothing) {
    enemyBehavior& e = enemy("slime");
    // One SP below the cost is the closest refusal; the test above with exactly the cost is its
    // counterpart.
    const std::int32_t short1 = rules().doubleDamageSp(1) - 1;
    startWithSp(short1);
    charge(doubleDamageBtn);
    knight.specialAttack();
    expectRefused(short1);
    EXPECT_EQ(e.hp, 100000);
    // The button keeps its full charge, so the press can be repeated as soon as there is enough
    // SP.
    EXPECT_EQ(doubleDamageBtn.charge(), 100);
    EXPECT_FALSE(effectDoubleDamage.activeSelf());
    EXPECT_EQ(camera.shakeDuration, 0);
}

// Neither button is charged here. Readiness is checked before SP, otherwise a shortage could have
// caused a thud.
TEST_F(KnightSkills, ASkillButtonNotYetFilledIgnoresThePress) {
    enemyBehavior& e = enemy("slime");
    startWithSp(50);
    knight.specialAttack();
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 50);
    EXPECT_EQ(e.hp, 100000);
    EXPECT_EQ(skillSounds.plays(), 0) << "silently: no thud";
    EXPECT_EQ(taken("signLowSp"), 0);
}

TEST_F(KnightSkills, AKillBySkillGivesNoSp) {
    enemyBehavior& e = enemy("slime", 100, 5);
    // He starts with exactly the cost, so any SP given for the kill would show as more than 0.
    startWithSp(rules().doubleDamageSp(1));
    charge(doubleDamageBtn);
    knight.specialAttack();
    EXPECT_TRUE(e.dead());
    EXPECT_EQ(knight.sp, 0);
    EXPECT_EQ(t.store.getInt("sp"), 0);
}

TEST_F(KnightSkills, ATamperedSkillLevelCostsAtMostTheCap) {
    // The cost stops at 99999, so 199998 SP pays for one of each skill. By the formula quoted
    // below, level 50000 deals 22500450009 damage, far beyond 32 bits, and the enemy's HP must
    // still end at 0 instead of wrapping round.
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

TEST_F(KnightSkills, AHealCostsTheSpItHeals) {
    // The same number serves as price and effect: from heal + 2 SP and 4 HP he ends with 2 SP and
    // 4 + heal HP.
    const std::int32_t heal = rules().healAmount(3);
    hv.skillHealLvl = 3;
    hv.hpLvl = 99; // room for the HP healed
    startWithSp(heal + 2);
    knight.hp = 4;
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 2);
    EXPECT_EQ(t.store.getInt("sp"), 2);
    EXPECT_EQ(knight.hp, 4 + heal);
    EXPECT_EQ(taken("signHeal"), 1);
    EXPECT_EQ(healBtn.charge(), 0);
    EXPECT_TRUE(effectHeal.activeSelf());
    EXPECT_FLOAT_EQ(camera.shakeDuration, 0.5f);
    EXPECT_EQ(skillSounds.clip, "heal");
}

// The heal itself does not cap HP; the next frame does, before the text is written. Code that
// reads HP between the two can see a value above the maximum.
TEST_F(KnightSkills, AHealAboveTheMaximumIsNeverDrawn) {
    const std::int32_t heal = rules().healAmount(3);
    hv.skillHealLvl = 3;
    startWithSp(heal);
    const std::int32_t max = knight.currentMaxHp();
    // One HP short of the maximum, so the heal overshoots by heal - 1.
    knight.hp = max - 1;
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.hp, max - 1 + heal) << "raised past the maximum here";
    t.frames(1);
    EXPECT_EQ(knight.hp, max);
    EXPECT_EQ(hpText.text, std::to_string(max) + "/" + std::to_string(max));
    EXPECT_EQ(knight.sp, 0);
}

TEST_F(KnightSkills, HealWithTooLittleSpThudsAndChangesNothing) {
    hv.skillHealLvl = 3;
    const std::int32_t short1 = rules().healAmount(3) - 1;
    startWithSp(short1);
    knight.hp = 2;
    charge(healBtn);
    knight.specialHeal();
    expectRefused(short1);
    EXPECT_EQ(knight.hp, 2);
    EXPECT_EQ(taken("signHeal"), 0);
    EXPECT_FALSE(effectHeal.activeSelf());
}

// The death flag does not block a heal: SP falls from 10 + cost to 10.
TEST_F(KnightSkills, SkillsDoNotLookAtDeath) {
    startWithSp(10 + rules().healAmount(1));
    knight.death = true;
    charge(healBtn);
    knight.specialHeal();
    EXPECT_EQ(knight.sp, 10);
}

// --- SP rewards and refills ------------------------------------------------------------------------

TEST_F(KnightSkills, AKillByAStrikeRewardsSpUpToTheMaximum) {
    enemyBehavior& e = enemy("slime", 4, 1);
    e.lvl = 12;
    // The maximum is taken at SP level 0, the level this scene leaves him at.
    const std::int32_t max = rules().knightMaxSp(knight.defaultSp, 0);
    ASSERT_GT(rules().enemySpReward(12), max) << "a reward past the maximum";
    t.store.setInt("sp", 0);
    settle();
    ASSERT_TRUE(knight.range);
    // Set again after the settling frames, so that a single strike is sure to kill.
    e.hp = 1;
    knight.regularAttack();
    EXPECT_TRUE(e.dead());
    EXPECT_EQ(knight.sp, max) << "the reward given, up to the maximum";
    EXPECT_EQ(t.store.getInt("sp"), max);
    EXPECT_FALSE(knight.range) << "the dead enemy is switched off and the knight walks on";
}

TEST_F(KnightSkills, RewardAndRestoreWriteTheStore) {
    hv.spLvl = 2;
    const std::int32_t max = rules().knightMaxSp(knight.defaultSp, 2);
    ASSERT_GT(max, 4);
    t.frames(1);
    knight.rewardSp(4);
    EXPECT_EQ(knight.sp, 4);
    EXPECT_EQ(t.store.getInt("sp"), 4);
    // He holds 4 SP, and 4 + 2147483647 does not fit in 32 bits; the sum has to be limited without
    // wrapping to a negative value.
    knight.rewardSp(2147483647);
    EXPECT_EQ(knight.sp, max) << "no overflow on the way to the cap";
    // Memory and store get different wrong values, so the restore passes only if it writes both.
    t.store.setInt("sp", 1);
    knight.sp = 0;
    knight.restoreSp();
    EXPECT_EQ(knight.sp, max);
    EXPECT_EQ(t.store.getInt("sp"), max);
}

} // namespace
} // namespace vigil
