/*
 * Loads scenes through a World, at once with loadSceneNow or in the next frame with loadScene, and
 * checks both what a good file builds and what a bad one leaves alone. A Rig supplies the world
 * and its log, while journal() gathers the lines that behaviour hooks write. The fault tests share
 * one order: load a good scene, note the object and error counts, try the bad scene, then expect
 * the old scene intact and exactly one more error.
 */
#include "platform/core/testBehaviors.hpp"
#include "platform/core/world.hpp"
#include "support/tempFolder.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace vigil::test {
namespace {

TEST(SceneLoader, AGoodSceneBuildsObjectsFieldsChildrenReferencesTemplatesAndBase) {
    Rig t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("GOOD")) << t.log.lines().back();
    EXPECT_EQ(w.sceneName(), "good");
    EXPECT_TRUE(t.logged("error").empty());

    SceneObject* hero = w.find("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->tag(), "Knight");
    EXPECT_EQ(hero->position(), (Vec3{4, 8, 0}));
    // The whole list is compared, so an extra hook, a missing one or one out of order fails here.
    EXPECT_EQ(journal(), (Lines{"Hero:created", "Hero:switchedOn"}));
    SceneObject* sword = hero->child("Sword");
    ASSERT_NE(sword, nullptr);
    EXPECT_FALSE(sword->activeSelf());
    EXPECT_EQ(sword->position(), (Vec3{5, 8, 0}));

    const auto* h = hero->get<Holder>();
    ASSERT_NE(h, nullptr);
    // The lowest 32-bit value, as 2147483647 in counts below is the highest. Both ends must load,
    // while badOver and badUnder go one past them and must not.
    EXPECT_EQ(h->count, -2147483648);
    EXPECT_EQ(h->speed, 2.5f);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->label, "brave");
    EXPECT_EQ(h->offset, (Vec3{1, 2, 3}));
    EXPECT_EQ(h->tint, (Color{1, 0, 0, 128 / 255.0f}));
    // A colour in a failure names its channels as scene data writes them.
    EXPECT_EQ(::testing::PrintToString(h->tint), "#ff000080");
    // 0.5 of 255 is 127.5, which no two hex digits can write, so this colour is expected as four
    // numbers. The tint above has an alpha of 128/255, which is exactly 80 in hex.
    EXPECT_EQ(::testing::PrintToString(Color{0.5f, 0, 1, 1}), "(0.5, 0, 1, 1)");
    EXPECT_EQ(h->counts, (std::vector<std::int32_t>{1, 2, 2147483647}));
    EXPECT_EQ(h->target.get(), sword) << "\"./Sword\" reaches a switched-off child";
    ASSERT_EQ(h->targets.size(), 3u);
    EXPECT_EQ(h->targets[0].get(), w.findAny("Arena/Gate"));
    ASSERT_TRUE(h->targets[1]);
    EXPECT_TRUE(h->targets[1]->isTemplateAsset());
    EXPECT_EQ(h->targets[1].get(), w.prefab("Slime"));
    // An empty reference keeps its place in the list, which is why the size above is still 3.
    EXPECT_FALSE(h->targets[2]);
    EXPECT_EQ(sword->get<Holder>()->target.get(), hero);

    // A template copy with overrides on itself and on a child; its self-references follow it.
    SceneObject* boss = w.find("Boss");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->tag(), "Enemy");
    EXPECT_EQ(boss->position(), (Vec3{30, 0, 0}));
    SceneObject* eye = boss->child("Eye");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->position(), (Vec3{30, 3, 0}));
    EXPECT_EQ(boss->get<Holder>()->count, 99);
    // Had the copy kept the template's own references, this would be the Eye under the Slime
    // template and not the one under Boss.
    EXPECT_EQ(boss->get<Holder>()->target.get(), eye);
    EXPECT_EQ(eye->get<Holder>()->label, "red");
    EXPECT_EQ(eye->get<Holder>()->target.get(), boss);
    EXPECT_EQ(w.prefab("Slime")->child("Eye")->get<Holder>()->label, "blue") << "the template is untouched";

    // The base scene's objects, patched by the scene's "set".
    SceneObject* arena = w.find("Arena");
    ASSERT_NE(arena, nullptr);
    const auto* ah = arena->get<Holder>();
    EXPECT_EQ(ah->count, 1);
    EXPECT_EQ(ah->label, "patched");
    EXPECT_FALSE(ah->target) << "a patch to null overrides the base's reference";
    ASSERT_EQ(ah->targets.size(), 3u);
    EXPECT_EQ(ah->targets[0].get(), hero);
    EXPECT_EQ(ah->targets[1].get(), arena->child("Gate"));
    EXPECT_EQ(ah->targets[2].get(), boss);
}

