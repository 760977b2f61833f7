/*
 * Runs the progress bar, the status readout and the opponent panel in a test engine and compares
 * the texts, widths and alpha they write. The tests set plain fields on the hero state, a
 * switched-off knight or a switched-off spawner, step some frames, then read the widgets. Most
 * inputs therefore show after a frame has run, not at the assignment; a purchase is the exception
 * and writes its text at once. Where a test steps a frame before changing a value, that order
 * matters: it separates what is copied at the start from what is read again later.
 */
#include "combat/EnemySpawner.hpp"
#include "combat/knightBehavior.hpp"
#include "hud/OpponentPanel.hpp"
#include "hud/ProgressbarBehavior.hpp"
#include "hud/statusBehavior.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vigil {
namespace {

// Shared base of the fixtures and tests here. The engine is declared first because the hero state,
// and whatever a derived fixture adds, is created in its world.
struct ReadoutTest : ::testing::Test {
    test::TestEngine t;
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");

    TextLabel& label(const char* name) { return t.world().add<TextLabel>(t.world().create(name), "TextLabel"); }

    // Switched off before anything is attached, so only the fields matter, never the hooks.
    template <class T> T& dormant(const char* className, const char* name) {
        SceneObject& o = t.world().create(name);
        o.setActive(false);
        return t.world().add<T>(o, className);
    }

    bool warned() const { return t.warnings() > 0; }
};

// --- progress bar --------------------------------------------------------------------------------

struct ProgressTest : ReadoutTest {
    // Being dormant, it works out no quota of its own: mobsPerStage holds what the test writes,
    // and the bar reads it through the pool reference.
    EnemySpawner& spawner = dormant<EnemySpawner>("EnemySpawner", "Spawner");
    ProgressbarBehavior& bar = t.make<ProgressbarBehavior>("ProgressbarBehavior", "ProgressBar");
    UiRect& rect = t.world().add<UiRect>(t.world().create("bar"), "UiRect");
    TextLabel& cash = label("cash_txt");
    TextLabel& percent = label("progress_txt");

