// The title menu: new game, continue and the choice of the first scene, options, the web links,
// the plain jumps and the continue after a death.

#include "flow/StartGame.hpp"
#include "flow/links.hpp"
#include "flowWorld.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>

namespace vigil::test {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct Title {
    FlowWorld f;
    Fading& canvas = f.settledCanvas();
    StartGame& menu = f.t.make<StartGame>("StartGame", "Menu");

    void validSave(std::int32_t cutscene, const char* stage) {
        writeInitialRecord(f.store, kTagValid);
        f.store.setInt("cutscene", cutscene);
        f.store.setString("currentStage", stage);
    }
    /// The scene the fade leads to, once it has had the time to.
    std::vector<std::string> fadeResult() {
        f.t.seconds(2);
        return f.loads;
    }
};

using Scenes = std::vector<std::string>;

TEST(StartGame, FirstRunContinueInitialisesTheSaveAndShowsTheCutscene) {
    Title title;
    title.f.w.invoke(title.menu.object(), "ContinueGame");
    EXPECT_EQ(title.f.store.getInt("tag"), 1);
    EXPECT_EQ(title.f.store.getString("currentStage"), "scene_1");
    EXPECT_EQ(title.fadeResult(), Scenes{"scene_cutscene"});
}

// New game lays the record down again, "cutscene" 0 included; the cutscene's dialogue sets it,
// and from then on a continue goes straight to the stored stage.
TEST(StartGame, NewGameShowsTheCutsceneAgainAndTheNextContinueSkipsIt) {
    Title title;
    title.validSave(1, "scene_7");
    title.f.store.setInt("strLvl", 30);
    title.menu.StartNewGameNow(); // what YES leads to
    EXPECT_EQ(title.f.store.getInt("tag"), 0);
    EXPECT_EQ(title.f.store.getInt("strLvl"), 0);
    EXPECT_EQ(title.fadeResult(), Scenes{"scene_cutscene"});

    title.f.store.setInt("cutscene", 1);
    title.f.w.loadScene("scene_enter_double");
    title.f.t.frames(1);
    title.canvas.FadeOut();
    title.f.t.seconds(1.1);
    title.f.loads.clear();
    StartGame& again = title.f.t.make<StartGame>("StartGame", "Menu");
    again.ContinueGame();
    EXPECT_EQ(title.f.store.getInt("tag"), 1);
    EXPECT_EQ(title.fadeResult(), Scenes{"scene_1"});
}

TEST(StartGame, StartsLeadToTheStoredStageOnceTheCutsceneIsSeen) {
    struct Case {
        const char* what;
        std::int32_t cutscene;
        const char* stored;
        const char* expected;
    };
    for (const Case& c :
         {Case{"cutscene seen", 1, "scene_7", "scene_7"}, Case{"the tenth stage", 1, "scene_10", "scene_10"},
          Case{"cutscene not seen", 0, "scene_7", "scene_cutscene"}, Case{"no stage stored", 1, "", "scene_1"},
          Case{"no stage, no cutscene", 0, "", "scene_1"}}) {
        SCOPED_TRACE(c.what);
        Title title;
        title.validSave(c.cutscene, c.stored);
        title.menu.ContinueGame();
        EXPECT_EQ(title.fadeResult(), Scenes{c.expected});
    }
}

TEST(StartGame, ShowOptionsLabelsTheTogglesAndClicksForEachOneOn) {
    struct Case {
        bool sound, fx;
        const char* soundLabel;
        const char* fxLabel;
        int clicks; // the click is only heard with effects on
    };
    for (const Case& c : {Case{false, true, "OFF", "ON", 1}, Case{true, true, "ON", "ON", 2},
                          Case{true, false, "ON", "OFF", 0}, Case{false, false, "OFF", "OFF", 0}}) {
        SCOPED_TRACE(std::string(c.soundLabel) + "/" + c.fxLabel);
        Title title;
        SoundSource& click = title.f.buttonSound();
        title.f.hv->soundActive = c.sound;
        title.f.hv->fxActive = c.fx;
        SceneObject& options = title.f.w.create("Options");
        options.setActive(false);
        auto& soundText = title.f.w.add<TextLabel>(title.f.w.create("SoundText"), "TextLabel");
        auto& fxText = title.f.w.add<TextLabel>(title.f.w.create("FxText"), "TextLabel");
        title.menu.optionsPannel = &options;
        title.menu.soundBtnText = &soundText.object();
        title.menu.fxBtnText = &fxText.object();
        title.menu.ShowOptions();
        EXPECT_TRUE(options.activeSelf());
        EXPECT_EQ(soundText.text, c.soundLabel);
        EXPECT_EQ(fxText.text, c.fxLabel);
        EXPECT_EQ(click.plays(), c.clicks);
    }
}

// A stored stage that names no stage still leads into one: the stage the number gives, else the
// first; the save is mended so it is said once, and the log quotes no more than a sane length.
TEST(StartGame, ContinueWithAStageNamingNoSceneStillReachesAStage) {
    struct Case {
        std::string stored;
        std::int32_t stageNum;
        const char* target;
    };
    const Case cases[] = {
        {"../../etc/passwd", 6, "scene_6"},
        {"scene_99", 1, "scene_1"},
        {"scene_enter", 3, "scene_3"},         // in the catalogue, but no stage
        {"SCENE_5/../scene_6", 20, "scene_1"}, // a late stage number names no scene
        {"scene_8", 9, "scene_9"},             // a stage of the game this catalogue lacks
        {"scene_11", 10, "scene_10"},
        {"scene_4", 4, "scene_1"}, // the number's stage is missing too: the first
        {std::string(1 << 20, 'x'), kMin, "scene_1"},
        {"\xff\xfe\x01", 2, "scene_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 40));
        Title title;
        title.validSave(1, c.stored.c_str());
        title.f.store.setInt("stageNum", c.stageNum);
        title.f.t.log.capture(true);
        title.menu.ContinueGame();
        EXPECT_EQ(title.fadeResult(), Scenes{c.target});
        EXPECT_EQ(title.f.store.getString("currentStage"), c.target);
        EXPECT_EQ(title.f.t.log.count(LogLevel::Warning), 1);
        EXPECT_EQ(title.f.t.log.count(LogLevel::Error), 0);
        for (const auto& line : title.f.t.log.lines()) EXPECT_LT(line.size(), 300u) << line.substr(0, 80);
    }
}

TEST(StartGame, WebLinksOpenTheConfiguredPagesAndTouchNothing) {
    Title title;
    title.menu.MoreGames();
    EXPECT_EQ(title.f.t.app.lastUrl(), std::string(links::kPublisherBase) + "/MoreGames");
    title.menu.LikeUs();
    EXPECT_EQ(title.f.t.app.lastUrl(), links::kSocialPage);
    EXPECT_TRUE(title.f.store.entries().empty());
    EXPECT_TRUE(title.fadeResult().empty());
}

TEST(StartGame, PlainJumpsToTheFirstStageAndToTheTitle) {
    {
        Title title;
        title.validSave(1, "scene_7");
        const auto before = title.f.store.entries().size();
        title.menu.proceedToLVLOne();
        EXPECT_EQ(title.fadeResult(), Scenes{"scene_1"});
        EXPECT_EQ(title.f.store.getString("currentStage"), "scene_7");
        EXPECT_EQ(title.f.store.entries().size(), before);
    }
    {
        FlowWorld f; // no fade canvas at all
        auto& menu = f.t.make<StartGame>("StartGame", "Menu");
        menu.proceedToLVLOne();
        f.t.seconds(2);
        EXPECT_TRUE(f.loads.empty());
        menu.proceedToMain();
        f.t.frames(1);
        EXPECT_EQ(f.loads, Scenes{"scene_enter_double"});
    }
}

// --- continue after a death ----------------------------------------------------------------------

struct AfterDeath {
    std::int32_t stageNum;
    const char* currentStage;
    std::int32_t storedAfter;
    const char* target;
};

// A stage number that a scene file declares names that scene; past the last (or on a damaged
// number) the continue goes to the stored stage when the catalogue holds it as a stage,
// otherwise to the first. This catalogue (tests/data/flow_catalogue) declares stages 1, 2, 3, 6,
// 7, 9 and 10.
TEST(ContinueAfterDeath, RollsBackOneStageAndFadesToASceneThatExists) {
    const AfterDeath cases[] = {
        {1, "scene_7", 1, "scene_1"}, // no rollback
        {4, "scene_7", 3, "scene_3"}, // the stage number names the scene
        {10, "scene_7", 9, "scene_9"},
        {11, "scene_7", 10, "scene_10"}, // the last stage
        {12, "scene_7", 11, "scene_7"},  // no stage 11: the stored stage
        {12, "scene_10", 11, "scene_10"},
        {20, "scene_2", 19, "scene_2"},     // after the final fight opened
        {20, "scene_8", 19, "scene_1"},     // a stage the catalogue lacks
        {15, "scene_enter", 14, "scene_1"}, // in the catalogue, but no stage
        {15, "", 14, "scene_1"},            // nothing stored
        {kMax, "scene_3", kMax - 1, "scene_3"},
        {0, "scene_7", 0, "scene_7"}, // a damaged number is not rolled back
        {kMin, "", kMin, "scene_1"},
    };
    for (const AfterDeath& c : cases) {
        SCOPED_TRACE(std::to_string(c.stageNum) + " in " + c.currentStage);
        Title title;
        Store& s = title.f.store;
        title.validSave(1, c.currentStage);
        s.setInt("stageNum", c.stageNum);
        s.setInt("dungeonLvl", 50);
        s.setInt("knightSp", 9);
        title.f.w.invoke(title.menu.object(), "ContinueAfterDeath");

        EXPECT_EQ(s.getInt("stageNum"), c.storedAfter);
        EXPECT_EQ(s.getInt("dungeonLvl"), c.stageNum >= 2 ? 47 : 50);
        EXPECT_EQ(s.getInt("knightSp") + s.getInt("archerSp") + s.getInt("mageSp"), 0);
        EXPECT_TRUE(s.hasKey("archerSp") && s.hasKey("mageSp"));
        // Loaded before the rollback; a damaged number loads as the first stage, never stage 0.
        EXPECT_EQ(title.f.hv->currentLvl, std::max(c.stageNum, 1));
        EXPECT_TRUE(title.f.hv->activeGameTimer);
        EXPECT_EQ(title.canvas.nextLevelName, c.target);
        EXPECT_EQ(title.fadeResult(), Scenes{c.target});
    }
}

TEST(ContinueAfterDeath, StoredLevelsAtTheLowerLimitDoNotWrap) {
    Title title;
    title.validSave(1, "scene_3");
    title.f.store.setInt("stageNum", 5);
    title.f.store.setInt("dungeonLvl", kMin + 1);
    title.menu.ContinueAfterDeath();
    EXPECT_EQ(title.f.store.getInt("dungeonLvl"), kMin);
    EXPECT_EQ(title.f.store.getInt("stageNum"), 4);
}

} // namespace
} // namespace vigil::test
