/*
 * Places the bottom_panel prefab through the shared panel fixture and works it by taps rather than
 * by calling the panel's methods. The first test checks the references and components the others
 * lean on; the next three tap through the buff, skills and final-fight windows and read the hero
 * state, the active flags and the time scale afterwards. The last one measures the longest label
 * texts. Time stands still while a window is open, so the time scale shows whether a tap opened or
 * closed one.
 */
#include "hud/BottomPannelBehavior.hpp"
#include "hud/SpecialButtonBehavior.hpp"
#include "hud/UpgradeBehavior.hpp"
#include "scenery/RandomSprite.hpp"
#include "upgradePanelFixture.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace vigil {
namespace {

using B = BottomPannelBehavior;

// Members initialise in declaration order, so root has to stay above panel, which is looked up on
// it. The prefab must carry the behaviour on its root object.
struct BottomPanelPrefab : test::PanelPrefab {
    SceneObject& root = place("bottom_panel");
    B& panel = *root.get<B>();

    // Taps a bare screen position, for places that have no object to aim at. The tap is only
    // queued, and the frame after it lets the input be handled.
    void tapAt(float x, float y) {
        t.engine->input.queueTap({x, y});
        t.frames(1);
    }
    bool logged(std::string_view text) const { return t.linesWith(text) > 0; }
};

// Pointers to members let one loop walk many fields of the panel. The ASSERT on each reference
// ends the test before an unset one is dereferenced.
TEST_F(BottomPanelPrefab, EveryFieldIsFilledAndEveryWindowStartsClosed) {
    for (Ref B::*label : {&B::skill_ddamage, &B::skill_heal, &B::buff_speed, &B::buff_auto, &B::buff_speed_knightUp,
                          &B::buff_auto_knightUp, &B::doubleSpeedNoAdsCost_txt, &B::autoAttackNoAdsCost_txt,
                          &B::doubleSpeedAdsCost_txt, &B::autoAttackAdsCost_txt}) {
        ASSERT_TRUE(panel.*label);
        EXPECT_NE((panel.*label)->get<TextLabel>(), nullptr) << (panel.*label)->path();
    }
    // activeSelf reads the object's own flag, so a window left open inside a closed parent would
    // still be caught.
    for (Ref B::*closed :
         {&B::doubleSpeedWindow, &B::autoAttackWindow, &B::doubleSpeedNoAdsPattern, &B::autoAttackNoAdsPattern,
          &B::doubleSpeedAdsPattern, &B::autoAttackAdsPattern, &B::skillsWindow, &B::finalFightWindow, &B::cancelBtn,
          &B::DoubleSpeedActiveBtn, &B::AutoAttackActiveBtn, &B::SkillDdamageBtn, &B::SkillHealBtn}) {
        ASSERT_TRUE(panel.*closed);
        EXPECT_FALSE((panel.*closed)->activeSelf()) << (panel.*closed)->path();
    }
    // These need only be set. Whether the purchase and final-fight buttons show depends on coins
    // and stage, so their state is not checked here.
    for (Ref B::*control :
         {&B::doubleSpeedNoAdsPurchaseBtn, &B::autoAttackNoAdsPurchaseBtn, &B::doubleSpeedAdsPurchaseBtn,
          &B::autoAttackAdsPurchaseBtn, &B::finalFightActiveBtn, &B::finalFightDisabledBtn, &B::arsenal})
        ASSERT_TRUE(panel.*control);
    // The greyed twin carries no Button, which is why a tap on it can do nothing in the
    // final-fight test below.
    EXPECT_EQ(panel.finalFightDisabledBtn->get<Button>(), nullptr);
    EXPECT_NE(panel.skillsWindow->get<UpgradeBehavior>(), nullptr) << "the skills window is the upgrade screen";

    // The skill buttons are the knight's to use; the stage binds them to "Hero".
    for (const Ref* skill : {&panel.SkillDdamageBtn, &panel.SkillHealBtn}) {
        auto* charge = (*skill)->get<SpecialButtonBehavior>();
        ASSERT_NE(charge, nullptr);
        EXPECT_EQ(charge->icon.get(), (*skill)->child("Fill"));
        EXPECT_EQ((*skill)->get<Button>()->className, "knightBehavior");
    }
    auto* pictures = panel.arsenal->get<RandomSprite>();
    ASSERT_NE(pictures, nullptr);
    // Sword levels count from 0 and index the pictures, so a maximum of 3 would need four of them.
    EXPECT_EQ(pictures->sprites.size(), static_cast<std::size_t>(hv.swordMaxLvl) + 1);
    EXPECT_EQ(pictures->currentSprite, 0);
    expectPicturesExist(root);
}

TEST_F(BottomPanelPrefab, TapsOpenBuyAndCloseTheBuffWindows) {
    // Enough for the level 0 price, so the window opens with its purchase button showing.
    coins(100);
    t.frames(2);
    SceneObject& speedButton = at(root, "BuffSpeedBtn");
    tap(speedButton);
    EXPECT_TRUE(panel.doubleSpeedWindow->activeInHierarchy());
    EXPECT_TRUE(panel.doubleSpeedNoAdsPurchaseBtn->activeInHierarchy());
    EXPECT_EQ(timeScale(), 0);

    tapAt(150, 20); // outside the window: the backdrop closes it
    EXPECT_FALSE(panel.doubleSpeedWindow->activeSelf());
    EXPECT_EQ(timeScale(), 1);

    tap(at(root, "BuffAutoBtn"));
    ASSERT_TRUE(panel.autoAttackWindow->activeInHierarchy());
    tap(*panel.autoAttackNoAdsPurchaseBtn);
    EXPECT_EQ(hv.autoTimer, t.balance().buffs.autoSeconds);
    EXPECT_EQ(hv.current_coins, 100 - t.balance().buffPrice(0));
    EXPECT_FALSE(panel.autoAttackWindow->activeSelf());
    EXPECT_EQ(timeScale(), 1);
    // The indicator is not switched on by the purchase call itself but by the panel's later steps,
    // so they need frames to run.
    t.frames(2);
    EXPECT_TRUE(panel.AutoAttackActiveBtn->activeInHierarchy());
    tap(at(root, "BuffAutoBtn"));
    EXPECT_FALSE(panel.autoAttackWindow->activeSelf()) << "the running buff's indicator takes the tap";

    // The second way out: the close button, where the first window was closed by its backdrop.
    tap(speedButton);
    tap(at(root, "CancelBtn/Close"));
    EXPECT_FALSE(panel.doubleSpeedWindow->activeSelf());
    EXPECT_FALSE(panel.cancelBtn->activeSelf());
}

TEST_F(BottomPanelPrefab, TheSkillsWindowOpensPausedWithItsReadoutsAndClosesOnBack) {
    // 100 seconds is one minute and 40 seconds, hence the 01:40 below.
    hv.autoTimer = 100;
    t.frames(2);
    tap(at(root, "SkillsBtn"));
    ASSERT_TRUE(panel.skillsWindow->activeInHierarchy());
    EXPECT_EQ(timeScale(), 0);
    EXPECT_EQ(panel.buff_auto_knightUp->get<TextLabel>()->text, "AUTO ATTACK: 01:40");
    t.frames(2);
    EXPECT_TRUE(panel.buff_auto_knightUp->activeInHierarchy()) << "the screen shows the running buff's readout";

    tap(at(root, "KnightIngameUpgrade/CloseBtn"));
    EXPECT_FALSE(panel.skillsWindow->activeSelf());
    EXPECT_EQ(timeScale(), 1);
}

TEST_F(BottomPanelPrefab, TheFinalFightWindowWarpsOnlyFromStageTwenty) {
    t.frames(2);
    // Stage 19 is the last one without the warp and 20 the first with it, so the two halves test
    // both sides of the limit.
    hv.currentLvl = 19;
    tap(at(root, "FinalFightBtn"));
    EXPECT_TRUE(panel.finalFightWindow->activeInHierarchy());
    EXPECT_TRUE(panel.finalFightDisabledBtn->activeInHierarchy());
    EXPECT_FALSE(panel.finalFightActiveBtn->activeSelf());
    tap(*panel.finalFightDisabledBtn);
    EXPECT_EQ(timeScale(), 0) << "the greyed twin does nothing";
    tap(at(root, "CancelBtn/Close"));
    EXPECT_FALSE(panel.finalFightWindow->activeSelf());

    hv.currentLvl = 20;
    tap(at(root, "FinalFightBtn"));
    ASSERT_TRUE(panel.finalFightActiveBtn->activeInHierarchy());
    tap(*panel.finalFightActiveBtn);
    // The warp has to lift the window's pause itself, or the next scene would begin with time
    // stopped.
    EXPECT_EQ(timeScale(), 1);
    EXPECT_TRUE(logged("\"scene_final_fight\"")) << "the warp asks for the final fight (not in this catalogue)";
}

TEST_F(BottomPanelPrefab, TheLongestTextsFitOnOneLine) {
    // The rows hold references to the panel's own fields, not copies, and the panel outlives the
    // table.
    const struct {
        const Ref& label;
        const char* text;
    } rows[] = {
        {panel.doubleSpeedNoAdsCost_txt, "COST: $999999999"},
        {panel.autoAttackNoAdsCost_txt, "COST: $999999999"},
        {panel.doubleSpeedAdsCost_txt, "$99999999 OR FREE WITH A VIDEO"}, // the most figures it writes out
        {panel.autoAttackAdsCost_txt, "$999M OR FREE WITH A VIDEO"},
        {panel.skill_ddamage, "99.9KSP"}, // the widest price it writes: 9999 plain, past that short
        {panel.skill_heal, "99.9KSP"},
        {panel.buff_speed, "2X: 04:59"},
        {panel.buff_auto, "AUTO: 04:59"},
        {panel.buff_speed_knightUp, "2X SPEED: 04:59"},
        {panel.buff_auto_knightUp, "AUTO ATTACK: 04:59"},
    };
    for (const auto& r : rows) EXPECT_TRUE(fitsOneLine(*r.label, r.text));
}

} // namespace
} // namespace vigil
