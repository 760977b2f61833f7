// NEW GAME on the title and in the options, and RESET on the credits, ask before they wipe a save
// that holds progress; the game's own scenes and its question template, driven by presses and keys.

#include "flow/EraseConfirm.hpp"

#include "platform/core/world.hpp"
#include "platform/store/memoryStore.hpp"
#include "state/progressKeys.hpp"
#include "support/gameScenes.hpp"

#include <gtest/gtest.h>

namespace vigil::test {
namespace {

/// The title's and credits' scenes with a save that holds progress.
struct Scenes : GameScenes {
    using GameScenes::GameScenes;
    bool asking() const { return shows("EraseConfirm"); }
    // Fills the store after the scene has loaded, so the controls must read the save when pressed.
    // The initial record goes in first and the values that count as progress are laid over it.
    void progress() {
        writeInitialRecord(store, kTagValid);
        store.setInt("stageNum", 7);
        store.setInt("currentCoins", 1234567);
        store.setInt("strLvl", 12);
    }
};

// The earlier presses only open the way, such as the options panel, and are made once; the last
// one is repeated to ask again.
struct Asker {
    const char* scene;
    std::vector<const char*> presses; // the last one is the control that erases
};

const Asker kAskers[] = {
    {"scene_enter", {"NewGameBtn"}},
    {"scene_enter_double", {"OptionsBtn", "OptionsPanel/ResetBtn"}},
    {"scene_credits", {"ResetBtn"}},
};

TEST(EraseConfirm, EveryStartOverAsksFirstAndNoOrTheBackKeyKeepTheSave) {
    for (const Asker& a : kAskers) {
        SCOPED_TRACE(a.scene);
        Scenes g(a.scene);
        g.progress();
        for (const char* p : a.presses) g.press(p);
        ASSERT_TRUE(g.asking());
        const SceneObject* q = g.world().find("EraseConfirm/Box/Question");
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->get<TextLabel>()->text, "ERASE STAGE 7, 1.2M COINS?");
        ASSERT_NE(g.world().shownFocus(), nullptr);
        EXPECT_EQ(g.world().shownFocus()->name(), "NoBtn") << "the safe answer is where the ring starts";
        EXPECT_EQ(g.store.getInt("strLvl"), 12);

        // Must not stack a second question over the first, which the single NO below would then
        // leave showing.
        g.press(a.presses.back()); // a second click while it asks
        g.press("NoBtn");
        EXPECT_FALSE(g.asking()) << "one question, gone with one NO";
        g.press(a.presses.back());
        g.key(Key::Escape);
        EXPECT_FALSE(g.asking());
        g.press(a.presses.back());
        // Enter presses the focused button, and the focus starts on NO, so the save is kept.
        g.key(Key::Enter);
        EXPECT_FALSE(g.asking());
        EXPECT_EQ(g.store.getInt("strLvl"), 12);
        EXPECT_EQ(g.store.getInt("tag"), kTagValid);

        g.press(a.presses.back());
        // Y answers yes, the one answer here that erases: the tag changes to cleared and the
        // strength level falls back to 0.
        g.key(Key::Y);
        EXPECT_FALSE(g.asking());
        EXPECT_EQ(g.store.getInt("tag"), kTagCleared);
        EXPECT_EQ(g.store.getInt("strLvl"), 0);
    }
}

TEST(EraseConfirm, ASaveWithoutProgressIsStartedOverAtOnce) {
    for (const Asker& a : kAskers) {
        SCOPED_TRACE(a.scene);
        Scenes g(a.scene);
        writeInitialRecord(g.store, kTagValid);
        // A watched cutscene and time played do not count as progress, so the save is wiped
        // without a question.
        g.store.setInt("cutscene", 1);
        g.store.setInt("gametime", 300);
        for (const char* p : a.presses) g.press(p);
        EXPECT_FALSE(g.asking());
        EXPECT_EQ(g.store.getInt("tag"), kTagCleared);
        EXPECT_EQ(g.store.getInt("cutscene"), 0);
    }
}

// Large numbers are shortened by cutting, not rounding: 99999999 becomes 99.9M and not 100M, while
// 9999 is still written in full. A missing stage reads as 1 and missing coins as 0.
TEST(EraseConfirm, TheQuestionNamesTheStoredStageAndCoins) {
    MemoryStore s;
    EXPECT_FALSE(saveHoldsProgress(s));
    EXPECT_EQ(EraseConfirm::questionFor(s), "ERASE STAGE 1, 0 COINS?");
    const struct {
        const char* key;
        std::int32_t value;
        const char* question;
    } cases[] = {
        {"stageNum", 2, "ERASE STAGE 2, 0 COINS?"},
        {"currentCoins", 9999, "ERASE STAGE 1, 9999 COINS?"},
        {"currentCoins", 99999999, "ERASE STAGE 1, 99.9M COINS?"},
        {"currentCoins", -5, "ERASE STAGE 1, -5 COINS?"}, // a tampered save still asks
        {"stageNum", 2147483647, "ERASE STAGE 2.1B, 0 COINS?"},
        {"kill_count", 1, "ERASE STAGE 1, 0 COINS?"},
        {"rebirth_count", 1, "ERASE STAGE 1, 0 COINS?"},
    };
    for (const auto& c : cases) {
        // A new store for each case, so every key has to count as progress on its own. Kills and
        // rebirths do so although the question does not mention them.
        MemoryStore one;
        one.setInt(c.key, c.value);
        EXPECT_TRUE(saveHoldsProgress(one)) << c.key;
        EXPECT_EQ(EraseConfirm::questionFor(one), c.question) << c.key;
    }
}

} // namespace
} // namespace vigil::test
