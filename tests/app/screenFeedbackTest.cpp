// What the screen tells the player besides the game itself, on the real scenes at the three
// shapes of screen: the key hints, the looks of a control under the mouse, pressed and focused,
// and the platform's notices, which must leave every control and text readable. With
// VIGIL_SHOTS set to a folder, each case leaves its picture there, to look at.

#include "app/game.hpp"
#include "app/gameScreen.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/letterbox.hpp"
#include "platform/sdl/pngFile.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace vigil::test {

namespace {

constexpr int kWidths[] = {160, 216, 320};

// The game in memory on a screen `width` wide, from the title.
struct Screen {
    explicit Screen(int width, const char* scene = "scene_enter") {
        GameOptions options;
        options.dataDir = VIGIL_GAME_DATA_DIR;
        options.memoryStore = true;
        options.quietLog = true;
        options.startScene = scene;
        game = std::make_unique<Game>(options);
        engine().world.setScreenWidth(static_cast<float>(width));
        EXPECT_TRUE(game->boot());
        screen = std::make_unique<GameScreen>(engine().world, std::string(VIGIL_GAME_DATA_DIR) + "/art", engine().log);
        seconds(2); // the title's fade
    }
    Engine& engine() { return game->engine(); }
    World& world() { return engine().world; }
    void seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) world().frame(1.0 / 60.0);
    }
    void press(const char* name) {
        SceneObject* o = world().find(name);
        ASSERT_NE(o, nullptr) << name;
        world().press(*o);
        world().frame(1.0 / 60.0);
    }
    // A late game: both skills, a fortune and stage 23, continued from the title.
    void continueLateGame() {
        Store& s = game->store();
        writeInitialRecord(s, kTagValid);
        for (auto [key, value] : {std::pair{"cutscene", 1},
                                  {"currentCoins", 4812345},
                                  {"skillDoubleDamageActive", 1},
                                  {"skillHealActive", 1},
                                  {"strLvl", 60},
                                  {"stageNum", 23},
                                  {"mobLvl", 80},
                                  {"sp", 400}})
            s.setInt(key, value);
        s.setString("currentStage", "scene_6");
        press("ContinueBtn");
        seconds(5);
        ASSERT_EQ(world().sceneName(), "scene_6");
    }
    const Frame& draw(const std::string& shot) {
        const Frame& f = screen->draw();
        std::string error;
        if (const char* dir = std::getenv("VIGIL_SHOTS")) writePng(std::string(dir) + "/" + shot + ".png", f, error);
        return f;
    }
    const Renderer& renderer() const { return screen->renderer(); }

    std::unique_ptr<Game> game;
    std::unique_ptr<GameScreen> screen;
};

// A hint drawn whole: its tab on the screen pixel for pixel as the tab alone is drawn, its
// letters gold on the renderer's opaque dark tab.
void expectWhole(const Frame& f, const HintBox& h, const PixelFont& font, const std::string& where) {
    ASSERT_GE(h.left, 0) << where;
    ASSERT_GE(h.top, 0) << where;
    ASSERT_LE(h.left + h.width, f.width) << where;
    ASSERT_LE(h.top + h.height, f.height) << where;
    Frame alone;
    alone.resize(h.width, h.height);
    std::vector<int> columns;
    Canvas c(alone, columns);
    c.fillRect(0, 0, h.width, h.height, Tint{0.08f, 0.06f, 0.12f, 1.0f});
    font.drawLine(c, h.text, 1, 1, Tint{1.0f, 0.86f, 0.45f, 1.0f});
    int differ = 0;
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x) differ += f.at(h.left + x, h.top + y) != alone.at(x, y);
    EXPECT_EQ(differ, 0) << where << ": " << differ << " pixels of \"" << h.text << "\" are covered";
}

