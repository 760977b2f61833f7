// The shipped scene data against the shipped art and clips: what a scene or template names must
// exist, since a missing picture draws nothing and a missing clip leaves an actor frozen, and
// neither says so while the game runs.

#include "game/registerGame.hpp"
#include "hud/BalanceLine.hpp"
#include "platform/art/pixelArt.hpp"
#include "platform/core/animationLibrary.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/log.hpp"
#include "runSupport.hpp"
#include "state/balance.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace vigil {

namespace {

namespace fs = std::filesystem;
const fs::path kData = VIGIL_GAME_DATA_DIR;

using test::readJson;

std::vector<fs::path> jsonFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".json") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

struct Names {
    std::set<std::string> pictures, clips;
};

// Pictures of sprites and images, picture lists, and the clips of animation controllers.
void collect(const nlohmann::json& j, Names& out) {
    if (j.is_object()) {
        for (const auto& [key, value] : j.items()) {
            if (key == "picture" && value.is_string() && !value.get<std::string>().empty()) out.pictures.insert(value);
            if (key == "sprites" && value.is_array())
                for (const auto& s : value) out.pictures.insert(s.get<std::string>());
            if (key == "states" && value.is_array())
                for (const auto& s : value) out.clips.insert(s.get<std::string>());
            collect(value, out);
        }
    } else if (j.is_array()) {
        for (const auto& v : j) collect(v, out);
    }
}

struct Shipped {
    PictureLibrary pictures;
    AnimationLibrary clips;
    Log log;
    Shipped() {
        log.quiet(true);
        std::string error;
        EXPECT_TRUE(pictures.loadDirectory(kData / "art", error)) << error;
        EXPECT_TRUE(clips.loadDirectory(kData / "animations", log));
    }
};

const Shipped& shipped() {
    static const Shipped s;
    return s;
}

const nlohmann::json* componentOf(const nlohmann::json& object, const std::string& cls) {
    if (!object.contains("components")) return nullptr;
    for (const auto& c : object["components"])
        if (c.value("class", "") == cls) return &c;
    return nullptr;
}

} // namespace

TEST(SceneData, EveryPictureAndClipItNamesIsShipped) {
    const Shipped& s = shipped();
    for (const char* folder : {"scenes", "prefabs"}) {
        for (const auto& file : jsonFiles(kData / folder)) {
            Names names;
            collect(readJson(file), names);
            for (const auto& p : names.pictures)
                EXPECT_TRUE(s.pictures.find(p)) << file.filename() << ": picture " << p;
            for (const auto& c : names.clips) {
                const AnimationClip* clip = s.clips.find(c);
                EXPECT_TRUE(clip) << file.filename() << ": clip " << c;
                if (!clip) continue;
                for (const auto& p : clip->pictures)
                    EXPECT_TRUE(s.pictures.find(p)) << "clip " << c << ": picture " << p;
            }
        }
    }
}

namespace {

struct EnemyKind {
    fs::path file;
    nlohmann::json prefab;
    nlohmann::json enemy; // its enemyBehavior
};

std::vector<EnemyKind> enemyKinds() {
    std::vector<EnemyKind> out;
    for (const auto& file : jsonFiles(kData / "prefabs")) {
        auto prefab = readJson(file);
        if (const auto* enemy = componentOf(prefab, "enemyBehavior")) out.push_back({file, prefab, *enemy});
    }
    return out;
}

} // namespace

