#include "story/IntroDialog.hpp"

#include "flow/Fading.hpp"
#include "flow/sceneStart.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "story/dialogDelayer.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vigil {
namespace {

// A dialog as the cutscene holds it: its text label, its arrow and click, "NextScene" naming
// the scene that follows (the test catalogue's "plain") and a settled "FadeCanvas".
struct DialogTest : ::testing::Test {
    // Members are built in the order they are declared: the engine, then the dialog made in it,
    // then the sound source that needs the dialog's object. Reordering them would use one before
    // it exists.
    test::TestEngine t;
    IntroDialog& dialog = t.make<IntroDialog>("IntroDialog", "Dialog");
    SoundSource& audio = t.world().add<SoundSource>(dialog.object(), "SoundSource");
    TextLabel& text = t.world().add<TextLabel>(t.world().create("Text"), "TextLabel");
    SceneObject& arrow = t.world().create("Arrow");
    NextSceneBehavior* next = nullptr;
    Fading* fading = nullptr;
    PanelGroup* panel = nullptr;

    // The label gets a text of its own so that a test can tell "nothing typed yet" from the empty
    // string the first tick writes. The sound source is not handed over here; the dialog has to
    // find it.
    void SetUp() override {
        dialog.textarea = &text.object();
        dialog.arrow = &arrow;
        dialog.click = "click";
        text.text = "from the scene data";
    }

    // Kept out of SetUp because one test starts the dialog without them. The dialog is given no
    // pointer to either object, so it must look them up itself.
    void addExits() {
        next = &t.make<NextSceneBehavior>("NextSceneBehavior", "NextScene");
        next->next_scene = "plain";
        fading = &t.make<Fading>("Fading", "FadeCanvas");
        SceneObject& p = t.world().create("Panel", &fading->object());
        panel = &t.world().add<PanelGroup>(p, "PanelGroup");
        panel->alpha = 0;
        fading->panel = &p;
    }