TEST(SceneLoader, TheCatalogueLeavesOutBasesAndMatchesNamesInAnyCase) {
    Rig t;
    World& w = t.world();
    // The catalogue gives names in lower case, so the searches below compare with lower-case text
    // even though loading takes any case.
    const auto names = w.sceneNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "good"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "_arena"), names.end());
    EXPECT_TRUE(w.hasScene("Good"));
    EXPECT_FALSE(w.hasScene("_arena"));
    // Dropping the underscore does not reach the base either.
    EXPECT_FALSE(w.hasScene("arena"));

    ASSERT_TRUE(w.loadSceneNow("gOoD"));
    // The name alone could not tell a kept scene from one loaded again, since both are "good".
    // This reference is to the Hero of the first load and turns false if that object goes.
    const Ref hero(w.find("Hero"));
    // Besides a plain unknown name, these try a base, paths that lead to data files, and empty
    // text. All must be refused as names that are not in the catalogue.
    for (const char* unknown : {"Nowhere", "_arena", "../prefabs/Slime", "scenes/good", ""}) {
        SCOPED_TRACE(unknown);
        const auto errorsBefore = t.logged("error").size();
        EXPECT_FALSE(w.loadScene(unknown));
        EXPECT_FALSE(w.loadSceneNow(unknown));
        // Runs a frame so that a load wrongly left waiting by loadScene would show itself. The two
        // calls above give one error each, and the frame must add none.
        t.frames(1);
        EXPECT_EQ(t.logged("error").size(), errorsBefore + 2);
        EXPECT_EQ(w.sceneName(), "good");
        EXPECT_TRUE(hero);
    }
}

// One faulty scene to load and the pieces of text that its single error line must contain, in any
// order.
struct BadScene {
    const char* scene;
    std::vector<const char*> mentions; // the file, the object and the field, where there are some
};