// Every kind is complete in its template: whatever a fight asks of it is there, so a new kind is
// its template, its art and the stage that fields it.
TEST(SceneData, EveryEnemyKindIsCompleteInItsTemplate) {
    const auto kinds = enemyKinds();
    ASSERT_FALSE(kinds.empty());
    std::set<std::string> tags;
    for (const EnemyKind& k : kinds) {
        SCOPED_TRACE(k.file.filename().string());
        const std::string tag = k.enemy.value("tag", "");
        EXPECT_FALSE(tag.empty());
        EXPECT_TRUE(tags.insert(tag).second) << "a second template of " << tag;
        EXPECT_EQ(k.prefab.value("tag", ""), "Enemy");
        EXPECT_TRUE(componentOf(k.prefab, "Trigger2D"));
        EXPECT_TRUE(componentOf(k.prefab, "patrolBehavior"));
        EXPECT_GT(k.enemy.value("defaultHp", 0), 0);
        EXPECT_TRUE(!k.enemy.contains("boss") || k.enemy["boss"].is_boolean());

        // A portrait of its own: a picture of the art, not the empty one the HUD shows between fights.
        const std::string portrait = k.enemy.value("portrait", "");
        EXPECT_TRUE(shipped().pictures.find(portrait)) << "portrait \"" << portrait << "\"";
        EXPECT_NE(portrait, "portrait_none");
        const std::string debris = k.enemy.value("debris", "blood");
        EXPECT_TRUE(debris == "blood" || debris == "slime") << debris;

        // State 1 is the hit; its clip must hand back to state 0 when it ends.
        const auto* animator = componentOf(k.prefab, "Animator");
        ASSERT_TRUE(animator);
        const auto& states = (*animator)["states"];
        ASSERT_GE(states.size(), 2u);
        const AnimationClip* hit = shipped().clips.find(states[1].get<std::string>());
        ASSERT_TRUE(hit);
        EXPECT_FALSE(hit->loop) << hit->name;
        const bool resets = std::any_of(hit->events.begin(), hit->events.end(), [&](const AnimationClip::Event& e) {
            return e.op == "resetAnimation" && e.frame == hit->frameCount;
        });
        EXPECT_TRUE(resets) << hit->name << " does not end in resetAnimation";
    }
}

namespace {

// The scene files that declare a stage, by number.
std::map<int, fs::path> declaredStages() {
    std::map<int, fs::path> out;
    for (const auto& file : jsonFiles(kData / "scenes")) {
        const auto scene = readJson(file);
        if (!scene.contains("stage")) continue;
        EXPECT_TRUE(scene["stage"].is_number_integer()) << file.filename();
        EXPECT_TRUE(out.emplace(scene["stage"].get<int>(), file).second)
            << file.filename() << " repeats a stage number";
    }
    return out;
}

} // namespace

// The stages are the scene files that say so: numbered from 1 without a gap, each named in its
// own LevelDetails, each in the stage chooser's list, each fielding regular kinds and ending in a
// boss of its own; and together they field every regular kind there is.
TEST(SceneData, TheStagesDeclareThemselvesAndTogetherFieldEveryRegularKind) {
    const auto stages = declaredStages();
    ASSERT_FALSE(stages.empty());
    EXPECT_EQ(stages.begin()->first, 1);
    EXPECT_EQ(stages.rbegin()->first, static_cast<int>(stages.size())) << "a gap in the stage numbers";

    std::map<std::string, bool> bossOf; // "prefab:NAME" -> its template says it is a boss
    for (const EnemyKind& k : enemyKinds()) bossOf["prefab:" + k.file.stem().string()] = k.enemy.value("boss", false);

    const auto chooser = readJson(kData / "scenes" / "scene_manager.json");
    std::set<std::string> drawn;
    for (const auto& o : chooser["objects"])
        if (const auto* manager = componentOf(o, "sceneManager"))
            for (const auto& name : (*manager)["scenes"]) drawn.insert(name.get<std::string>());

    std::set<std::string> fielded, bosses, names;
    for (const auto& [number, file] : stages) {
        const std::string name = file.stem().string();
        SCOPED_TRACE(name);
        names.insert(name);
        const auto stage = readJson(file);
        EXPECT_EQ(stage.value("base", ""), "stage");
        const auto& set = stage["set"];
        // The music, the tutorial and the final-fight tests go by this name.
        EXPECT_EQ(set["LevelDetails:LevelDetails"]["currentSceneName"], name);
        EXPECT_TRUE(drawn.count(name)) << "the stage chooser never draws it";
        const auto& spawner = set["ObjectPool:EnemySpawner"];
        ASSERT_FALSE(spawner["enemies"].empty());
        for (const auto& e : spawner["enemies"]) {
            fielded.insert(e.get<std::string>());
            EXPECT_EQ(bossOf.count(e.get<std::string>()), 1u) << e;
            EXPECT_FALSE(bossOf[e.get<std::string>()]) << e << " is a boss among the regular kinds";
        }
        const std::string boss = spawner["boss"].get<std::string>();
        EXPECT_TRUE(bossOf[boss]) << boss << " ends the stage but its template is no boss";
        EXPECT_TRUE(bosses.insert(boss).second) << "repeats the boss " << boss;
    }
    for (const auto& name : drawn)
        EXPECT_TRUE(names.count(name)) << "the chooser draws " << name << ", which is no stage";
    for (const auto& [ref, boss] : bossOf) {
        if (boss) continue;
        EXPECT_TRUE(fielded.count(ref)) << ref << " is fielded by no stage";
    }
}

