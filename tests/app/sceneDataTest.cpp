// The shipped scene data against the shipped art and clips: what a scene or template names must
// exist, since a missing picture draws nothing and a missing clip leaves an actor frozen, and
// neither says so while the game runs.

#include "platform/animator.hpp"
#include "platform/art/pixelArt.hpp"
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace vigil {

namespace {

namespace fs = std::filesystem;
const fs::path kData = VIGIL_GAME_DATA_DIR;

nlohmann::json readJson(const fs::path& p) {
    std::ifstream in(p);
    return nlohmann::json::parse(in);
}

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

TEST(SceneData, EveryEnemyTemplateIsAKnownKindThatComesBackFromItsHit) {
    const std::set<std::string> kinds{"slime", "butterfly", "snake_green", "stone", "wasp", "snake_red", "night_fly",
                                      "worm", "bee", "bossBlobMini", "bossBlobClone", "bossBlob", "bossSnakeMini",
                                      "bossSnakeRedMini", "bossSnake", "bossTrunk", "bossWormMini", "bossWorm",
                                      "bossMedusa", "bossAlien", "bossDemon"};
    std::set<std::string> found;
    for (const auto& file : jsonFiles(kData / "prefabs")) {
        const auto prefab = readJson(file);
        const auto* enemy = componentOf(prefab, "enemyBehavior");
        if (!enemy) continue;
        const std::string kind = enemy->value("tag", "");
        EXPECT_TRUE(kinds.count(kind)) << file.filename() << ": kind " << kind;
        EXPECT_TRUE(found.insert(kind).second) << file.filename() << ": a second template of " << kind;
        EXPECT_EQ(prefab.value("tag", ""), "Enemy") << file.filename();
        EXPECT_TRUE(componentOf(prefab, "Trigger2D")) << file.filename();
        EXPECT_TRUE(componentOf(prefab, "patrolBehavior")) << file.filename();

        // State 1 is the hit; its clip must hand back to state 0 when it ends.
        const auto* animator = componentOf(prefab, "Animator");
        ASSERT_TRUE(animator) << file.filename();
        const auto& states = (*animator)["states"];
        ASSERT_GE(states.size(), 2u) << file.filename();
        const AnimationClip* hit = shipped().clips.find(states[1].get<std::string>());
        ASSERT_TRUE(hit) << file.filename();
        EXPECT_FALSE(hit->loop) << hit->name;
        const bool resets = std::any_of(hit->events.begin(), hit->events.end(), [&](const AnimationClip::Event& e) {
            return e.op == "resetAnimation" && e.frame == hit->frameCount;
        });
        EXPECT_TRUE(resets) << hit->name << " does not end in resetAnimation";
    }
    EXPECT_EQ(found, kinds);
}

TEST(SceneData, TheNineStagesNameThemselvesAndTogetherFieldEveryKind) {
    std::set<std::string> regular, bosses;
    for (int n = 1; n <= 9; ++n) {
        const std::string name = "scene_" + std::to_string(n);
        const auto stage = readJson(kData / "scenes" / (name + ".json"));
        EXPECT_EQ(stage.value("base", ""), "stage") << name;
        const auto& set = stage["set"];
        // The music, the tutorial and the final-fight tests go by this name.
        EXPECT_EQ(set["LevelDetails:LevelDetails"]["currentSceneName"], name);
        const auto& spawner = set["ObjectPool:EnemySpawner"];
        ASSERT_FALSE(spawner["enemies"].empty()) << name;
        for (const auto& e : spawner["enemies"]) {
            const std::string ref = e.get<std::string>();
            ASSERT_EQ(ref.rfind("prefab:enemy_", 0), 0u) << name << ": " << ref;
            regular.insert(ref.substr(13));
        }
        const std::string boss = spawner["boss"].get<std::string>();
        ASSERT_EQ(boss.rfind("prefab:boss_", 0), 0u) << name;
        EXPECT_TRUE(bosses.insert(boss).second) << name << " repeats the boss " << boss;
    }
    EXPECT_EQ(regular, (std::set<std::string>{"slime", "butterfly", "snake_green", "stone", "wasp", "snake_red",
                                              "night_fly", "worm", "bee"}));
}

} // namespace vigil
