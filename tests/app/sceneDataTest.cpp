// The shipped scene data against the shipped art and clips: what a scene or template names must
// exist, since a missing picture draws nothing and a missing clip leaves an actor frozen, and
// neither says so while the game runs.

#include "runSupport.hpp"

#include "game/registerGame.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/art/pixelArt.hpp"
#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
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
            for (const auto& p : names.pictures) EXPECT_TRUE(s.pictures.find(p)) << file.filename() << ": picture " << p;
            for (const auto& c : names.clips) {
                const AnimationClip* clip = s.clips.find(c);
                EXPECT_TRUE(clip) << file.filename() << ": clip " << c;
                if (!clip) continue;
                for (const auto& p : clip->pictures) EXPECT_TRUE(s.pictures.find(p)) << "clip " << c << ": picture " << p;
            }
        }
    }
}

namespace {

// The HUD's opponent portrait: its pictures, by index.
std::vector<std::string> portraitPictures() {
    const auto stage = readJson(kData / "scenes" / "_stage.json");
    std::vector<std::string> out;
    std::function<void(const nlohmann::json&)> look = [&](const nlohmann::json& o) {
        if (o.value("name", "") == "Portrait")
            if (const auto* pictures = componentOf(o, "RandomSprite")) out = (*pictures)["sprites"];
        for (const auto& c : o.value("children", nlohmann::json::array())) look(c);
    };
    for (const auto& o : stage["objects"]) look(o);
    return out;
}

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
    const auto portraits = portraitPictures();
    ASSERT_GE(portraits.size(), 2u);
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

        // A portrait of its own, one of the HUD portrait's pictures (0 is the empty one).
        const int portrait = k.enemy.value("portrait", -1);
        EXPECT_GE(portrait, 1);
        EXPECT_LT(portrait, static_cast<int>(portraits.size()));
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

// The opponent portraits of the kinds the design names ship as those kinds' template values.
TEST(SceneData, TheNamedKindsCarryTheirPortraitsAndTheSlimeItsDebris) {
    const std::map<std::string, int> named{
        {"slime", 1},     {"bossBlobMini", 1}, {"butterfly", 2},  {"bossBlob", 3},       {"bossBlobClone", 3},
        {"snake_green", 4}, {"bossSnakeMini", 4}, {"bossTrunk", 5}, {"stone", 6},        {"wasp", 7},
        {"snake_red", 8}, {"bossSnakeRedMini", 8}, {"night_fly", 9}, {"worm", 10},       {"bossWormMini", 10},
        {"bee", 11}};
    std::map<std::string, int> found;
    for (const EnemyKind& k : enemyKinds()) {
        const std::string tag = k.enemy.value("tag", "");
        if (named.count(tag)) found[tag] = k.enemy.value("portrait", -1);
        EXPECT_EQ(k.enemy.value("debris", "blood"), tag == "slime" ? "slime" : "blood") << tag;
    }
    EXPECT_EQ(found, named);
}

// Every regular kind is fielded by some stage, and every stage ends in a boss of its own.
TEST(SceneData, TheNineStagesNameThemselvesAndTogetherFieldEveryRegularKind) {
    std::set<std::string> fielded, bosses;
    for (int n = 1; n <= 9; ++n) {
        const std::string name = "scene_" + std::to_string(n);
        const auto stage = readJson(kData / "scenes" / (name + ".json"));
        EXPECT_EQ(stage.value("base", ""), "stage") << name;
        const auto& set = stage["set"];
        // The music, the tutorial and the final-fight tests go by this name.
        EXPECT_EQ(set["LevelDetails:LevelDetails"]["currentSceneName"], name);
        const auto& spawner = set["ObjectPool:EnemySpawner"];
        ASSERT_FALSE(spawner["enemies"].empty()) << name;
        for (const auto& e : spawner["enemies"]) fielded.insert(e.get<std::string>());
        const std::string boss = spawner["boss"].get<std::string>();
        ASSERT_EQ(boss.rfind("prefab:boss_", 0), 0u) << name;
        EXPECT_TRUE(bosses.insert(boss).second) << name << " repeats the boss " << boss;
    }
    for (const EnemyKind& k : enemyKinds()) {
        const std::string ref = "prefab:" + k.file.stem().string();
        if (ref.rfind("prefab:enemy_", 0) == 0) {
            EXPECT_TRUE(fielded.count(ref)) << ref << " is fielded by no stage";
        }
    }
    for (const auto& ref : fielded) EXPECT_EQ(ref.rfind("prefab:enemy_", 0), 0u) << ref;
}

// Every boss ends a stage, or is the final fight's demon, which stands there alone, or is named
// in data/README.md among the bosses no stage fields.
TEST(SceneData, EveryBossEndsAStageOrTheFinalFightOrWaitsUnusedForAReasonGiven) {
    std::set<std::string> fielded;
    for (int n = 1; n <= 9; ++n)
        fielded.insert(readJson(kData / "scenes" / ("scene_" + std::to_string(n) + ".json"))["set"]
                           ["ObjectPool:EnemySpawner"]["boss"]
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
        EXPECT_NE(reasons.find("`" + name + "`"), std::string::npos) << name << " is placed nowhere and data/README.md says not why";
    }
}

} // namespace vigil