// A scene's tune is one of the hero state's (whose clips its scene data names) or a music file.
TEST(SceneData, EveryTuneASceneNamesPlays) {
    const auto splash = readJson(kData / "scenes" / "scene_splash.json");
    std::map<std::string, std::string> heroTunes;
    for (const auto& o : splash["objects"])
        if (const auto* hero = componentOf(o, "HeroVariables"))
            for (const char* tune : {"intro", "hills", "skyTemple", "castle", "cave", "forest", "space", "cutscene"})
                if (hero->contains(tune)) heroTunes[tune] = (*hero)[tune];
    EXPECT_EQ(heroTunes.size(), 8u) << "the hero state names a clip for each of its tunes";
    int scenesWithMusic = 0;
    for (const auto& file : jsonFiles(kData / "scenes")) {
        const auto scene = readJson(file);
        if (!scene.contains("music")) continue;
        ++scenesWithMusic;
        const std::string tune = scene["music"];
        const std::string clip = heroTunes.count(tune) ? heroTunes[tune] : tune;
        EXPECT_TRUE(fs::exists(kData / "music" / (clip + ".json"))) << file.filename() << ": music " << tune;
    }
    EXPECT_GT(scenesWithMusic, 0);
}

// Every boss ends a stage, or is the final fight's demon, which stands there alone, or is named
// in data/README.md among the bosses no stage fields.
TEST(SceneData, EveryBossEndsAStageOrTheFinalFightOrWaitsUnusedForAReasonGiven) {
    std::set<std::string> fielded;
    for (int n = 1; n <= 9; ++n)
        fielded.insert(readJson(kData / "scenes" /
                                ("scene_" + std::to_string(n) + ".json"))["set"]["ObjectPool:EnemySpawner"]["boss"]
                           .get<std::string>());
    const auto finalFight = readJson(kData / "scenes" / "scene_final_fight.json")["set"]["ObjectPool:EnemySpawner"];
    EXPECT_EQ(finalFight["boss"], "prefab:boss_demon");
    EXPECT_TRUE(finalFight["enemies"].empty()) << "no other enemy comes to the final fight";
    fielded.insert(finalFight["boss"].get<std::string>());

    std::ifstream in(kData / "README.md");
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto unused = readme.find("## Bosses no stage fields");
    ASSERT_NE(unused, std::string::npos);
    const std::string section = readme.substr(unused, readme.find("\n## ", unused + 1) - unused);
    for (const EnemyKind& k : enemyKinds()) {
        const std::string name = k.file.stem().string();
        if (name.rfind("boss_", 0) != 0 || fielded.count("prefab:" + name)) continue;
        EXPECT_NE(section.find("`" + name + "`"), std::string::npos) << name << " is fielded nowhere and not named";
    }
}

