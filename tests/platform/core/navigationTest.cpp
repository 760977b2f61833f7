// Keys and the focus ring: controls pressed by their own keys or by the ring, never where a tap
// could not reach them.

#include "platform/core/testBehaviors.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <gtest/gtest.h>

namespace vigil::test {
namespace {

/// Three controls in a row (Left, Middle, Right) that say their name to one Recorder, and a
/// full-screen panel, off until a case opens it, holding an OK control.
struct Screen : Rig {
    Recorder& heart = make<Recorder>("Recorder", "Heart");

    Button& control(const char* name, float x, float y, SceneObject* parent = nullptr, std::int32_t order = 0) {
        SceneObject& o = world().create(name, parent);
        auto& r = world().add<UiRect>(o, "UiRect");
        r.x = x;
        r.y = y;
        r.width = 20;
        r.height = 10;
        r.order = order;
        auto& b = world().add<Button>(o, "Button");
        b.target = &heart.object();
        b.op = "Say";
        b.argKind = "string";
        b.stringArg = name;
        return b;
    }

    Button& left = control("Left", -40, 0);
    Button& middle = control("Middle", 0, 0);
    Button& right = control("Right", 40, 0);
    SceneObject& panel = makePanel();
    Button& ok = control("Ok", 0, 30, &panel, 10);

    SceneObject& makePanel() {
        SceneObject& p = world().create("Panel");
        auto& r = world().add<UiRect>(p, "UiRect");
        r.width = 160;
        r.height = 144;
        r.order = 5;
        world().add<PanelGroup>(p, "PanelGroup");
        p.setActive(false);
        return p;
    }

    /// What the controls said after the keys went down in one frame.
    Lines keys(std::initializer_list<Key> down) {
        journal().clear();
        for (Key k : down) engine->input.queueKey(k);
        frames(1);
        return heard("Say");
    }
    std::string ringOn() const {
        const SceneObject* f = engine->world.shownFocus();
        return f ? f->name() : "";
    }
};

TEST(Keys, AControlsOwnKeyPressesItOnlyWhileATapCouldReachIt) {
    Screen s;
    s.right.keys = "3 r";
    s.ok.keys = "escape";
    EXPECT_EQ(s.keys({Key::Num3}), Lines{"Heart:Say Right"});
    EXPECT_EQ(s.keys({Key::R}), Lines{"Heart:Say Right"});
    EXPECT_TRUE(s.keys({Key::Escape}).empty()) << "OK is on a closed panel";

    s.panel.setActive(true);
    EXPECT_TRUE(s.keys({Key::Num3}).empty()) << "the panel covers Right";
    EXPECT_EQ(s.keys({Key::Escape}), Lines{"Heart:Say Ok"});
    s.right.interactable = false;
    s.panel.setActive(false);
    EXPECT_TRUE(s.keys({Key::Num3}).empty());
    EXPECT_EQ(s.right.keyList(), (std::vector<Key>{Key::Num3, Key::R}));
}

TEST(Keys, AKeyThatPressedAControlIsUsedUpForTheRestOfTheFrame) {
    Screen s;
    s.middle.keys = "space";
    s.engine->input.queueKey(Key::Space);
    s.engine->input.queueKey(Key::Z);
    s.frames(1);
    EXPECT_FALSE(s.engine->input.keyDown(Key::Space)) << "a dialogue reading space must not advance as well";
    EXPECT_TRUE(s.engine->input.keyDown(Key::Z));
}

TEST(FocusRing, ArrowsShowAndSteerItAndConfirmPressesWhatItIsOn) {
    Screen s;
    EXPECT_EQ(s.ringOn(), "");
    s.middle.focusFirst = true;
    EXPECT_TRUE(s.keys({Key::Right}).empty());
    EXPECT_EQ(s.ringOn(), "Middle") << "the first arrow shows the ring where the screen starts it";
    s.keys({Key::Right});
    EXPECT_EQ(s.ringOn(), "Right");
    s.keys({Key::Right});
    EXPECT_EQ(s.ringOn(), "Right") << "nothing further right: it stays";
    s.keys({Key::Left});
    s.keys({Key::Left});
    EXPECT_EQ(s.ringOn(), "Left");
    EXPECT_EQ(s.keys({Key::Enter}), Lines{"Heart:Say Left"});
    EXPECT_EQ(s.keys({Key::Space}), Lines{"Heart:Say Left"});
    EXPECT_EQ(s.keys({Key::Enter, Key::Space}), Lines{"Heart:Say Left"}) << "one press a frame";

    s.engine->input.queueTap({0, 0});
    s.frames(1);
    EXPECT_EQ(s.ringOn(), "") << "a tap puts the ring away";
    EXPECT_TRUE(s.keys({Key::Enter}).empty());
}

// Rows first: from a short control at the left, down goes to the row just below even when its
// one control stands far to the right and one two rows down is right underneath (the options:
// EFFECTS' switch, then SCREEN SHAKE's, then CONTROLS); up comes back the same way.
TEST(FocusRing, DownAndUpGoRowByRowWhereverTheRowsControlsStand) {
    Screen s;
    s.left.focusFirst = true;
    Button& farBelow = s.control("FarBelow", 60, 14);
    Button& under = s.control("Under", -30, 40);
    (void)farBelow;
    (void)under;
    s.keys({Key::Down});
    EXPECT_EQ(s.ringOn(), "Left");
    s.keys({Key::Down});
    EXPECT_EQ(s.ringOn(), "FarBelow");
    s.keys({Key::Down});
    EXPECT_EQ(s.ringOn(), "Under");
    s.keys({Key::Up});
    EXPECT_EQ(s.ringOn(), "FarBelow");
    s.keys({Key::Up});
    EXPECT_EQ(s.ringOn(), "Right") << "the nearest row above, and in it the control most in line";
}

TEST(FocusRing, MovesIntoAPanelThatOpensOverItAndBackWhenItCloses) {
    Screen s;
    s.keys({Key::Down});
    EXPECT_EQ(s.ringOn(), "Left") << "no first focus asked for: the first control made";
    s.panel.setActive(true);
    s.frames(1);
    EXPECT_EQ(s.ringOn(), "Ok");
    EXPECT_EQ(s.keys({Key::Left}), Lines{}) << "nothing under the panel can be steered to";
    EXPECT_EQ(s.ringOn(), "Ok");
    EXPECT_EQ(s.keys({Key::Enter}), Lines{"Heart:Say Ok"});
    s.panel.setActive(false);
    s.frames(1);
    EXPECT_EQ(s.ringOn(), "Left");
}

TEST(FocusRing, AControlsOwnKeyWinsOverTheRingAndPutsItAway) {
    Screen s;
    s.middle.keys = "space enter"; // the attack control of a fight
    s.keys({Key::Right});
    s.keys({Key::Right});
    ASSERT_EQ(s.ringOn(), "Middle");
    s.keys({Key::Right});
    ASSERT_EQ(s.ringOn(), "Right");
    EXPECT_EQ(s.keys({Key::Space}), Lines{"Heart:Say Middle"});
    EXPECT_EQ(s.ringOn(), "");
}

TEST(FocusRing, AWindowAskingForAnAnswerShowsItOnItsFirstFocus) {
    Screen s;
    s.control("No", 30, 30, &s.panel, 10).focusFirst = true;
    s.panel.setActive(true);
    s.world().showFocusRing();
    EXPECT_EQ(s.ringOn(), "No");
    EXPECT_EQ(s.keys({Key::Enter}), Lines{"Heart:Say No"});
}

} // namespace
} // namespace vigil::test