std::vector<std::string> hintTexts(const Renderer& r) {
    std::vector<std::string> out;
    for (const HintBox& h : r.hintBoxes()) out.push_back(h.text);
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The late game's HUD: every control's key whole, in the keyboard's words after a key and in
// the pad's after a pad's button, the strike control's too.
TEST(KeyHints, AreDrawnWholeInTheWordsOfTheInputUsedLastAtEveryWidth) {
    for (const int width : kWidths) {
        Screen s(width);
        s.continueLateGame();
        const std::string at = std::to_string(width);

        s.engine().input.queueKey(Key::X); // no control's key: only says a keyboard is in use
        s.seconds(0.1);
        const Frame& keys = s.draw("hints-keys-" + at);
        EXPECT_EQ(hintTexts(s.renderer()), (std::vector<std::string>{"1", "2", "3", "4", "F", "SPACE", "U"})) << at;
        for (const HintBox& h : s.renderer().hintBoxes()) expectWhole(keys, h, s.renderer().font(), "keys at " + at);

        s.engine().input.queueKey(Key::Down, true); // the d-pad: shows the focus ring, presses nothing
        s.seconds(0.1);
        const Frame& pad = s.draw("hints-pad-" + at);
        EXPECT_EQ(hintTexts(s.renderer()), (std::vector<std::string>{"A", "BACK", "LB", "LT", "RB", "X", "Y"})) << at;
        for (const HintBox& h : s.renderer().hintBoxes()) expectWhole(pad, h, s.renderer().font(), "pad at " + at);
    }
}

// The first stage's hint: the Part's words for a tap, others for the keyboard and the pad.
TEST(KeyHints, TheTutorialSaysTapOnlyToAPlayerWhoTaps) {
    GameOptions options;
    options.dataDir = VIGIL_GAME_DATA_DIR;
    options.memoryStore = true;
    options.quietLog = true;
    options.startScene = "scene_1";
    Game game(options);
    ASSERT_TRUE(game.boot());
    Engine& e = game.engine();
    auto say = [&] {
        for (int i = 0; i < 3; ++i) e.world.frame(1.0 / 60.0);
        const SceneObject* m = e.world.find("Tutorial/Message");
        return m ? m->get<TextLabel>()->text : std::string("(gone)");
    };
    EXPECT_EQ(say(), "TAP TO STRIKE!");
    e.input.queueKey(Key::X);
    EXPECT_EQ(say(), "SPACE TO STRIKE!");
    e.input.queueKey(Key::Down, true);
    EXPECT_EQ(say(), "PRESS A TO STRIKE!");
    e.input.queueTap({1, 140});
    EXPECT_EQ(say(), "TAP TO STRIKE!");
}

// NEW GAME under the mouse, held down, and with the focus ring on it: each its own picture.
TEST(ControlLooks, HoverPressAndFocusEachShowOnTheControl) {
    for (const int width : kWidths) {
        Screen s(width);
        const std::string at = std::to_string(width);
        const auto rect = s.world().screenRect(*s.world().find("NewGameBtn"));
        ASSERT_TRUE(rect);
        const Tap centre{rect->left + rect->width / 2, rect->top + rect->height / 2};
        auto shot = [&](const std::string& name) {
            s.world().frame(1.0 / 60.0);
            return s.draw("looks-" + name + "-" + at).pixels;
        };
        const auto plain = shot("plain");
        s.engine().input.setPointer(centre, false);
        const auto hovered = shot("hovered");
        s.engine().input.setPointer(centre, true);
        const auto held = shot("pressed");
        s.engine().input.setPointer(std::nullopt, false);
        s.engine().input.queueKey(Key::Up); // the ring, on CONTINUE
        s.world().frame(1.0 / 60.0);
        s.engine().input.queueKey(Key::Up); // and up to NEW GAME
        s.world().frame(1.0 / 60.0);
        ASSERT_NE(s.world().shownFocus(), nullptr);
        EXPECT_EQ(s.world().shownFocus()->name(), "NewGameBtn");
        const auto focused = shot("focused");
        EXPECT_NE(hovered, plain) << at;
        EXPECT_NE(held, plain) << at;
        EXPECT_NE(held, hovered) << at;
        EXPECT_NE(focused, plain) << at;
    }
}

namespace {

struct Rect {
    int left, top, width, height;
};

bool overlaps(const Rect& a, const NoticeBox& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// What a notice must not cover: every shown control, text and small picture of the interface.
std::vector<std::pair<std::string, Rect>> readables(const World& world) {
    std::vector<std::pair<std::string, Rect>> out;
    const int quarter = static_cast<int>(world.screenWidth()) * 144 / 4;
    for (const SceneObject* o : world.objects()) {
        if (!o->activeInHierarchy() || o->destroyed() || !o->get<UiRect>()) continue;
        const auto* label = o->get<TextLabel>();
        const bool drawn = o->get<Image>() || o->get<RawImage>() || label;
        if (!drawn) continue;
        const auto r = world.screenRect(*o);
        const Rect rect{snapToPixel(r->left), snapToPixel(r->top),
                        snapToPixel(r->left + r->width) - snapToPixel(r->left),
                        snapToPixel(r->top + r->height) - snapToPixel(r->top)};
        const bool small = rect.width * rect.height < quarter;
        if (o->get<Button>() || (label && !label->text.empty()) || (small && rect.width > 0 && rect.height > 0))
            out.push_back({o->path(), rect});
    }
    return out;
}

void expectNothingCovered(Screen& s, const std::string& where) {
    s.draw("notices-" + where);
    const auto& boxes = s.renderer().noticeBoxes();
    for (const auto& [path, rect] : readables(s.world()))
        for (const NoticeBox& b : boxes)
            EXPECT_FALSE(overlaps(rect, b)) << where << ": a notice" << (b.mark ? "'s mark" : "") << " at " << b.left
                                            << "," << b.top << " covers " << path;
}

} // namespace

// The two "NOT BEING SAVED" notices and a passing one on the title, the options, a stage with
// its HUD, its upgrade panel and the pause, at each width: shown where they cover nothing the
// player reads or taps, and after a few seconds only the mark of what still holds.
TEST(NoticeArea, NoNoticeCoversAControlOrATextOnAnyScreenAtAnyWidth) {
    for (const int width : kWidths) {
        Screen s(width);
        const std::string at = std::to_string(width);
        Notices& n = s.engine().notices;
        n.hold("save", "PROGRESS IS NOT BEING SAVED");
        n.hold("settings", "SETTINGS ARE NOT BEING SAVED");
        n.post("SAVED SCREENSHOT", 3);
        s.seconds(0.1);
        expectNothingCovered(s, "title-" + at);
        EXPECT_EQ(s.renderer().noticeBoxes().size(), 3u) << "the title has room for all three at " << at;

        s.press("OptionsBtn");
        s.seconds(0.2);
        expectNothingCovered(s, "options-" + at);
        s.press("OptionsPanel/CloseBtn");

        s.seconds(Notices::kHeldWords);
        s.draw("folded-" + at);
        ASSERT_EQ(s.renderer().noticeBoxes().size(), 1u) << at;
        EXPECT_TRUE(s.renderer().noticeBoxes()[0].mark) << "only the mark stays at " << at;
        expectNothingCovered(s, "folded-" + at);

        s.continueLateGame();
        n.hold("save", "PROGRESS IS NOT BEING SAVED AGAIN"); // a new state: its words come back
        s.seconds(0.1);
        expectNothingCovered(s, "stage-" + at);
        s.press("BottomPanel/SkillsBtn");
        s.seconds(0.2);
        expectNothingCovered(s, "skills-" + at);
        s.engine().input.queueKey(Key::Escape);
        s.seconds(0.2);
        s.engine().input.queueKey(Key::Escape);
        s.seconds(0.2);
        expectNothingCovered(s, "pause-" + at);
    }
}

// Over the intro film a notice keeps clear of the film's picture where the screen has room beside
// it (the bars of a letterboxed film), and else lies low on it, clear of its title at the top.
TEST(NoticeArea, ANoticeOverTheIntroFilmLeavesItsTitleClear) {
    for (const int width : kWidths) {
        Screen s(width, "scene_splash");
        const std::string at = std::to_string(width);
        s.engine().notices.hold("save", "PROGRESS IS NOT BEING SAVED");
        s.seconds(1);
        s.draw("notices-intro-" + at);
        const SceneObject* film = s.world().find("Splash/Film");
        ASSERT_NE(film, nullptr);
        const auto* raw = film->get<RawImage>();
        ASSERT_TRUE(raw && raw->texture) << "the film shows at " << at;
        const auto area = s.world().screenRect(*film);
        const Letterbox box =
            letterbox(snapToPixel(area->width), snapToPixel(area->height), raw->texture->width, raw->texture->height);
        const Rect topHalf{snapToPixel(area->left) + box.left, snapToPixel(area->top) + box.top, box.width,
                           box.height / 2};
        ASSERT_EQ(s.renderer().noticeBoxes().size(), 1u) << at;
        EXPECT_FALSE(overlaps(topHalf, s.renderer().noticeBoxes()[0]))
            << "the notice covers the film's title at " << at;
    }
}

} // namespace vigil::test
