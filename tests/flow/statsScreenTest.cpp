// The end-of-run statistics and the restart scene's buttons.

#include "flow/statsScreen.hpp"

#include "flowWorld.hpp"
#include "platform/core/input.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <cstdint>
#include <limits>

namespace vigil::test {
namespace {

using Scenes = std::vector<std::string>;

// Checks the statistics screen through its labels and the restart scene through the loads it
// causes. For the statistics, a test sets counters in the store, runs a frame and reads the texts
// the screen wrote. For the restart scene, it presses a key or invokes a button's method and
// compares the whole list of loaded scenes. Stats connects its four labels unless told not to,
// which lets a test connect only some of them. In both fixtures the world is the first member,
// because the others are created inside it.
struct Stats {
    FlowWorld f;
    statsScreen& screen = f.t.make<statsScreen>("statsScreen", "Stats");
    TextLabel& clicks = label("Kills");
    TextLabel& deaths = label("Deaths");
    TextLabel& rebirths = label("Rebirths");
    TextLabel& time = label("Time");

    explicit Stats(bool wire = true) {
        if (!wire) return;
        screen.clicks_txt = &clicks.object();
        screen.death_txt = &deaths.object();
        screen.rebirth_txt = &rebirths.object();
        screen.time_txt = &time.object();
    }
    TextLabel& label(const char* name) { return f.w.add<TextLabel>(f.w.create(name), "TextLabel"); }
};

TEST(statsScreen, PlayTimeReadsDaysHoursAndMinutes) {
    struct Case {
        std::int32_t seconds;
        const char* text;
    };
    Stats s;
    // 200000 seconds are 2 days (172800), 7 hours (25200) and 33 minutes (1980); the last 20
    // seconds are dropped, not rounded. Hours get two digits only when days stand before them, so
    // 3600 reads 1H but 86400 reads 1D 00H. A negative time reads as zero.
    for (const Case& c : {Case{0, "0H 00M"}, Case{59, "0H 00M"}, Case{60, "0H 01M"}, Case{3600, "1H 00M"},
                          Case{4500, "1H 15M"}, Case{86399, "23H 59M"}, Case{86400, "1D 00H 00M"},
                          Case{200000, "2D 07H 33M"}, Case{100 * 86400, "100D 00H 00M"},
                          Case{std::numeric_limits<std::int32_t>::max(), "24855D 03H 14M"}, Case{-5, "0H 00M"}}) {
        // One screen serves every case, so each frame has to replace the text left by the case
        // before.
        s.f.store.setInt("gametime", c.seconds);
        s.f.t.frames(1);
        EXPECT_EQ(s.time.text, c.text) << c.seconds;
    }
}

TEST(statsScreen, ShowsTheCountsAndStopsTheGameTimer) {
    Stats s;
    s.f.hv->ContinueGame(); // the game timer runs from here
    s.f.store.setInt("kill_count", 1520);
    s.f.store.setInt("death_count", 7);
    s.f.store.setInt("rebirth_count", 2);
    s.f.t.seconds(1);
    EXPECT_EQ(s.clicks.text, "1520");
    EXPECT_EQ(s.deaths.text, "7");
    EXPECT_EQ(s.rebirths.text, "2");
    EXPECT_FALSE(s.f.hv->activeGameTimer);
    // Read after the timer has stopped, since the store may have gained time before that. Five
    // more seconds must then add nothing.
    const std::int32_t played = s.f.store.getInt("gametime");
    s.f.t.seconds(5);
    EXPECT_EQ(s.f.store.getInt("gametime"), played);

    s.f.store.setInt("kill_count", 1521); // read afresh every frame
    s.f.t.frames(1);
    EXPECT_EQ(s.clicks.text, "1521");

    // Counts only ever go up from 0: a tampered save's negative ones read 0, as its play time does.
    for (const char* key : {"kill_count", "death_count", "rebirth_count"})
        s.f.store.setInt(key, std::numeric_limits<std::int32_t>::min());
    s.f.t.frames(1);
    // The lowest 32-bit value has no positive counterpart, so dropping the sign would not do; the
    // count has to be held at 0.
    EXPECT_EQ(s.clicks.text, "0");
    EXPECT_EQ(s.deaths.text, "0");
    EXPECT_EQ(s.rebirths.text, "0");
}

TEST(statsScreen, WritesNoLabelUnlessAllFourExist) {
    // Connects three labels and leaves time_txt unset. The label object for the time exists all
    // the same, so it is the missing connection that counts.
    Stats s(false);
    s.screen.clicks_txt = &s.clicks.object();
    s.screen.death_txt = &s.deaths.object();
    s.screen.rebirth_txt = &s.rebirths.object();
    s.f.store.setInt("kill_count", 5);
    s.f.t.frames(2);
    // This label is connected and has a count of 5 to show, yet stays empty: one missing label
    // holds back the others too.
    EXPECT_TRUE(s.clicks.text.empty());
    EXPECT_TRUE(s.time.text.empty());
}

TEST(statsScreen, ResetWipesTheSaveHidesTheButtonAndFadesToTheTitle) {
    {
        Stats s;
        Fading& canvas = s.f.settledCanvas();
        writeInitialRecord(s.f.store, kTagValid);
        s.f.store.setInt("kill_count", 80);
        SceneObject& button = s.f.w.create("Reset");
        s.screen.button = &button;
        s.f.t.frames(1);
        s.f.w.invoke(s.screen.object(), "resetGameNow"); // what YES leads to
        EXPECT_EQ(s.f.store.getInt("tag"), 0);
        EXPECT_EQ(s.f.store.getInt("kill_count"), 0);
        EXPECT_FALSE(button.activeSelf());
        // The panel comes on within the call itself, before another frame runs. The load is
        // checked two seconds later, when the fade has had time to finish.
        EXPECT_TRUE(canvas.panel->activeSelf());
        s.f.t.seconds(2);
        EXPECT_EQ(s.f.loads, Scenes{"scene_enter_double"});
    }
    {
        FlowWorld f(false); // no hero state: nothing happens
        Fading& canvas = f.settledCanvas();
        auto& screen = f.t.make<statsScreen>("statsScreen", "Stats");
        f.t.frames(1);
        screen.resetGame();
        f.t.seconds(2);
        // An empty store means that not even a fresh initial record was written.
        EXPECT_TRUE(f.store.entries().empty());
        EXPECT_FALSE(canvas.panel->activeSelf());
        EXPECT_TRUE(f.loads.empty());
    }
}

// --- the restart scene ---------------------------------------------------------------------------

struct Restart {
    FlowWorld f;
    RestartGame& restart = f.t.make<RestartGame>("RestartGame", "Restart");
    SceneObject& buttons = f.w.create("Buttons");
    // Not handed to RestartGame, although showButtons switches it off, so the component has to
    // reach it through the world and its name matters.
    SceneObject& gui = f.w.create("MobileGUI");