    void press(Key key) {
        t.engine->input.queueKey(key);
        t.frames(1);
    }
    void tap() {
        dialog.TouchedScreen();
        t.frames(1);
    }
    /// Runs frames until the typed text changes (or a second passes) and returns it.
    std::string nextTick() {
        // The wait is bounded at 60 frames of 1/60 s. When nothing changes, the same text comes
        // back, so a caller can also use this to check that a finished line stays put.
        const std::string before = text.text;
        for (int i = 0; i < 60 && text.text == before; ++i) t.frames(1);
        return text.text;
    }
    int linesSaying(const std::string& line) const { return t.linesSaying(line); }
};

TEST_F(DialogTest, AWordTypesOutOverSixTicksAfterTheFirstSecond) {
    addExits();
    dialog.strings = {"Hello"};
    t.frames(1);
    EXPECT_FALSE(arrow.activeSelf()) << "hidden until the line is complete";
    EXPECT_EQ(dialog.audio, &audio);

    // 0.98 * 60 = 58.8 rounds to 59 frames; with the one above that makes 60, exactly the first
    // second.
    t.seconds(0.98);
    EXPECT_EQ(text.text, "from the scene data") << "nothing is typed in the first second";

    std::vector<std::string> typed;
    for (int i = 0; i < 6; ++i) typed.push_back(nextTick());
    // The first tick shows zero characters and each later one adds one, so five letters take six
    // ticks.
    EXPECT_EQ(typed, (std::vector<std::string>{"", "H", "He", "Hel", "Hell", "Hello"}));
    EXPECT_EQ(dialog.charIndex, 6) << "the tick that shows the whole line leaves the index one past it";
    t.seconds(0.2);
    EXPECT_EQ(text.text, "Hello");
    EXPECT_EQ(dialog.charIndex, 6);
    EXPECT_TRUE(arrow.activeSelf());
    EXPECT_EQ(audio.clip, "click");
    EXPECT_EQ(audio.plays(), 0) << "the click clip is set, never started";
}

TEST_F(DialogTest, ATapCompletesTheLineTheNextLeavesAndLaterPressesStartNoSecondFade) {
    addExits();
    dialog.strings = {"Hello"};
    t.frames(1);
    t.seconds(1.0);
    nextTick();
    nextTick();
    ASSERT_EQ(text.text, "H");

    tap();
    EXPECT_EQ(dialog.charIndex, 5);
    EXPECT_EQ(text.text, "Hello") << "the press shows the whole line at once";
    t.frames(1);
    EXPECT_TRUE(arrow.activeSelf()) << "the arrow shows as soon as the line counts as complete";
    t.seconds(0.2);
    EXPECT_EQ(text.text, "Hello") << "and the ticks after it keep it";
    EXPECT_FALSE(panel->object().activeSelf());

    tap();
    EXPECT_TRUE(dialog.leaving());
    EXPECT_EQ(fading->nextLevelName, "plain");
    EXPECT_TRUE(panel->object().activeSelf());
    EXPECT_EQ(linesSaying("info: plain"), 1) << "the touch that leaves names the scene";

    // Someone changes the destination while the fade runs: a second fade would take it.
    next->next_scene = "good";
    tap();
    press(Key::Space);
    press(Key::Z);
    EXPECT_EQ(fading->nextLevelName, "plain");
    EXPECT_EQ(linesSaying("info: plain"), 1);
    EXPECT_EQ(linesSaying("info: good"), 0);

    t.seconds(1.9);
    EXPECT_EQ(t.world().sceneName(), "plain") << "opaque after 1 s, loaded 0.8 s later";
}

// Keys and touches complete a line through the same step; a touch is what the player meets.
TEST_F(DialogTest, APressInTheFirstSecondShowsTheWholeFirstLineBreaksIncluded) {
    addExits();
    dialog.strings = {"ANEWLINEBC", "D"};
    t.frames(1);
    t.seconds(0.3);
    // The press lands at about 0.3 s, before any typing, so the markers must already have been
    // replaced by then.
    tap();
    EXPECT_EQ(text.text, "A\nBC");
    t.seconds(1.5); // typing has begun meanwhile, and the line must stay whole
    EXPECT_EQ(text.text, "A\nBC");
    EXPECT_TRUE(arrow.activeSelf());
    EXPECT_EQ(dialog.stringIndex, 0);
}

TEST_F(DialogTest, OnlyTheFirstLineTurnsItsMarkersIntoLineBreaks) {
    addExits();
    dialog.strings = {"ANEWLINEB", "ANEWLINEB"};
    t.frames(1);
    t.seconds(1.0);
    EXPECT_EQ(dialog.strings[0], "A\nB");
    EXPECT_EQ(dialog.strings[1], "ANEWLINEB");

    press(Key::Space); // completes
    // The press has already shown the whole line, so no change is left to find and this runs its
    // full 60 frames, which proves the ticks do not overwrite it.
    EXPECT_EQ(nextTick(), "A\nB");
    press(Key::Z); // moves on
    EXPECT_EQ(dialog.stringIndex, 1);
    EXPECT_EQ(dialog.charIndex, 0);
    t.frames(1);
    EXPECT_FALSE(arrow.activeSelf());
    press(Key::Space);
    EXPECT_EQ(nextTick(), "ANEWLINEB") << "a later line is typed as it stands";
    EXPECT_FALSE(dialog.leaving());
}

// Enter confirms everywhere else, and the pad's A arrives as space: each goes on as Z does.
TEST_F(DialogTest, EnterSpaceAndZEachCompleteMoveOnAndLeave) {
    addExits();
    for (Key key : {Key::Z, Key::Space, Key::Enter}) {
        dialog.strings = {"One", "Two"};
        dialog.stringIndex = 0;
        dialog.charIndex = 0;
        if (key == Key::Z) t.seconds(1.1); // typing has begun; each later round presses at once
        press(key);                        // completes the first line
        EXPECT_EQ(text.text, "One") << keyName(key);
        press(key); // moves on
        EXPECT_EQ(dialog.stringIndex, 1) << keyName(key);
        press(key); // completes the last line
        EXPECT_FALSE(dialog.leaving()) << keyName(key);
        if (key == Key::Enter) {
            press(key);
            EXPECT_TRUE(dialog.leaving());
        }
    }
}

TEST_F(DialogTest, AKeyAndATouchInOneFrameAdvanceTwice) {
    addExits();
    dialog.strings = {"First line", "Last"};
    t.frames(1);
    t.seconds(1.1);
    ASSERT_LT(dialog.charIndex, 10);

    dialog.TouchedScreen();
    press(Key::Space); // completes the first line, then moves to the second
    EXPECT_EQ(dialog.stringIndex, 1);
    EXPECT_EQ(dialog.charIndex, 0);
    EXPECT_FALSE(dialog.toched);

    dialog.TouchedScreen();
    press(Key::Z); // completes the last line, then leaves
    EXPECT_TRUE(dialog.leaving());
    EXPECT_EQ(linesSaying("info: plain"), 1) << "the touch left, so it names the scene";
}

TEST_F(DialogTest, AKeyLeavesSilentlyAndATouchInTheSameFrameAddsNothing) {
    addExits();
    dialog.strings = {"Hi"};
    t.frames(1);
    t.seconds(1.3);
    ASSERT_GE(dialog.charIndex, 2);

    // The key leaves first; the touch in the same frame finds the fade running and neither
    // starts another nor names the scene.
    dialog.TouchedScreen();
    press(Key::Space);
    EXPECT_TRUE(dialog.leaving());
    EXPECT_FALSE(dialog.toched);
    EXPECT_EQ(linesSaying("info: plain"), 0) << "only a touch that leaves writes the name";
}

TEST_F(DialogTest, WithoutItsExitsTheDialogStaysAndCanLeaveOnceTheyExist) {
    dialog.strings = {"Hi"};
    t.frames(1);
    t.seconds(1.3);
    tap();
    EXPECT_FALSE(dialog.leaving());
    EXPECT_TRUE(std::any_of(t.log.lines().begin(), t.log.lines().end(),
                            [](const std::string& l) { return l.rfind("warning: IntroDialog", 0) == 0; }));

    // The extra frame lets the new objects start before the tap looks for them.
    addExits();
    t.frames(1);
    tap();
    EXPECT_TRUE(dialog.leaving()) << "a failed press must not block a later one";
}

TEST(DialogDelayerTest, TheBoxAppearsOneAndAHalfSecondsIn) {
    test::TestEngine t;
    auto& delayer = t.make<dialogDelayer>("dialogDelayer", "Delayer");
    std::vector<SceneObject*> parts;
    for (const char* name : {"Dialog", "Textbox", "Button"}) {
        parts.push_back(&t.world().create(name));
        parts.back()->setActive(false);
    }
    delayer.dialog = parts[0];
    delayer.textbox = parts[1];
    delayer.button = parts[2];

    // 1.45 s is 87 frames and the 0.1 s below adds 6, so the checks fall at frames 87 and 93, on
    // either side of frame 90, which is 1.5 s.
    t.seconds(1.45);
    for (SceneObject* p : parts) EXPECT_FALSE(p->activeSelf()) << p->name();
    t.seconds(0.1);
    for (SceneObject* p : parts) EXPECT_TRUE(p->activeSelf()) << p->name();
}

} // namespace
} // namespace vigil