// Every fault in a scene file gives one error line that says where it is, and nothing of the
// scene that was running changes.
TEST(SceneLoader, EachFaultGivesOneErrorAndKeepsTheCurrentScene) {
    // The number cases sit at the edges of the 32-bit range: 2147483648 is one too high and
    // -2147483649 one too low. 18446744073709551615 is the highest unsigned 64-bit value, which
    // would turn into -1 if it were merely cut down to 32 bits. Where the fault lies in a base or
    // a template, the error must name that file, as with _faulty.json.
    const BadScene cases[] = {
        {"badSyntax", {"badSyntax.json", "line 1"}},
        {"badClass", {"badClass.json", "\"Intruder\"", "\"Nobody\""}},
        {"badField", {"badField.json", "\"Intruder/Hand\"", "\"cuont\"", "Holder"}},
        {"badTextInt", {"badTextInt.json", "\"Intruder\"", "\"count\""}},
        {"badFraction", {"badFraction.json", "\"Intruder\"", "\"count\"", "3.5"}},
        {"badOver", {"badOver.json", "\"Intruder\"", "\"count\"", "2147483648"}},
        {"badUnder", {"badUnder.json", "\"Intruder\"", "\"counts\"", "-2147483649"}},
        {"badUnsigned", {"badUnsigned.json", "\"Intruder\"", "\"count\"", "18446744073709551615"}},
        {"badRef", {"badRef.json", "\"Intruder\"", "\"target\"", "\"Nowhere\""}},
        {"badStaleRef", {"badStaleRef.json", "\"Intruder\"", "\"target\"", "\"Hero\""}},
        {"badChildRef", {"badChildRef.json", "\"Intruder\"", "\"targets\"", "\"./Hand\""}},
        {"badPrefabRef", {"badPrefabRef.json", "\"Intruder\"", "\"target\"", "\"Nope\""}},
        {"badDuplicate", {"badDuplicate.json", "\"Intruder\"", "\"count\""}},
        {"badSet", {"badSet.json", "\"Intruder\"", "\"label\""}},
        {"badBase", {"_faulty.json", "\"Wall\"", "\"speed\""}},
        {"badBaseRef", {"_faultyRef.json: object \"Wall\": field \"target\" of Holder: no object \"Nowhere\""}},
        {"badPrefab", {"badPrefab.json", "Faulty.json", "\"flag\""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        // A new world for each case, so nothing one fault leaves behind can hide or cause the
        // next.
        Rig t;
        World& w = t.world();
        ASSERT_TRUE(w.loadSceneNow("good"));
        const Ref hero(w.find("Hero"));
        const auto objectsBefore = w.objects().size();
        const auto errorsBefore = t.logged("error").size();
        // Loading the good scene has already written Hero's hooks here. Without clearing, the
        // check for an empty journal at the end would fail.
        journal().clear();

        EXPECT_FALSE(w.loadSceneNow(c.scene));
        const Lines errors = t.logged("error");
        EXPECT_EQ(errors.size(), errorsBefore + 1);
        // Takes the last line only if one was added. Otherwise the text is empty and the checks
        // below fail, instead of reading an older error or the back of an empty list.
        const std::string said = errors.size() > errorsBefore ? errors.back() : std::string{};
        for (const char* m : c.mentions) EXPECT_NE(said.find(m), std::string::npos) << said << "\nlacks " << m;
        EXPECT_EQ(w.sceneName(), "good");
        EXPECT_TRUE(hero);
        EXPECT_EQ(w.objects().size(), objectsBefore);
        // Looks for an object of the faulty scenes, to show that none was left behind half built.
        EXPECT_EQ(w.find("Intruder"), nullptr);
        EXPECT_TRUE(journal().empty()) << "no hook ran on a scene that failed";
    }
}

// Faults in files that only this test's own data folder holds: templates that hold or name a copy
// of themselves, and numbers too big for a float (an infinite position would abort the physics).
// Each costs one error, the second time as the first.
TEST(SceneLoader, TemplatesInsideThemselvesAndNumbersBeyondAFloatAreFaults) {
    // Holds the files written below, and each case points its world at it through data.dir().
    TempFolder data("scenes");
    data.write("scenes/start.json", R"({"objects": [{"name": "Keeper"}]})");
    data.write("prefabs/Loop.json", R"({"name": "Loop", "children": [{"prefab": "Loop"}]})");
    // A loop through two files: neither template names itself, so only following the whole chain,
    // ping to pong to ping, finds it.
    data.write("prefabs/Ping.json", R"({"name": "Ping", "children": [{"prefab": "Pong"}]})");
    data.write("prefabs/Pong.json", R"({"name": "Pong", "children": [{"prefab": "Ping"}]})");
    data.write("scenes/loop.json", R"({"objects": [{"prefab": "Loop"}]})");
    data.write("scenes/pingPong.json", R"({"objects": [{"prefab": "Ping"}]})");
    // One that names itself as what a behaviour of its copy would copy: each copy would make another.
    data.write(
        "prefabs/Copier.json",
        R"({"name": "Copier", "children": [{"name": "Hand", "components": [{"class": "Holder", "target": "prefab:Copier"}]}]})");
    data.write("scenes/selfCopier.json", R"({"objects": [{"prefab": "Copier"}]})");
    // The largest float is about 3.4e38, so 1e39 is a valid double but would become infinite as a
    // position.
    data.write("scenes/farAway.json",
               R"({"objects": [{"name": "Intruder", "position": [1e39, 0], "components": [{"class": "Trigger2D"}]}]})");
    data.write("scenes/hugeSpeed.json",
               R"({"objects": [{"name": "Intruder", "components": [{"class": "Holder", "speed": -1e300}]}]})");
    // Too big for any 64-bit integer as well, so the error is expected to show it as a rounded
    // double, 1.2345678901234568e+29.
    data.write(
        "scenes/hugeCount.json",
        R"({"objects": [{"name": "Intruder", "components": [{"class": "Holder", "count": 123456789012345678901234567890}]}]})");
    data.write("scenes/hugeTint.json",
               R"({"objects": [{"name": "Intruder", "components": [{"class": "Holder", "tint": [1, 1, 1e40]}]}]})");
    // Nesting that would take the stack: in a scene and in a template, even in a field's value.
    data.write("scenes/deep.json", "{\"objects\": " + std::string(20000, '[') + std::string(20000, ']') + "}");
    // Builds 3000 objects, one inside the other, under Root. Each pass of the first loop opens a
    // child list with one object, each pass of the second closes one, and the last brace closes
    // Root.
    std::string children = R"({"name": "Root")";
    for (int i = 0; i < 3000; ++i) children += R"(, "children": [{"name": "N")";
    for (int i = 0; i < 3000; ++i) children += "}]";
    data.write("prefabs/Tall.json", children + "}");
    data.write("scenes/tall.json", R"({"objects": [{"prefab": "Tall"}]})");
    const BadScene cases[] = {
        {"deep", {"deep.json", "nests deeper than 64"}},
        {"tall", {"Tall.json", "nests deeper than 64"}},
        {"loop", {"loop.json", "\"Loop\"", "template \"loop\" copies itself (loop -> loop)"}},
        {"pingPong", {"pingPong.json", "\"Ping\"", "template \"ping\" copies itself (ping -> pong -> ping)"}},
        {"selfCopier",
         {"selfCopier.json", "prefabs/Copier.json: object \"Copier/Hand\": field \"target\" of Holder",
          "template \"copier\" copies itself (copier -> copier)"}},
        {"farAway", {"farAway.json", "\"Intruder\"", "\"position\"", "1e+39"}},
        {"hugeSpeed", {"hugeSpeed.json", "\"Intruder\"", "\"speed\"", "float"}},
        {"hugeTint", {"hugeTint.json", "\"Intruder\"", "\"tint\"", "float"}},
        {"hugeCount",
         {"hugeCount.json", "\"Intruder\"", "\"count\"", "integer 1.2345678901234568e+29 is outside the 32-bit range"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        Rig t;
        World& w = t.world();
        // Must come before the first load, as "start" and the faulty scenes are files of the
        // temporary folder.
        w.setDataDirectory(data.dir());
        ASSERT_TRUE(w.loadSceneNow("start"));
        // The second try shows that a template which failed is not kept as if it had loaded: the
        // same fault must be found and reported again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto errorsBefore = t.logged("error").size();
            EXPECT_FALSE(w.loadSceneNow(c.scene));
            const Lines errors = t.logged("error");
            // Stops the test on a wrong count, so errors.back() below always has a line to read.
            ASSERT_EQ(errors.size(), errorsBefore + 1);
            for (const char* m : c.mentions)
                EXPECT_NE(errors.back().find(m), std::string::npos) << errors.back() << "\nlacks " << m;
            EXPECT_EQ(w.sceneName(), "start");
            // "start" holds only Keeper, so a count of 1 means that no part of the faulty scene
            // stayed.
            EXPECT_EQ(w.objects().size(), 1u);
        }
    }
}

// Here the load is only asked for and happens inside the frame, so the true that loadScene returns
// says the name is known, not that the file is good.
TEST(SceneLoader, AFaultyLoadAskedForInAFrameKeepsTheCurrentSceneToo) {
    Rig t;
    World& w = t.world();
    ASSERT_TRUE(w.loadSceneNow("plain"));
    // Held across the failed load to show that the object itself survives and was not made again
    // under the same name.
    const Ref scenery(w.find("Scenery"));
    EXPECT_TRUE(w.loadScene("badField")) << "the name is known; the fault shows when it loads";
    t.frames(1);
    EXPECT_EQ(t.logged("error").size(), 1u);
    EXPECT_EQ(w.sceneName(), "plain");
    EXPECT_TRUE(scenery);
    t.frames(1);
    EXPECT_EQ(t.logged("error").size(), 1u) << "a failed load is not retried";
}

} // namespace
} // namespace vigil::test