    Restart() {
        buttons.setActive(false);
        restart.buttons = &buttons;
    }
    // Queues the key and runs one frame, so the press has been handled by the time this returns.
    void press(Key key) {
        f.t.engine->input.queueKey(key);
        f.t.frames(1);
    }
};

TEST(RestartGame, TheRKeyRestartsOnlyWhileTheButtonsShow) {
    Restart r;
    r.press(Key::R);
    // A spare frame, so that a load asked for by the press would have reached the list before it
    // is checked.
    r.f.t.frames(1);
    EXPECT_TRUE(r.f.loads.empty());

    r.f.w.invoke(r.restart.object(), "showButtons");
    EXPECT_TRUE(r.buttons.activeSelf());
    EXPECT_FALSE(r.gui.activeSelf());
    // The same key that did nothing above; the only change in between is that showButtons has run.
    r.press(Key::R);
    EXPECT_EQ(r.f.loads, Scenes{"Scene_enter_restart"});
}

TEST(RestartGame, ButtonsRestartOrQuitToTheTitleWhoseNameIsMatchedWithoutCase) {
    {
        Restart r;
        r.f.w.invoke(r.restart.object(), "restartGame");
        r.f.t.frames(1);
        EXPECT_EQ(r.f.loads, Scenes{"Scene_enter_restart"});
    }
    {
        // A new world for the second button, because the list of loads is compared whole and would
        // still hold the first one's scene.
        Restart r;
        r.f.w.invoke(r.restart.object(), "quitToMain");
        r.f.t.frames(1);
        EXPECT_EQ(r.f.loads, Scenes{"scene_enter_double"});
    }
}

} // namespace
} // namespace vigil::test
