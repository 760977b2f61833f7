// Every screen and window of the game laid out at the widths phones give it (160, 216 and 320
// virtual pixels), in a late game whose numbers are as wide as they get: no text may spill out
// of its box over the line below, run off the screen or into another text, and the sign and the
// cues hung in the field may not sit under a text. A text under an opaque window counts as hidden.

#include "app/game.hpp"
#include "combat/EnemySpawner.hpp"
#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "platform/art/pixelArt.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/canvas.hpp"
#include "platform/render/pixelFont.hpp"
#include "platform/store/store.hpp"
#include "pools/DamageTextbar.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace vigil {
namespace {

const std::filesystem::path kData = VIGIL_GAME_DATA_DIR;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    bool holds(const Box& o) const { return left <= o.left && top <= o.top && o.right <= right && o.bottom <= bottom; }
    /// Wider by `by` pixels each way: two texts a letter's gap apart (1 pixel) read as one word,
    /// so a text counts as meeting another that is less than 2 pixels from it on its row.
    Box widened(int by) const { return {left - by, top, right + by, bottom}; }
};

/// Less than this between two texts on one row and they read as one ("99999SP99999SP").
constexpr int kTextGap = 2;

const PictureLibrary& art() {
    static const PictureLibrary lib = [] {
        PictureLibrary l;
        std::string error;
        EXPECT_TRUE(l.loadDirectory(kData / "art", error)) << error;
        return l;
    }();
    return lib;
}

const PixelFont& font() {
    static const PixelFont f(art());
    return f;
}

float alphaOf(const SceneObject& o) {
    float a = 1;
    for (const SceneObject* p = &o; p; p = p->parent())
        if (const auto* g = p->get<PanelGroup>()) a *= std::clamp(g->alpha, 0.0f, 1.0f);
    return a;
}

Box snapped(const World::ScreenRect& r) {
    return {snapToPixel(r.left), snapToPixel(r.top), snapToPixel(r.left + r.width), snapToPixel(r.top + r.height)};
}

/// What is on the screen, as the renderer places it: texts with the box their lines cover, the
/// field's hung pictures (layer 7 and up: the level sign, the cues), and the opaque interface
/// pictures that hide whatever is drawn before them.
struct Layout {
    struct Item {
        const SceneObject* object;
        Box ink;
        bool text;
        bool world;
        std::int32_t order;
        std::size_t rank;
    };
    std::vector<Item> items, covers;
    std::vector<std::string> faults;

    explicit Layout(const World& world) {
        const int width = snapToPixel(world.screenWidth());
        const SceneObject* cameraObject = world.find("Main Camera");
        const Camera* camera = cameraObject ? cameraObject->get<Camera>() : nullptr;
        const auto& objects = world.objects();
        std::vector<std::string> lines;
        for (std::size_t rank = 0; rank < objects.size(); ++rank) {
            const SceneObject& o = *objects[rank];
            if (!o.activeInHierarchy() || o.destroyed() || alphaOf(o) < 0.05f) continue;
            if (const auto* s = o.get<Sprite>(); s && camera && s->layer >= 7) {
                const Picture* p = art().find(s->picture);
                if (!p || s->picture.rfind("font_", 0) == 0) continue; // the sign's digits are the sign
                // A hit's floating number crosses the field for a moment, over whatever is there.
                if (const auto* bar = o.parent() ? o.parent()->get<DamageTextbar>() : nullptr;
                    bar && bar->tag != "lvlText")
                    continue;
                const float eyeX = camera->viewCentreX(cameraObject->position().x, world.screenWidth());
                const float sx = world.screenWidth() / 2 + o.position().x - eyeX;
                const float sy = 72 - (o.position().y - cameraObject->position().y);
                const int left = snapToPixel(sx - static_cast<float>(p->anchorX));
                const int top = snapToPixel(sy - static_cast<float>(p->anchorY));
                items.push_back({&o, {left, top, left + p->width, top + p->height}, false, true, 0, rank});
            }
            const auto* rect = o.get<UiRect>();
            const auto screen = rect ? world.screenRect(o) : std::nullopt;
            if (!screen) continue;
            const Box e = snapped(*screen);
            if (const auto* image = o.get<Image>(); image && e.right > e.left && alphaOf(o) > 0.95f) {
                const bool opaque =
                    image->picture.empty() ? image->color.a > 0.9f : art().find(image->picture) != nullptr;
                if (opaque) covers.push_back({&o, e, false, false, rect->order, rank});
            }
            // A control is a target for the thumb: no other text may sit on it. A shade or the
            // field across the whole width takes the taps that miss everything else.
            if (o.get<Button>() && o.get<Image>() && e.right > e.left && e.right - e.left < width)
                items.push_back({&o, e, false, false, rect->order, rank});
            const auto* label = o.get<TextLabel>();
            if (!label || label->text.empty()) continue;
            font().lines(label->text, e.right - e.left, lines);
            const int height = font().blockHeight(lines.size());
            const int top = e.top + (e.bottom - e.top - height) / 2;
            Box ink{e.right, top, e.left, top + height};
            for (const auto& line : lines) {
                const int w = font().width(line);
                int left = e.left;
                if (label->align == "center" || label->align == "centre")
                    left = e.left + (e.right - e.left - w) / 2;
                else if (label->align == "right")
                    left = e.right - w;
                ink.left = std::min(ink.left, left);
                ink.right = std::max(ink.right, left + w);
            }
            if (lines.size() > 1 && height > e.bottom - e.top)
                faults.push_back(o.path() + ": \"" + label->text + "\" wraps over its box");
            if (ink.left < 0 || ink.top < 0 || ink.right > width || ink.bottom > 144)
                faults.push_back(o.path() + ": \"" + label->text + "\" runs off the screen");
            items.push_back({&o, ink, true, false, rect->order, rank});
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            for (std::size_t j = i + 1; j < items.size(); ++j) {
                const Item& a = drawnFirst(items[i], items[j]) ? items[i] : items[j];
                const Item& b = &a == &items[i] ? items[j] : items[i];
                const Box reach = a.text && b.text ? a.ink.widened(kTextGap) : a.ink;
                if ((!a.text && !b.text) || !reach.meets(b.ink) || related(a, b) || coveredBetween(a, b)) continue;
                faults.push_back(a.object->path() + " and " + b.object->path() + " overlap" + textOf(a) + textOf(b));
            }
        }
    }