// Every class a scene may name is placed by a scene or template, or data/README.md says why not.
TEST(SceneData, EveryRegisteredClassIsPlacedOrItsAbsenceExplained) {
    Registry registry;
    registerGame(registry);
    std::set<std::string> placed;
    for (const char* folder : {"scenes", "prefabs"})
        for (const auto& file : jsonFiles(kData / folder)) {
            std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
                if (j.is_object()) {
                    if (j.contains("class") && j["class"].is_string()) placed.insert(j["class"]);
                    for (const auto& [key, value] : j.items()) walk(value);
                } else if (j.is_array()) {
                    for (const auto& v : j) walk(v);
                }
            };
            walk(readJson(file));
        }
    std::ifstream in(kData / "README.md");
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto nowhere = readme.find("Placed nowhere, and why:");
    ASSERT_NE(nowhere, std::string::npos);
    const std::string reasons = readme.substr(nowhere);
    for (const auto& name : registry.names()) {
        if (placed.count(name)) continue;
        EXPECT_NE(reasons.find("`" + name + "`"), std::string::npos)
            << name << " is placed nowhere and data/README.md says not why";
    }
}

// A line that states a balance value names one the balance holds, with a place for it, and the
// text the data gives it (what shows should the value not be found) is the shipped balance's.
TEST(SceneData, EveryLineThatStatesABalanceValueNamesOneAndReadsAsTheShippedBalance) {
    std::string error;
    const auto balance = readBalance(kData / "balance.json", error);
    ASSERT_TRUE(balance) << error;
    int lines = 0;
    for (const char* folder : {"scenes", "prefabs"})
        for (const auto& file : jsonFiles(kData / folder)) {
            std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
                if (j.is_object()) {
                    if (const auto* line = componentOf(j, "BalanceLine")) {
                        ++lines;
                        const std::string where = file.filename().string() + ": " + j.value("name", "?");
                        const auto* label = componentOf(j, "TextLabel");
                        const auto value = balance->wholeNamed(line->value("value", ""));
                        const std::string text = line->value("text", "");
                        ASSERT_TRUE(label) << where;
                        ASSERT_TRUE(value) << where << ": no balance value " << line->value("value", "");
                        EXPECT_NE(text.find("{}"), std::string::npos) << where;
                        EXPECT_EQ(label->value("text", ""),
                                  BalanceLine::worded(text, line->value("as", "number"), *value))
                            << where;
                    }
                    for (const auto& [key, value] : j.items()) walk(value);
                } else if (j.is_array()) {
                    for (const auto& v : j) walk(v);
                }
            };
            walk(readJson(file));
        }
    EXPECT_GT(lines, 0);
}

// A floating number flies up past the level sign hung in the field: drawn under it, a critical
// hit's big number showed as a dark blot round the plank's edges. Every number of a hit or a
// heal is drawn over every picture of the sign (a higher layer, or the same and a higher order).
TEST(SceneData, EveryFloatingNumberIsDrawnOverTheLevelSign) {
    using Place = std::pair<int, int>; // layer, order
    std::vector<Place> sign;
    std::function<void(const nlohmann::json&, std::vector<Place>&)> sprites = [&](const nlohmann::json& o,
                                                                                  std::vector<Place>& out) {
        if (const auto* s = componentOf(o, "Sprite")) out.emplace_back(s->value("layer", 0), s->value("order", 0));
        for (const auto& c : o.value("children", nlohmann::json::array())) sprites(c, out);
    };
    sprites(readJson(kData / "prefabs" / "level_sign.json"), sign);
    ASSERT_FALSE(sign.empty());
    const Place top = *std::max_element(sign.begin(), sign.end());
    int numbers = 0;
    for (const auto& file : jsonFiles(kData / "prefabs")) {
        const auto j = readJson(file);
        const auto* bar = componentOf(j, "DamageTextbar");
        if (!bar || bar->value("tag", "") == "lvlText") continue;
        ++numbers;
        std::vector<Place> digits;
        sprites(j, digits);
        for (const Place& d : digits)
            EXPECT_GT(d, top) << file.filename().string() << ": a digit at layer " << d.first << ", order " << d.second
                              << " is drawn under the level sign (layer " << top.first << ", order " << top.second
                              << ")";
    }
    EXPECT_GE(numbers, 5);
}

} // namespace vigil
