// The final fight's readouts: the demon is its one opponent, and it has no quota to fill.

#include "combat/enemyArena.hpp"
#include "hud/OpponentPanel.hpp"

#include <gtest/gtest.h>

namespace vigil::test {
namespace {

// Rig for one boss fight: the scene name picks the readouts' rules, and the panel and bar are
// wired to the widgets the tests read. Members are built in declaration order, so panelObject has
// to stay ahead of the two components added to it.
struct FinalFightReadouts : Arena, ::testing::Test {
    SceneObject& panelObject = w.create("Opponent");
    PanelGroup& fade = w.add<PanelGroup>(panelObject, "PanelGroup");
    OpponentPanel& panel = w.add<OpponentPanel>(panelObject, "OpponentPanel");
    ProgressbarBehavior& bar = progressBar();
    UiRect& fill = rect("ProgressFill");
    TextLabel& percent = label("Progress_txt");

    explicit FinalFightReadouts(const char* scene = "scene_final_fight") {
        details.currentSceneName = scene;
        fadeCanvas();
        panel.hero = &heroObject;
        bar.progressBar = &fill.object();
        bar.progress_txt = &percent.object();
    }
    enemyBehavior& demon() {
        std::vector<enemyBehavior*> live = liveEnemies();
        EXPECT_EQ(live.size(), 1u);
        return *live.front();
    }
};

TEST_F(FinalFightReadouts, TheDemonsBarStandsFromItsComingAndTheProgressBarCountsItsWounds) {
    // The list in front is empty, so bossDemon is the one template given and demon() can expect
    // exactly one live enemy.
    spawner({}, enemyTemplate({.tag = "bossDemon", .hp = 200}));
    t.seconds(0.5);
    enemyBehavior& d = demon();
    ASSERT_FALSE(d.engaged());
    EXPECT_EQ(fade.alpha, 1) << "shown while it walks in, before any contact";
    EXPECT_EQ(hpText.text, "200/200");
    EXPECT_EQ(hpBar.width, 75);
    EXPECT_EQ(percent.text, "0%");

    // 50 of 200 HP leaves 150; the lost quarter gives 25%, and a quarter of the 124 full width is
    // 31.
    d.dealDamage(50);
    step();
    EXPECT_EQ(hpText.text, "150/200");
    EXPECT_EQ(percent.text, "25%") << "a quarter of its HP gone";
    EXPECT_EQ(fill.width, 31);

    // Far more than the 150 HP left, so this also checks that the percentage stops at 100.
    d.dealDamage(1000);
    t.seconds(0.5);
    EXPECT_EQ(percent.text, "100%") << "full when it falls";
    EXPECT_EQ(fill.width, ProgressbarBehavior::kFullWidth);
    EXPECT_EQ(fade.alpha, 0) << "and nobody left to show";
}

// Same rig under an ordinary stage's name, where the bar counts kills instead of wounds.
struct StageReadouts : FinalFightReadouts {
    StageReadouts() : FinalFightReadouts("scene_2") {}
};

TEST_F(StageReadouts, AStagesBossShowsOnlyOnceEngagedAndTheBarCountsKills) {
    spawner({enemyTemplate({.tag = "wasp"})}, enemyTemplate({.tag = "bossWorm"}));
    t.seconds(0.5);
    EXPECT_EQ(fade.alpha, 0);
    EXPECT_EQ(percent.text, "0%");
}

} // namespace
} // namespace vigil::test