    /// A control and its own caption.
    static bool related(const Item& a, const Item& b) {
        auto under = [](const SceneObject* o, const SceneObject* root) {
            for (; o; o = o->parent())
                if (o == root) return true;
            return false;
        };
        return under(a.object, b.object) || under(b.object, a.object);
    }

    /// The field first, then the interface by order and, within an order, as made.
    static bool drawnFirst(const Item& a, const Item& b) {
        if (a.world != b.world) return a.world;
        if (a.world) return a.rank < b.rank;
        return a.order != b.order ? a.order < b.order : a.rank < b.rank;
    }

    /// Where two items meet, an opaque picture drawn between them hides the first: a window
    /// over the band, its texts on the window.
    bool coveredBetween(const Item& first, const Item& second) const {
        const Box meet{std::max(first.ink.left, second.ink.left), std::max(first.ink.top, second.ink.top),
                       std::min(first.ink.right, second.ink.right), std::min(first.ink.bottom, second.ink.bottom)};
        return std::any_of(covers.begin(), covers.end(), [&](const Item& c) {
            return c.object != first.object && drawnFirst(first, c) && !drawnFirst(second, c) && c.ink.holds(meet);
        });
    }

    static std::string textOf(const Item& item) {
        const auto* label = item.object->get<TextLabel>();
        return label ? " \"" + label->text + "\"" : "";
    }
};

/// The game at one width, booted into a stage with a late-game hero.
struct Screen {
    explicit Screen(int width) {
        GameOptions g;
        g.dataDir = kData;
        g.memoryStore = true;
        g.quietLog = true;
        g.startScene = "scene_5";
        game = std::make_unique<Game>(g);
        world().setScreenWidth(static_cast<float>(width));
        EXPECT_TRUE(game->boot());
    }

