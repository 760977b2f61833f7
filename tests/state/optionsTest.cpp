/*
 * Tests the title's options panel against a real hero state. A press invokes an OptionsBehavior
 * method by name; the switches flip a field on the hero state and write ON or OFF to the matching
 * label. The click is the hero state's button sound, so it follows the effects switch too. The
 * switches live in memory only, while a new game rewrites the store.
 */
#include "heroFixture.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "state/OptionsBehavior.hpp"

#include <gtest/gtest.h>
#include <string>

namespace vigil {
namespace {

using test::HeroTest;

// The title's options panel over the hero state, with its two labels and the source the button
// sound goes to. The controls are pressed by name, as the panel's buttons call them.
struct OptionsTest : HeroTest {
    SoundSource& clicks = makeSource("Effects");
    SceneObject& panel = t.world().create("OptionsPanel");
    TextLabel& soundLabel = t.world().add<TextLabel>(t.world().create("SoundText", &panel), "TextLabel");
    TextLabel& fxLabel = t.world().add<TextLabel>(t.world().create("FxText", &panel), "TextLabel");
    // The base fixture, and with it hv, is built before this member, so the hero state is there to
    // be found when the options are created. The constructor below does not set options.variables
    // itself.
    OptionsBehavior& options = t.make<OptionsBehavior>("OptionsBehavior", "Options");

    OptionsTest() {
        hv.backgroundEffects = &clicks.object();
        hv.button = "button";
        options.optionsPannel = &panel;
        options.soundBtnText = &soundLabel.object();
        options.fxBtnText = &fxLabel.object();
    }

    // A failed ASSERT returns from press and not from the calling test, so the checks after the
    // call still run.
    void press(const char* control) { ASSERT_TRUE(t.world().invoke(options.object(), control)) << control; }
};

TEST_F(OptionsTest, FindsTheHeroStateByNameWhenCreated) { EXPECT_EQ(options.variables.get(), &hv.object()); }

TEST_F(OptionsTest, MusicSwitchClicksOnlyAsItGoesOffAndOnlyWithEffectsOn) {
    for (bool fx : {true, false}) {
        SCOPED_TRACE(fx ? "effects on" : "effects off");
        hv.fxActive = fx;
        const int before = clicks.plays();
        press("ToggleSound");
        EXPECT_FALSE(hv.soundActive);
        EXPECT_EQ(soundLabel.text, "OFF");
        EXPECT_EQ(clicks.plays(), before + (fx ? 1 : 0));
        EXPECT_EQ(clicks.clip, "button");
        press("ToggleSound");
        EXPECT_TRUE(hv.soundActive);
        EXPECT_EQ(soundLabel.text, "ON");
        EXPECT_EQ(clicks.plays(), before + (fx ? 1 : 0)) << "switching on is silent";
        EXPECT_EQ(fxLabel.text, "") << "the other label is left alone";
        EXPECT_EQ(hv.fxActive, fx);
    }
}

// The button sound is silent once fxActive is off, so the click has to be asked for before the
// flag drops. On the way back the switch is silent, which keeps the count at 1.
TEST_F(OptionsTest, EffectSwitchStillClicksAsItGoesOff) {
    press("ToggleFx");
    EXPECT_FALSE(hv.fxActive);
    EXPECT_EQ(fxLabel.text, "OFF");
    EXPECT_EQ(clicks.plays(), 1);
    press("ToggleFx");
    EXPECT_TRUE(hv.fxActive);
    EXPECT_EQ(fxLabel.text, "ON");
    EXPECT_EQ(clicks.plays(), 1);
    EXPECT_TRUE(hv.soundActive);
    EXPECT_EQ(soundLabel.text, "");
}

TEST_F(OptionsTest, SwitchesAreNotSaved) {
    press("ToggleSound");
    press("ToggleFx");
    // Neither switch may write a key, so the store has to be completely empty.
    EXPECT_TRUE(store.entries().empty());
}

TEST_F(OptionsTest, HideClicksAndClosesThePanel) {
    press("HideOptions");
    EXPECT_EQ(clicks.plays(), 1);
    EXPECT_EQ(clicks.clip, "button");
    EXPECT_FALSE(panel.activeSelf());
}

TEST_F(OptionsTest, NewGameWipesTheSaveAndTheHeroAndClosesThePanel) {
    store.setInt("tag", 1);
    store.setInt("strLvl", 40);
    store.setString("currentStage", "scene_7");
    setBalance(500, 500);
    hv.strLvl = 40;
    hv.skillHealActive = true;
    press("StartNewGameNow"); // what YES leads to; the question itself is tested with the flow
    test::expectInitialRecord(store, 0);
    test::expectFreshHero(hv);
    EXPECT_EQ(clicks.plays(), 1) << "the hero state's own button sound, once";
    EXPECT_FALSE(panel.activeSelf());
}

} // namespace
} // namespace vigil