    ProgressTest() {
        rect.height = 9;
        bar.pool = &spawner.object();
        bar.progressBar = &rect.object();
        bar.cash_txt = &cash.object();
        bar.progress_txt = &percent.object();
    }
    // Reports n kills one by one. The count rises at once, while the width, the text and the pull
    // back to the quota wait for the next frames.
    void kill(int n) {
        for (int i = 0; i < n; ++i) bar.updateProgressBar();
    }
};

TEST_F(ProgressTest, KillsFillTheBarAgainstTheQuota) {
    spawner.mobsPerStage = 30;
    t.frames(2); // the first fixed step falls in the second frame
    EXPECT_EQ(bar.quota(), 30);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(percent.text, "0%");

    struct Row {
        int kills; // total so far
        float width;
        const char* shown;
    };
    // Width is 124 * kills / 30 and the percentage 100 * kills / 30, both cut to whole numbers: 1
    // kill gives 4.13 and 3.33, shown as 4 and 3%; 29 kills give 119.87 and 96.67, shown as 119
    // and 96%. The last row goes past the quota and must stay at full.
    const Row rows[] = {{1, 4, "3%"}, {15, 62, "50%"}, {29, 119, "96%"}, {30, 124, "100%"}, {45, 124, "100%"}};
    for (const Row& r : rows) {
        // Rows hold totals, so just the difference is added: from 15 to 29 that is 14 more kills.
        // The last row adds 15 to a bar that is already full.
        kill(r.kills - bar.kills());
        t.frames(2);
        EXPECT_EQ(rect.width, r.width) << r.kills;
        EXPECT_EQ(percent.text, r.shown) << r.kills;
        EXPECT_EQ(rect.height, 9) << "only the width changes";
    }
    EXPECT_EQ(bar.kills(), 30) << "pulled back to the quota";
}

TEST_F(ProgressTest, AQuotaTheSpawnerWorksOutAfterOurFirstStepIsStillTaken) {
    t.frames(1); // the spawner has not had its first step yet
    // Zero means no quota yet, and the bar has to look again at a later step rather than keep it.
    EXPECT_EQ(bar.quota(), 0);
    spawner.mobsPerStage = 10;
    // These kills land before the bar has read the quota, and must still count once it does: 5 of
    // 10 is 50%, or 62 of 124.
    kill(5);
    t.frames(2);
    EXPECT_EQ(bar.quota(), 10);
    EXPECT_EQ(percent.text, "50%");
    EXPECT_EQ(rect.width, 62);
}

TEST_F(ProgressTest, KillsWithoutAQuotaShowNoProgressAndWarnOnce) {
    t.frames(1);
    kill(3);
    // A whole second covers many steps, so a warning given at each step would show up in the count
    // below.
    t.seconds(1);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(percent.text, "0%");
    // rfind with position 0 matches at the start of the line and nowhere else, so a line that
    // merely contains the word is not counted.
    EXPECT_EQ(std::count_if(t.log.lines().begin(), t.log.lines().end(),
                            [](const std::string& l) { return l.rfind("warning: ", 0) == 0; }),
              1);
    EXPECT_EQ(bar.kills(), 3) << "kept for when a quota turns up";
}

TEST_F(ProgressTest, AHugeQuotaDoesNotOverflowTheWidth) {
    // Three kills of 2147483647 are far below one unit of width or one percent, so both readouts
    // cut to zero; an overflow on the way would show as some other value.
    spawner.mobsPerStage = std::numeric_limits<std::int32_t>::max();
    t.frames(1);
    kill(3);
    t.frames(2);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(percent.text, "0%");
}

TEST_F(ProgressTest, APurchaseWritesTheReadoutAtOnceAndTheStepFollowsTheRollUp) {
    // coins is the balance on show and current_coins the one really held; equal values mean no
    // roll-up is running.
    hv.coins = hv.current_coins = 100;
    t.frames(2);
    EXPECT_EQ(cash.text, "$: 100");
    hv.giveReward(50); // the readout jumps to the old balance and rolls up to 150 by frames
    t.frames(3);
    const std::int32_t before = hv.coins;
    // Makes sure the roll-up is still under way, otherwise the purchase below would not be tested
    // in the middle of it.
    ASSERT_LT(before, 150);

    hv.increaseStrenght(10); // asks "ProgressBar" by name for updateCashManually
    // No frame has run since the purchase, so this text can only come from the manual update. It
    // shows the rolling balance, not the final one.
    EXPECT_EQ(cash.text, "$: " + std::to_string(hv.coins));
    // Long enough for the roll-up to end, after which the shown and held balances must agree.
    t.seconds(2);
    EXPECT_EQ(hv.coins, hv.current_coins);
    EXPECT_EQ(cash.text, "$: " + std::to_string(hv.current_coins));
}

// --- status readout ------------------------------------------------------------------------------

TEST_F(ReadoutTest, StatusShowsTheHeroAndKeepsHisLastHpAndSpOnceHeIsGone) {
    auto& knight = dormant<knightBehavior>("knightBehavior", "Hero");
    knight.defaultHp = 100;
    knight.defaultSp = 2;
    knight.hp = 75;
    knight.sp = 4;
    auto& status = t.make<statusBehavior>("statusBehavior", "Status");
    TextLabel& str = label("str");
    TextLabel& crit = label("crit");
    TextLabel& hpText = label("hp");
    TextLabel& spText = label("sp");
    status.hero = &knight.object();
    status.strText = &str.object();
    status.critText = &crit.object();
    status.hpText = &hpText.object();
    status.spText = &spText.object();
    hv.strLvl = 2;
    hv.agiLvl = 3;
    hv.hpLvl = 3;
    hv.spLvl = 1;

    // The maxima as the knight has them: his base and the balance's curve of the level.
    const Balance& b = t.balance();
    // The base of 100 is fixed here on purpose: later checks keep using it after the knight's own
    // defaultHp has changed.
    const auto maxHp = [&](std::int32_t level) { return std::to_string(b.knightMaxHp(100, level)); };
    const std::string maxSp = std::to_string(b.knightMaxSp(2, 1));
    t.frames(1);
    EXPECT_EQ(str.text, "DMG: +" + std::to_string(hv.damage));
    EXPECT_EQ(crit.text, "CRIT: +" + std::to_string(b.criticalBonus(3)));
    EXPECT_EQ(hpText.text, "75/" + maxHp(3));
    EXPECT_EQ(spText.text, "4/" + maxSp);

    // The new base must not reach the maximum, while the current HP set beside it is read again
    // and does change to 20.
    knight.defaultHp = 500; // copied once, at the start
    knight.hp = 20;
    t.frames(1);
    EXPECT_EQ(hpText.text, "20/" + maxHp(3));

    t.world().destroy(knight.object());
    t.frames(1);
    // Raised after the knight is gone: the maximum still follows the hero state's level, while the
    // 20 beside it is the last HP seen.
    hv.hpLvl = 4;
    t.frames(1);
    EXPECT_EQ(hpText.text, "20/" + maxHp(4));
    EXPECT_EQ(spText.text, "4/" + maxSp);
}

// "DMG: +" and "CRIT: +" in plain decimal up to the five figures their boxes hold at 160 wide.
TEST_F(ReadoutTest, DamageAndCriticalAreDecimalWhereTheyFitTheirBoxes) {
    auto& status = t.make<statusBehavior>("statusBehavior", "Status");
    TextLabel& str = label("str");
    TextLabel& crit = label("crit");
    status.strText = &str.object();
    status.critText = &crit.object();
    t.frames(1);
    hv.strLvl = 99;
    hv.swordLvl = 9;
    hv.agiLvl = 99;
    t.frames(1);
    EXPECT_EQ(str.text, "DMG: +10174") << "a late knight, strength and sword at their caps";
    EXPECT_EQ(crit.text, "CRIT: +9802");
    // Cap and level are both set before the next frame, since the hero state clamps the level to
    // its cap. The bonus then reaches seven figures, two more than the box holds.
    hv.agiMax = 1000; // a save whose cap was tampered with lets the level past five figures
    hv.agiLvl = 1000;
    t.frames(1);
    EXPECT_EQ(crit.text, "CRIT: +1.0M") << "compact only past what the box holds";
}

TEST_F(ReadoutTest, StatusTakesANewBalancesMaximaAtTheNextFrame) {
    auto& status = t.make<statusBehavior>("statusBehavior", "Status");
    TextLabel& hpText = label("hp");
    TextLabel& spText = label("sp");
    status.hpText = &hpText.object();
    status.spText = &spText.object();
    // Lets the readout show the old balance first, so the check proves that it is read again and
    // not kept from the start.
    t.frames(2);
    Balance raised = t.balance();
    raised.knight.hpByLevel.plus += 1000;
    raised.knight.spByLevel.plus += 10;
    t.engine->gameData.put(raised);
    t.frames(1);
    // No hero is wired, so the current value and the base are both 0; the expected maximum comes
    // from the raised curve at level 0.
    EXPECT_EQ(hpText.text, "0/" + std::to_string(raised.knightMaxHp(0, 0)));
    EXPECT_EQ(spText.text, "0/" + std::to_string(raised.knightMaxSp(0, 0)));
}

TEST_F(ReadoutTest, StatusMaximaOfATamperedLevelSaturate) {
    auto& status = t.make<statusBehavior>("statusBehavior", "Status");
    TextLabel& hpText = label("hp");
    status.hpText = &hpText.object();
    t.frames(1);
    hv.hpMax = std::numeric_limits<std::int32_t>::max(); // so the hero's clamp keeps the level
    hv.hpLvl = std::numeric_limits<std::int32_t>::max();
    t.frames(1);
    EXPECT_EQ(hpText.text, "0/2147483647") << "saturated at the 32-bit limit, in decimal while it fits";
}

// --- the opponent's readouts --------------------------------------------------------------------

TEST_F(ReadoutTest, TheOpponentsReadoutsShowOnlyWhileTheKnightIsEngagedAndStayReachable) {
    auto& knight = dormant<knightBehavior>("knightBehavior", "Hero");
    SceneObject& group = t.world().create("Opponent");
    auto& fade = t.world().add<PanelGroup>(group, "PanelGroup");
    auto& panel = t.world().add<OpponentPanel>(group, "OpponentPanel");
    panel.hero = &knight.object();
    SceneObject& bar = t.world().create("EnemyHp");
    // A child of the fading group, like the bars that enemies look up by name. Hiding the group
    // through its alpha keeps this lookup working.
    bar.setParent(&group);

    t.frames(1);
    EXPECT_EQ(fade.alpha, 0) << "nobody to show before the first contact";
    knight.range = true;
    // The fade is caught partway at 0.1 s and must be complete at 0.3 s, after the further 0.2 s
    // below.
    t.seconds(0.1);
    EXPECT_GT(fade.alpha, 0);
    EXPECT_LT(fade.alpha, 1) << "faded in, not snapped";
    t.seconds(0.2);
    EXPECT_EQ(fade.alpha, 1);
    EXPECT_EQ(t.world().find("EnemyHp"), &bar) << "an enemy starting now still finds the bars by name";

    // range stays true here, so the panel has to check death as well as contact.
    knight.death = true; // a dead knight fights nobody, whatever his last contact was
    t.seconds(0.3);
    EXPECT_EQ(fade.alpha, 0);
    EXPECT_EQ(t.world().find("EnemyHp"), &bar);
}

} // namespace
} // namespace vigil