    World& world() { return game->engine().world; }
    HeroVariables& hero() { return *world().findAny("HeroVariables")->get<HeroVariables>(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world().frame(1.0 / 60.0);
    }
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
    void tap(const char* name) {
        const SceneObject* o = world().find(name);
        ASSERT_NE(o, nullptr) << name;
        const auto r = world().screenRect(*o);
        ASSERT_TRUE(r.has_value()) << name;
        game->engine().input.queueTap({r->left + r->width / 2, r->top + r->height / 2});
        frames(2);
    }
    void key(Key k) {
        game->engine().input.queueKey(k);
        frames(2);
    }

    /// Numbers as wide as a late game writes them: levels at their caps, coins at theirs, a
    /// stage in the thousands, both skills unlocked with their prices capped, both buffs on.
    void lateGame(const char* stage = "scene_5", bool buffs = true) {
        HeroVariables& hv = hero();
        hv.strLvl = hv.agiLvl = hv.hpLvl = hv.spLvl = 99;
        hv.swordLvl = 9;
        hv.defaultDamage = Balance::kDamageCap; // "DMG: +99999", the widest it writes
        hv.skillHealActive = hv.skillDoubleDamageActive = true;
        hv.skillHealLvl = hv.skillDoubleDamageLvl = 1000;
        hv.coins = hv.current_coins = HeroVariables::kCoinCap;
        hv.currentLvl = 99999;
        hv.speedTimer = hv.autoTimer = buffs ? 299 : 0; // a running buff's clock covers its button
        world().loadScene(stage);
        seconds(2.5); // the fade-out of the stage's start, so windows take taps
    }
    /// A save edited by hand to one extreme: every number it holds at `v`, loaded by a continue
    /// as the title's CONTINUE loads it, into a stage and, for the upgrade screen, a fall.
    void tamperedSave(std::int32_t v, bool fall) {
        Store& s = game->store();
        for (const char* key : {"currentCoins", "defaultDamage", "strLvl", "agiLvl", "hpLvl", "spLvl", "swordLvl",
                                "mobLvl", "skillHealLvl", "skillDoubleDamageLvl", "stageNum", "sp", "speedTimer",
                                "autoTimer", "kill_count", "death_count", "rebirth_count", "gametime"})
            s.setInt(key, v);
        s.setInt("tag", 1);
        s.setInt("skillHealActive", 1);
        s.setInt("skillDoubleDamageActive", 1);
        s.setInt("firstTime", 0);
        hero().ContinueGame();
        world().loadScene("scene_5");
        seconds(2.5);
        if (!fall) return;
        world().find("Hero")->get<knightBehavior>()->takeEnemyDamage(2000000000);
        seconds(3.5);
        ASSERT_TRUE(world().find("UpgradePanel"));
    }
    /// The opponent's readouts as wide as they are written: eleven figures in decimal (an enemy
    /// far up the levels writes the compact form past that, narrower).
    void engaged() {
        if (auto* knight = world().find("Hero")->get<knightBehavior>()) knight->range = true;
        seconds(0.5);
        for (const char* name : {"EnemyHp_txt", "EnemySp_txt"})
            world().find(name)->get<TextLabel>()->text = "99999/99999";
    }

    std::unique_ptr<Game> game;
};

struct Case {
    const char* name;
    std::function<void(Screen&)> show;
};

const Case kCases[] = {
    {"the stage in a fight",
     [](Screen& s) {
         s.lateGame();
         s.engaged();
     }},
    // Without auto attack: the hint goes with the knight's first strike.
    {"the first stage's hint",
     [](Screen& s) {
         s.lateGame("scene_1", false);
         s.engaged();
     }},
    {"the 2x speed window",
     [](Screen& s) {
         s.lateGame("scene_5", false);
         s.engaged();
         s.tap("BuffSpeedBtn");
     }},
    {"the auto-attack window",
     [](Screen& s) {
         s.lateGame("scene_5", false);
         s.tap("BuffAutoBtn");
     }},
    {"the skills window",
     [](Screen& s) {
         s.lateGame();
         s.engaged();
         s.tap("SkillsBtn");
     }},
    {"the final-fight window",
     [](Screen& s) {
         s.lateGame();
         s.tap("FinalFightBtn");
     }},
    {"the pause",
     [](Screen& s) {
         s.lateGame();
         s.key(Key::P);
     }},
    {"the stage cleared",
     [](Screen& s) {
         s.lateGame();
         // Whoever walks in first falls as the boss would.
         std::vector<SceneObject*> enemies;
         s.world().findAllWithTag("Enemy", enemies);
         ASSERT_FALSE(enemies.empty());
         auto* enemy = enemies.front()->get<enemyBehavior>();
         enemy->tag = "bossTrunk";
         enemy->boss = true;
         s.world().findAny("ObjectPool")->get<EnemySpawner>()->boss_deployed = true;
         enemy->dealDamage(2000000000);
         s.frames(2);
         ASSERT_TRUE(s.world().find("ClearedCue"));
     }},
    {"the upgrade screen after a fall",
     [](Screen& s) {
         s.lateGame();
         s.world().find("Hero")->get<knightBehavior>()->takeEnemyDamage(2000000000);
         s.frames(2);
         ASSERT_TRUE(s.world().find("FellCue"));
         s.seconds(3.2);
         ASSERT_TRUE(s.world().find("UpgradePanel"));
     }},
    {"the lose screen",
     [](Screen& s) {
         s.lateGame("scene_final_fight");
         s.world().find("Hero")->get<knightBehavior>()->takeEnemyDamage(2000000000);
         s.seconds(3);
         ASSERT_TRUE(s.world().find("RebirthBtn"));
     }},
    {"a save tampered to the 32-bit maximum", [](Screen& s) { s.tamperedSave(2147483647, false); }},
    {"a save tampered to the 32-bit minimum", [](Screen& s) { s.tamperedSave(-2147483647 - 1, false); }},
    {"the upgrade screen of a save at the maximum", [](Screen& s) { s.tamperedSave(2147483647, true); }},
    {"the upgrade screen of a save at the minimum", [](Screen& s) { s.tamperedSave(-2147483647 - 1, true); }},
    {"the title with the widest save summary",
     [](Screen& s) {
         Store& store = s.game->store();
         writeInitialRecord(store, kTagValid);
         store.setInt("stageNum", 99999);
         store.setInt("currentCoins", HeroVariables::kCoinCap);
         s.world().loadScene("scene_enter_double");
         s.seconds(2);
         ASSERT_TRUE(s.world().find("SaveSummary/Panel"));
     }},
    {"the title and its options",
     [](Screen& s) {
         s.world().loadScene("scene_enter_double");
         s.seconds(2);
         s.tap("OptionsBtn");
     }},
    {"the credits",
     [](Screen& s) {
         s.game->store().setInt("kill_count", 2147483647);
         s.game->store().setInt("death_count", 2147483647);
         s.game->store().setInt("rebirth_count", 2147483647);
         s.game->store().setInt("gametime", 2147483647);
         s.world().loadScene("scene_credits");
         s.seconds(2);
     }},
};

TEST(ScreenLayout, EveryWindowReadsCleanlyAtEveryWidthWithLateGameNumbers) {
    for (const int width : {160, 216, 320}) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            Screen s(width);
            c.show(s);
            const Layout layout(s.world());
            EXPECT_GT(layout.items.size(), 3u) << "something is on the screen";
            for (const auto& fault : layout.faults) ADD_FAILURE() << fault;
        }
    }
}

