// The save's stage and coins beside the title's CONTINUE: read from the store, never written.

#include "flow/SaveSummary.hpp"

#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/progressKeys.hpp"
#include "support/testEngine.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vigil::test {
namespace {

// Puts a save in the store, runs frames and compares the panel's visibility and the two label
// texts with what that save should show. No test calls the component directly: it reads the store
// during a frame, so the store must be written first and a frame run before anything is checked.
// Summary builds and connects all the objects before the first frame.
struct Summary {
    TestEngine t;
    SaveSummary& summary = t.make<SaveSummary>("SaveSummary", "SaveSummary");
    SceneObject& panel = t.world().create("Panel", &summary.object());
    // Members are initialised in declaration order and label() uses both t and panel, so those two
    // must stay declared above the labels.
    TextLabel& stage = label("Stage_txt");
    TextLabel& coins = label("Coins_txt");

    Summary() {
        // Hidden from the start, so a panel that shows later was switched on by the component.
        panel.setActive(false);
        summary.panel = &panel;
        summary.stage_txt = &stage.object();
        summary.coins_txt = &coins.object();
    }
    TextLabel& label(const char* name) { return t.world().add<TextLabel>(t.world().create(name, &panel), "TextLabel"); }
};

TEST(SaveSummary, ShowsTheStageAndCoinsOfASaveWithProgressAndWritesNothing) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        std::function<void(Store&)> save;
        bool shown;
        const char* stage;
        const char* coins;
    };
    const Case cases[] = {
        {"a first run: nothing saved", [](Store&) {}, false, "", ""},
        {"a fresh new game", [](Store& s) { writeInitialRecord(s, kTagCleared); }, false, "", ""},
        {"a save in stage 7",
         [](Store& s) {
             writeInitialRecord(s, kTagValid);
             // Set after the initial record, which could otherwise replace these values.
             s.setInt("stageNum", 7);
             s.setInt("currentCoins", 1234);
         },
         true, "STAGE 7", "$1234"},
        {"coins only, after a new game",
         [](Store& s) {
             writeInitialRecord(s, kTagCleared);
             // The tag is the same as in the fresh new game above, which stays hidden; the 30
             // coins alone make this save worth showing.
             s.setInt("currentCoins", 30);
         },
         true, "STAGE 1", "$30"},
        {"a save no continue reads",
         [](Store& s) {
             writeInitialRecord(s, kTagValid);
             s.setInt("stageNum", 7);
             // Replaces the valid tag: the stage 7 shown under a valid tag stays hidden once the
             // tag is 5.
             s.setInt("tag", 5);
         },
         false, "", ""},
        {"a save edited to the limits, shown as a continue loads it",
         [](Store& s) {
             writeInitialRecord(s, kTagValid);
             s.setInt("stageNum", kMax);
             // The same 2147483647 comes out in two ways: the stage is shortened to 2.1B, while
             // the coins are capped at 99999999 and printed in full.
             s.setInt("currentCoins", kMax);
         },
         true, "STAGE 2.1B", "$99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Summary s;
        c.save(s.t.store);
        // Taken after the case has written its save and before the first frame, so a difference
        // later can only come from the frames.
        const auto before = s.t.store.entries();
        s.t.frames(2);
        EXPECT_EQ(s.panel.activeSelf(), c.shown);
        EXPECT_EQ(s.stage.text, c.stage);
        EXPECT_EQ(s.coins.text, c.coins);
        const auto after = s.t.store.entries();
        // Stops the test on a mismatch, because the loop below indexes both lists by the size of
        // the second one.
        ASSERT_EQ(after.size(), before.size()) << "the summary writes no key";
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].key, before[i].key);
            EXPECT_EQ(after[i].value, before[i].value);
        }
    }
}

TEST(SaveSummary, FollowsTheStoreWhileTheTitleShows) {
    Summary s;
    s.t.frames(1);
    EXPECT_FALSE(s.panel.activeSelf());
    writeInitialRecord(s.t.store, kTagValid); // a save put back while the title shows
    s.t.store.setInt("stageNum", 12);
    // One frame is enough, with the same component still in place: it reads the store again
    // instead of keeping what it found at its start.
    s.t.frames(1);
    EXPECT_TRUE(s.panel.activeSelf());
    EXPECT_EQ(s.stage.text, "STAGE 12");
}

} // namespace
} // namespace vigil::test
