/*
 * Checks how a skill button charges over time, when it turns ready and what its icon shows. Each
 * test loads a fill speed and a starting charge, runs the clock, then reads ready and fillAmount.
 * The charge is full at 100 and the icon shows charge / 100, held between 0 and 1.
 */
#include "hud/SpecialButtonBehavior.hpp"
#include "platform/core/fieldValue.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vigil {
namespace {

struct SkillButtonTest : ::testing::Test {
    test::TestEngine t;
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SpecialButtonBehavior& button = t.make<SpecialButtonBehavior>("SpecialButtonBehavior", "SkillHealBtn");
    Image& icon = t.world().add<Image>(t.world().create("icon"), "Image");

    // The fill speed and starting charge are private and come from the scene data.
    void setUp(float speed, float charge) {
        // Goes through the registered fields as scene loading does, because the test cannot reach
        // the private members. Both values are plain numbers, so the context has no references to
        // resolve and its override stays empty.
        const ClassInfo* info = t.registry.find("SpecialButtonBehavior");
        struct NoRefs : LoadContext {
            void deferRef(Ref&, std::string) override {}
        } ctx;
        info->field("speed")->load(button, FieldValue(nlohmann::json(speed)), ctx);
        info->field("currentAmmount")->load(button, FieldValue(nlohmann::json(charge)), ctx);
        button.icon = &icon.object();
    }
};

TEST_F(SkillButtonTest, FillsInFiveSecondsAtSpeedTwentyAndIsReadyFromTheNextFrame) {
    setUp(20, 0);
    t.seconds(2.5);
    EXPECT_NEAR(icon.fillAmount, 0.5f, 0.02f);
    EXPECT_FALSE(button.ready);
    // 4.95 s at 20 per second is a charge of 99, just short; the next 0.1 s brings 101, which is
    // ready.
    t.seconds(2.45);
    EXPECT_FALSE(button.ready);
    t.seconds(0.1);
    EXPECT_TRUE(button.ready);
    EXPECT_FLOAT_EQ(icon.fillAmount, 1.0f) << "an overfilled charge still shows a full icon";

    button.resetBtn();
    t.frames(1);
    EXPECT_FALSE(button.ready);
    EXPECT_LT(icon.fillAmount, 0.01f);
}

TEST_F(SkillButtonTest, TheSpeedBuffDoublesTheFillAndItsEndHalvesItAgain) {
    setUp(20, 0);
    // A running speed buff makes it 40 per second, so 2.6 s gives 104.
    hv.speedTimer = 100;
    t.seconds(2.6);
    EXPECT_TRUE(button.ready) << "2.5 s under the buff";

    hv.speedTimer = 0;
    button.resetBtn();
    t.seconds(2.5);
    EXPECT_NEAR(icon.fillAmount, 0.5f, 0.02f);
}

TEST_F(SkillButtonTest, APausedGameDoesNotFillAndANegativeChargeShowsEmpty) {
    setUp(20, -40);
    t.frames(1);
    EXPECT_EQ(icon.fillAmount, 0.0f);
    t.engine->clock.setTimeScale(0);
    // If the pause were ignored, 3 s would add 60 to the -40 and the icon would show about 0.2.
    t.seconds(3);
    EXPECT_LT(icon.fillAmount, 0.01f);
    EXPECT_FALSE(button.ready);
}

} // namespace
} // namespace vigil