TEST(ScreenLayout, TheLevelSignShowsTheStageNumberFromTheStagesStart) {
    Screen s(160);
    s.hero().currentLvl = 2502;
    s.world().loadScene("scene_3");
    s.frames(2);
    s.hero().currentLvl = 2503; // the sign shows the stage as it began
    s.frames(2);
    std::string shown;
    for (const char* digit : {"digit1", "digit2", "digit3", "digit4", "digit5"})
        shown += s.world().find(std::string("LevelSign/Number/") + digit)->get<Sprite>()->picture + " ";
    EXPECT_EQ(shown, "font_2 font_5 font_0 font_2 font_space ");
}

// Past five digits, as far as a late or edited save takes the stage, the sign writes it short,
// inside its board, at every width.
TEST(ScreenLayout, TheLevelSignWritesAStagePastFiveDigitsShort) {
    const struct {
        std::int32_t stage;
        const char* shown;
    } cases[] = {
        {99999, "font_9 font_9 font_9 font_9 font_9 "},
        {100000, "font_1 font_0 font_0 font_K font_space "},
        {12345678, "font_1 font_2 font_dot font_3 font_M "},
        {std::numeric_limits<std::int32_t>::max(), "font_2 font_dot font_1 font_B font_space "},
    };
    for (int width : {160, 216, 320})
        for (const auto& c : cases) {
            Screen s(width);
            s.hero().currentLvl = c.stage;
            s.world().loadScene("scene_3");
            s.seconds(2.5);
            std::string shown;
            const SceneObject* sign = s.world().find("LevelSign");
            ASSERT_NE(sign, nullptr);
            for (const char* digit : {"digit1", "digit2", "digit3", "digit4", "digit5"}) {
                const SceneObject* d = s.world().find(std::string("LevelSign/Number/") + digit);
                shown += d->get<Sprite>()->picture + " ";
                // The board is 25 pixels wide about its middle; a glyph of up to five stays inside.
                EXPECT_LE(std::abs(d->position().x - sign->position().x), 9.0f) << c.stage << " " << digit;
            }
            EXPECT_EQ(shown, c.shown) << c.stage << " at " << width;
            const Layout layout(s.world());
            for (const auto& fault : layout.faults) ADD_FAILURE() << c.stage << " at " << width << ": " << fault;
        }
}

} // namespace
} // namespace vigil
