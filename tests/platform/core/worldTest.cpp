/*
 * Drives a World frame by frame and checks what its behaviours hear against the shared journal,
 * where the order of the lines is the order of the calls. Typically a test builds objects, clears
 * the journal to drop the set-up lines, acts or runs some frames, and compares what was added. The
 * journal is a single static list, which constructing a Rig empties. Small behaviours defined here
 * change the scene from inside their own hooks, to disturb a walk that is under way. The test of
 * grouped writes builds its own Engine, because it needs a store that reports when groups open and
 * close.
 */
#include "platform/core/world.hpp"

#include "platform/core/testBehaviors.hpp"
#include "platform/store/memoryStore.hpp"

#include <gtest/gtest.h>

namespace vigil::test {
namespace {

// --- the frame ---------------------------------------------------------------------------------

// In its update, switches on the objects it is given, switches off others and makes one.
class Switcher : public Behavior {
public:
    static void describe(ClassBuilder<Switcher>&) {}
    // Requests for a single update: the test fills them between frames and update() empties them
    // after acting on them.
    std::vector<SceneObject*> on, off;
    bool make = false;
    void update() override {
        // Written in the Recorder's "name:hook" form, so the line passes the same filter as the
        // others; the object carrying this behaviour must therefore be called S.
        journal().push_back("S:update");
        for (SceneObject* o : on) o->setActive(true);
        for (SceneObject* o : off) o->setActive(false);
        if (make) {
            world().add<Recorder>(world().create("E"), "Recorder");
            make = false;
        }
        // Cleared so that a later frame does not repeat the switching; the test runs a second
        // frame after each request to see the settled order.
        on.clear();
        off.clear();
    }
};

// The frame's walk over the updates, whatever is switched on or off or made during it, is a walk
// over every behaviour in the order they were made: one switched on again ahead of the walk is
// stepped in the same frame, one behind it and one made during it from the next; one switched
// off ahead of it is not.
TEST(FrameOrder, ObjectsSwitchedOnOrOffOrMadeDuringTheUpdatesKeepTheirPlaceInThem) {
    Rig t;
    t.registry.add<Switcher>("Switcher");
    World& w = t.world();
    const auto made = [&](const char* name, bool on) -> SceneObject& {
        SceneObject& o = w.create(name);
        w.add<Recorder>(o, "Recorder");
        o.setActive(on);
        return o;
    };
    made("A", true);
    SceneObject& b = made("B", true);
    // Made between B and C on purpose: when its update runs, A and B are already behind the walk,
    // while C and D are still ahead of it.
    auto& s = w.add<Switcher>(w.create("S"), "Switcher");
    SceneObject& c = made("C", true);
    SceneObject& d = made("D", true);
    t.frames(2); // all started
    // B and C go off beforehand, so that the next step can switch on one object behind S and one
    // ahead of it.
    b.setActive(false);
    c.setActive(false);
    t.frames(1);
    // Keeps only the per-frame update lines, so that fixed steps and the created, switchedOn and
    // start lines of E do not disturb the comparison.
    const auto updates = [] {
        Lines out;
        for (const auto& line : journal())
            if (line.ends_with("update") && !line.ends_with("fixedUpdate")) out.push_back(line);
        return out;
    };
    journal().clear();
    s.on = {&b, &c};
    s.off = {&d};
    s.make = true;
    t.frames(1);
    // B came on too late, its place being already passed; C came on in time; D went off before its
    // turn; E, made during the walk, has to wait.
    EXPECT_EQ(updates(), (Lines{"A:update", "S:update", "C:update"}));
    journal().clear();
    t.frames(1);
    EXPECT_EQ(updates(), (Lines{"A:update", "B:update", "S:update", "C:update", "E:update"}));
    journal().clear();
    s.on = {&d};
    s.off = {&b, &c};
    t.frames(1);
    // B still appears because it was stepped before S switched it off, whereas C went off before
    // its turn and D came on ahead of the walk.
    EXPECT_EQ(updates(), (Lines{"A:update", "B:update", "S:update", "D:update", "E:update"}));
    journal().clear();
    t.frames(1);
    EXPECT_EQ(updates(), (Lines{"A:update", "S:update", "D:update", "E:update"}));
}

TEST(FrameOrder, HooksStepsContactsAndSequencesRunInFrameOrder) {
    Rig t;
    SceneObject& a = t.world().create("A");
    t.world().add<Trigger2D>(a, "Trigger2D");
    auto& ra = t.world().add<Recorder>(a, "Recorder");
    EXPECT_EQ(journal(), (Lines{"A:created", "A:switchedOn"})) << "a new object hears of it inside the call";

    SceneObject& b = t.world().create("B"); // overlaps A from the start
    t.world().add<Trigger2D>(b, "Trigger2D");
    t.world().add<Recorder>(b, "Recorder");
    journal().clear();

    // The coroutine notes "step 0" before its first co_await, so that line must be in the journal
    // when startSequence returns, with no frame run.
    ra.startSequence(ra.everyFrame());
    EXPECT_EQ(journal(), Lines{"A:step 0"}) << "a sequence runs up to its first wait at once";
    journal().clear();

    t.frames(1); // 1/60 s is short of one fixed step
    EXPECT_EQ(journal(), (Lines{"A:start", "B:start", "A:update", "B:update", "A:step 1"}));
    journal().clear();

    // Two frames make 0.0333 s, enough for one step of 0.02 s. The expected list fixes the order
    // within a frame: all fixed updates, then contacts, then updates, then the sequences.
    t.frames(1); // the accumulator now holds a fixed step
    EXPECT_EQ(journal(), (Lines{"A:fixedUpdate", "B:fixedUpdate", "A:contactBegin B", "B:contactBegin A", "A:update",
                                "B:update", "A:step 2"}));
    journal().clear();

    // The comparison is exact, so it also shows that B itself gets no contactEnd when it is the
    // one switched off.
    b.setActive(false);
    EXPECT_EQ(journal(), Lines{"A:contactEnd B"}) << "the other party hears at once";

    // 0.02 s steps at 1/60 s frames: none in the first frame, then one in five of every six.
    std::vector<int> stepsPerFrame;
    // After the first two frames 0.0133 s is left over. Each frame adds 0.0167 s and a step takes
    // 0.02 s, so the remainder shrinks through 0.01, 0.0067 and 0.0033 to 0. The fifth frame here
    // then holds only 0.0167 s and has no step, after which the pattern repeats.
    for (int i = 0; i < 10; ++i) {
        journal().clear();
        t.frames(1);
        stepsPerFrame.push_back(static_cast<int>(Rig::heard("A:fixedUpdate").size()));
    }
    EXPECT_EQ(stepsPerFrame, (std::vector<int>{1, 1, 1, 1, 0, 1, 1, 1, 1, 1}));

    // A copy made between frames is created at once and started in the next frame.
    journal().clear();
    // The source b is switched off, so its copy comes switched off too and hears its first hooks
    // only in the setActive call below.
    SceneObject* copy = t.world().instantiate(b, {0, 0, 0});
    copy->setActive(true);
    EXPECT_EQ(journal(), (Lines{"B:created", "B:switchedOn"}));
    journal().clear();
    // This is the 13th frame. The 12 before it make 0.2 s, exactly ten fixed steps, so nothing is
    // left over and no B:fixedUpdate joins the expected lines. The original B is still off, so
    // both lines come from the copy.
    t.frames(1);
    EXPECT_EQ(Rig::heard("B:"), (Lines{"B:start", "B:update"}));
}

// --- timed sequences ---------------------------------------------------------------------------

TEST(Sequences, WaitResumesOnTheFirstFrameItsTimeIsUp) {
    Rig t;
    auto& r = t.make<Recorder>("Recorder", "R");
    t.frames(7); // start somewhere other than zero
    // The wait counts from the present moment, 7 frames in. Counted from zero it would be over
    // after 53 more frames, and the check after 59 would fail.
    r.startSequence(r.waitOnce(1.0));
    EXPECT_EQ(t.world().runningSequences(), 1u);
    t.frames(59);
    EXPECT_TRUE(Rig::heard("waited").empty());
    t.frames(1);
    EXPECT_EQ(Rig::heard("waited").size(), 1u) << "60 frames of 1/60 s make the second";
    EXPECT_EQ(t.world().runningSequences(), 0u);
}

TEST(Sequences, TimeScaleZeroStallsWaitsAndFixedStepsButNotFrameWaits) {
    Rig t;
    auto& waiter = t.make<Recorder>("Recorder", "Waiter");
    auto& ticker = t.make<Recorder>("Recorder", "Ticker");
    // Lets both objects start and update once at normal speed before time is stopped.
    t.frames(1);
    t.engine->clock.setTimeScale(0);
    waiter.startSequence(waiter.waitOnce(0.5));
    ticker.startSequence(ticker.everyFrame());
    journal().clear();

    t.frames(120);
    EXPECT_TRUE(Rig::heard("waited").empty());
    EXPECT_TRUE(Rig::heard("fixedUpdate").empty());
    // Step 0 was noted inside startSequence and cleared away, so the 120 frames give steps 1 to
    // 120.
    EXPECT_EQ(Rig::heard("Ticker:step").size(), 120u);
    EXPECT_EQ(Rig::heard("Ticker:update").size(), 120u) << "per-frame steps go on, with a zero delta";

    t.engine->clock.setTimeScale(1);
    // None of the half second passed while the scale was zero, so all 30 frames of it are still to
    // come: 29 are too few and the next one ends the wait.
    t.frames(29);
    EXPECT_TRUE(Rig::heard("waited").empty());
    t.frames(1);
    EXPECT_EQ(Rig::heard("waited").size(), 1u);
}

TEST(Sequences, SwitchingOffOrDestroyingTheOwnerEndsThemForGood) {
    Rig t;
    SceneObject& parent = t.world().create("Parent");
    SceneObject& child = t.world().create("Child", &parent);
    auto& r = t.world().add<Recorder>(child, "Recorder");
    r.startSequence(r.everyFrame());
    t.frames(2);

    parent.setActive(false); // switches the owner off from above
    t.frames(3);
    // Switching the parent on again brings back the updates of the child but not its sequence,
    // which has to be started anew.
    parent.setActive(true);
    journal().clear();
    t.frames(3);
    EXPECT_TRUE(Rig::heard("step").empty());
    // The search is case-sensitive, so "update" does not match "fixedUpdate" and the count is one
    // for each frame.
    EXPECT_EQ(Rig::heard("update").size(), 3u);
    EXPECT_EQ(t.world().runningSequences(), 0u);

    r.startSequence(r.everyFrame());
    // The object is only marked here and removed at the end of the next frame, yet that frame must
    // already pass it over: no update and no further step.
    t.world().destroy(child);
    journal().clear();
    t.frames(3);
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(t.world().runningSequences(), 0u);
}

TEST(Sequences, StartingOnASwitchedOffObjectOnlyWarns) {
    Rig t;
    auto& r = t.make<Recorder>("Recorder", "Sleeper");
    r.object().setActive(false);
    journal().clear();
    // An empty journal afterwards shows that calling everyFrame() alone does not run its body. It
    // is startSequence that runs it, and here it declines, so not even "step 0" is noted.
    r.startSequence(r.everyFrame());
    EXPECT_TRUE(journal().empty());
    EXPECT_EQ(t.world().runningSequences(), 0u);
    ASSERT_EQ(t.logged("warning").size(), 1u);
    EXPECT_NE(t.logged("warning")[0].find("Sleeper"), std::string::npos);
}

TEST(Sequences, ASequenceMayEndItsOwnObjectMidRun) {
    Rig t;
    auto& off = t.make<Recorder>("Recorder", "Off");
    auto& gone = t.make<Recorder>("Recorder", "Gone");
    const Ref goneRef(&gone.object());
    journal().clear();

    // Both coroutines end their owner while they are running themselves. The body still goes on to
    // its next co_await, which is why "after" is heard, so the running coroutine must not be freed
    // inside setActive or destroy.
    off.startSequence(off.switchSelfOff());
    gone.startSequence(gone.destroySelf());
    EXPECT_EQ(journal(), (Lines{"Off:before", "Off:after", "Gone:before", "Gone:after"}));
    t.frames(3);
    EXPECT_TRUE(Rig::heard("resumed").empty());
    EXPECT_EQ(t.world().runningSequences(), 0u);
    // A Ref tests false once its object has been removed, which happened at the end of the first
    // of those frames.
    EXPECT_FALSE(goneRef);

    off.object().setActive(true); // back on: the sequence stays over, the object works
    t.frames(1);
    EXPECT_TRUE(Rig::heard("resumed").empty());
    EXPECT_EQ(Rig::heard("Off:update").size(), 1u);
}

// --- objects -----------------------------------------------------------------------------------

TEST(Objects, FindingSeesOnlySwitchedOnObjects) {
    Rig t;
    World& w = t.world();
    SceneObject& root = w.create("Root");
    SceneObject& mid = w.create("Mid", &root);
    SceneObject& leaf = w.create("Leaf", &mid);
    SceneObject& offTwin = w.create("Twin");
    SceneObject& onTwin = w.create("Twin");
    offTwin.setActive(false);
    root.setTag("Enemy");
    leaf.setTag("Enemy");
    onTwin.setTag("Enemy");
    offTwin.setTag("Enemy");

    // A path is matched from its last name upwards and need not begin at a root: "Leaf",
    // "Mid/Leaf" and the full path all find the same object, but each parent that is named has to
    // fit.
    EXPECT_EQ(w.find("Leaf"), &leaf);
    EXPECT_EQ(w.find("Mid/Leaf"), &leaf);
    EXPECT_EQ(w.find("Root/Mid/Leaf"), &leaf);
    EXPECT_EQ(w.find("Other/Leaf"), nullptr);
    EXPECT_EQ(w.find("Twin"), &onTwin) << "the first switched-on one wins";
    std::vector<SceneObject*> tagged;
    w.findAllWithTag("Enemy", tagged);
    EXPECT_EQ(tagged, (std::vector<SceneObject*>{&root, &leaf, &onTwin}));

    mid.setActive(false); // the leaf's own flag is still on
    EXPECT_TRUE(leaf.activeSelf());
    EXPECT_EQ(w.find("Leaf"), nullptr);
    EXPECT_EQ(w.find("Mid/Leaf"), nullptr);
    EXPECT_EQ(w.findAny("Root/Mid/Leaf"), &leaf) << "scene data references still reach it";
    EXPECT_EQ(root.child("Mid/Leaf"), &leaf);
    // The vector still holds three entries from the first call, and the expected two show that the
    // function replaces its contents instead of adding to them.
    w.findAllWithTag("Enemy", tagged);
    EXPECT_EQ(tagged, (std::vector<SceneObject*>{&root, &onTwin}));
}

// A lookup kept by a behaviour gives what a search would, whatever happened to the objects of
// its name in between.
TEST(Objects, AKeptLookupAnswersAsASearchDoes) {
    Rig t;
    World& w = t.world();
    // Made before any Twin exists, so the first answer is a miss, and a kept miss must not hide
    // the object created next.
    NameLookup lookup("Twin");
    // Compares the kept lookup with a fresh search by name. The answers should run: none, first,
    // first, second, none, first, none, none, second.
    const auto same = [&](const char* when) { EXPECT_EQ(w.find(lookup), w.find("Twin")) << when; };
    same("before any object of the name");
    SceneObject& first = w.create("Twin");
    same("made");
    SceneObject& second = w.create("Twin");
    same("a second made");
    first.setActive(false);
    same("the first switched off");
    SceneObject& parent = w.create("Parent");
    second.setParent(&parent);
    parent.setActive(false);
    same("the second's parent switched off");
    first.setActive(true);
    same("the first on again");
    w.destroy(first);
    same("the first destroyed");
    // Until now the destroyed object was still in memory. After this frame it is gone, and a
    // lookup that had kept a plain pointer to it would be reading freed memory.
    t.frames(1);
    same("the first removed");
    parent.setActive(true);
    same("the parent on again");
    // Names the expected object outright, since the comparisons above would also pass if both
    // searches were wrong in the same way.
    EXPECT_EQ(w.find(lookup), &second);
}

TEST(Objects, InstantiateCopiesTheTreeAndFollowsReferencesInsideIt) {
    Rig t;
    World& w = t.world();
    SceneObject& outside = w.create("Outside");
    SceneObject& tmpl = w.create("Enemy");
    tmpl.setTag("Enemy");
    // Differs from the position passed to instantiate, so the copy's place can only have come from
    // the argument.
    tmpl.setPosition({5, 5, 0});
    SceneObject& sword = w.create("Sword", &tmpl);
    sword.setLocalPosition({2, 1, 0});
    auto& h = w.add<Holder>(tmpl, "Holder");
    w.add<Recorder>(tmpl, "Recorder");
    h.count = 7;
    h.speed = 1.5f;
    h.label = "grunt";
    h.counts = {1, 2};
    h.target = &sword;
    // One reference of each kind: to an object outside the tree, to a child inside it and to the
    // root of the tree itself.
    h.targets = {Ref(&outside), Ref(&sword), Ref(&tmpl)};
    auto& swordHolder = w.add<Holder>(sword, "Holder");
    // Points back up, so parent and child refer to each other. Neither copy can have its
    // references settled until both copies exist.
    swordHolder.target = &tmpl;

    SceneObject* copy = w.instantiate(tmpl, {10, 20, 0});
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, &tmpl);
    EXPECT_EQ(copy->name(), "Enemy");
    EXPECT_EQ(copy->tag(), "Enemy");
    EXPECT_EQ(copy->position(), (Vec3{10, 20, 0}));
    ASSERT_NE(copy->get<Recorder>(), nullptr);
    auto* ch = copy->get<Holder>();
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->count, 7);
    EXPECT_EQ(ch->speed, 1.5f);
    EXPECT_EQ(ch->label, "grunt");
    EXPECT_EQ(ch->counts, (std::vector<std::int32_t>{1, 2}));

    SceneObject* copySword = copy->child("Sword");
    ASSERT_NE(copySword, nullptr);
    ASSERT_NE(copySword, &sword);
    // The sword keeps its local offset of (2, 1) under the copied root: 10 + 2 and 20 + 1.
    EXPECT_EQ(copySword->position(), (Vec3{12, 21, 0}));
    EXPECT_EQ(ch->target.get(), copySword);
    ASSERT_EQ(ch->targets.size(), 3u);
    EXPECT_EQ(ch->targets[0].get(), &outside) << "a reference out of the tree is kept";
    EXPECT_EQ(ch->targets[1].get(), copySword);
    EXPECT_EQ(ch->targets[2].get(), copy);
    ASSERT_NE(copySword->get<Holder>(), nullptr);
    EXPECT_EQ(copySword->get<Holder>()->target.get(), copy);

    EXPECT_EQ(h.target.get(), &sword) << "the template is untouched";
    // Still one child, so the copied sword was hung under the copy and not under the template.
    EXPECT_EQ(tmpl.children().size(), 1u);
}

TEST(Objects, ACopyOfASwitchedOffTemplateWaitsToBeSwitchedOn) {
    Rig t;
    auto& r = t.make<Recorder>("Recorder", "Bat");
    r.object().setActive(false);
    journal().clear();

    SceneObject* copy = t.world().instantiate(r.object(), {1, 2, 0});
    EXPECT_FALSE(copy->activeSelf());
    EXPECT_FALSE(copy->activeInHierarchy());
    // Not even created is heard during these frames: a behaviour's first hooks wait until its
    // object is first switched on.
    t.frames(2);
    EXPECT_TRUE(journal().empty());

    copy->setActive(true);
    EXPECT_EQ(journal(), (Lines{"Bat:created", "Bat:switchedOn"}));
    // Switched off and on again before its first frame, the object hears switchedOn twice, but
    // created and start only once each.
    copy->setActive(false);
    copy->setActive(true);
    t.frames(1);
    // By the third frame enough time has built up for a fixed step, so this line does turn up. It
    // is dropped because only the order of the other hooks matters here.
    std::erase(journal(), "Bat:fixedUpdate");
    EXPECT_EQ(journal(), (Lines{"Bat:created", "Bat:switchedOn", "Bat:switchedOn", "Bat:start", "Bat:update"}));
}

// Makes siblings under its own parent as it wakes: more than the parent's list has room for.
class SiblingMaker : public Behavior {
public:
    static void describe(ClassBuilder<SiblingMaker>&) {}
    void created() override {
        // Adds to the very list of children that the World is walking at that moment; if the
        // list's storage moves as it grows, iterators into it no longer hold.
        for (int i = 0; i < 16; ++i) world().create("Extra", object().parent());
    }
};

// Leaves its parent for the scene root as it wakes.
class Leaver : public Behavior {
public:
    static void describe(ClassBuilder<Leaver>&) {}
    // Takes itself out of the list being walked, which moves the following siblings up by one
    // place.
    void created() override { object().setParent(nullptr); }
};

TEST(Objects, HooksThatMakeOrMoveSiblingsWhileTheirParentSwitchesOnMissNoChild) {
    Rig t;
    t.registry.add<SiblingMaker>("SiblingMaker");
    t.registry.add<Leaver>("Leaver");
    World& w = t.world();
    SceneObject& parent = w.create("Parent");
    parent.setActive(false);
    // The order matters: Maker lengthens the list before First is reached, and Leaver's going
    // moves Second into its place, where a plain walk by index would step over it.
    for (const char* name : {"Maker", "First", "Leaver", "Second"}) w.create(name, &parent);
    // The parent is off, so the created hooks of these behaviours do not run yet; they all come
    // inside the one setActive call below.
    w.add<SiblingMaker>(*parent.child("Maker"), "SiblingMaker");
    w.add<Recorder>(*parent.child("First"), "Recorder");
    w.add<Leaver>(*parent.child("Leaver"), "Leaver");
    w.add<Recorder>(*parent.child("Second"), "Recorder");
    journal().clear();

    parent.setActive(true);
    EXPECT_EQ(journal(), (Lines{"First:created", "First:switchedOn", "Second:created", "Second:switchedOn"}));
    SceneObject* leaver = w.find("Leaver");
    ASSERT_NE(leaver, nullptr);
    EXPECT_EQ(leaver->parent(), nullptr);
    // Maker, First and Second remain, together with the 16 that Maker added.
    EXPECT_EQ(parent.children().size(), 3u + 16u);
    for (const SceneObject* c : parent.children()) EXPECT_TRUE(c->activeInHierarchy()) << c->name();
}

TEST(Objects, DestroyTakesEffectAtTheEndOfTheFrame) {
    Rig t;
    auto& r = t.make<Recorder>("Recorder", "Doomed");
    SceneObject& child = t.world().create("Part", &r.object());
    const Ref ref(&r.object()), childRef(&child);
    t.frames(1);

    t.world().destroy(r.object());
    EXPECT_TRUE(ref) << "still there until the frame ends";
    EXPECT_TRUE(ref->destroyed());
    EXPECT_TRUE(childRef->destroyed());
    EXPECT_EQ(t.world().find("Doomed"), nullptr);
    EXPECT_EQ(t.world().find("Part"), nullptr);
    journal().clear();
    // The marked objects hear nothing in this frame, and at its end both are removed, which
    // empties the two Refs.
    t.frames(1);
    EXPECT_TRUE(journal().empty());
    EXPECT_FALSE(ref);
    EXPECT_FALSE(childRef);
    EXPECT_EQ(t.world().objects().size(), 0u);

    SceneObject& next = t.world().create("Next"); // may reuse the slot: the old Ref must stay empty
    EXPECT_FALSE(ref);
    EXPECT_EQ(Ref(&next).get(), &next);
}

TEST(Objects, AChildGivenToADestroyedParentGoesWithIt) {
    Rig t;
    World& w = t.world();
    SceneObject& doomed = w.create("Doomed");
    w.destroy(doomed);
    // Made under a parent already marked as destroyed, the child is marked at once. Otherwise it
    // would outlive its parent and be left with a dangling pointer.
    const Ref made(&w.create("Made", &doomed));
    SceneObject& moved = w.create("Moved");
    moved.setParent(&doomed);
    const Ref movedRef(&moved);
    EXPECT_TRUE(made->destroyed());
    EXPECT_TRUE(moved.destroyed());
    t.frames(1);
    EXPECT_FALSE(made);
    EXPECT_FALSE(movedRef);
    EXPECT_TRUE(w.objects().empty());
}

TEST(Objects, SurvivorsKeepLivingAndSequencingAcrossLoads) {
    Rig t;
    // Loads at once, inside the call, unlike loadScene further down, which waits for the end of
    // the frame.
    ASSERT_TRUE(t.world().loadSceneNow("plain"));
    auto& keeper = t.make<Recorder>("Recorder", "Keeper");
    SceneObject& keeperChild = t.world().create("Pocket", &keeper.object());
    t.world().surviveLoads(keeperChild); // marks the whole tree
    const Ref doomed(&t.world().create("Doomed"));
    const Ref scenery(t.world().find("Scenery"));
    ASSERT_TRUE(scenery);
    keeper.startSequence(keeper.everyFrame());
    t.frames(2);

    ASSERT_TRUE(t.world().loadSceneNow("plain"));
    EXPECT_FALSE(doomed);
    EXPECT_FALSE(scenery) << "the old scene's objects go";
    EXPECT_NE(t.world().find("Scenery"), nullptr) << "the new scene's come";
    EXPECT_EQ(t.world().find("Keeper"), &keeper.object());
    EXPECT_EQ(t.world().find("Keeper/Pocket"), &keeperChild);

    // The name is matched without regard to case. The load happens at the end of the first frame
    // below, so the two steps counted lie on either side of it.
    ASSERT_TRUE(t.world().loadScene("PLAIN")); // and through a frame-end load
    journal().clear();
    t.frames(1);
    t.frames(1);
    EXPECT_EQ(Rig::heard("Keeper:step").size(), 2u);
    EXPECT_EQ(t.world().runningSequences(), 1u);
}

// A store that notes in the journal where an outermost group of writes begins and ends.
class GroupNotingStore final : public Store {
public:
    void beginGroup() override {
        // Groups may nest, so only the change from depth 0 to 1 is noted here, and only the change
        // back to 0 in endGroup.
        if (depth_++ == 0) journal().push_back("group begins");
    }
    void endGroup() override {
        if (--depth_ == 0) journal().push_back("group ends");
    }
    // Writes go straight to the inner store, even inside a group: this class reports where a group
    // begins and ends but holds nothing back.
    void setInt(std::string_view k, std::int32_t v) override { inner_.setInt(k, v); }
    std::int32_t getInt(std::string_view k) override { return inner_.getInt(k); }
    void setString(std::string_view k, std::string_view v) override { inner_.setString(k, v); }
    std::string getString(std::string_view k) override { return inner_.getString(k); }
    bool hasKey(std::string_view k) override { return inner_.hasKey(k); }
    std::vector<Entry> entries() override { return inner_.entries(); }

private:
    MemoryStore inner_;
    int depth_ = 0;
};

TEST(Objects, WritesHeldIntoTheNextSceneEndWithItsFirstStepsOrWithTheFrame) {
    Registry registry;
    registerGame(registry);
    registry.add<Recorder>("Recorder");
    registry.add<Holder>("Holder");
    GroupNotingStore store;
    Log log;
    log.quiet(true);
    Application app;
    // Declared after the four objects passed to it, so it is destroyed before them.
    Engine engine(registry, store, log, app);
    World& w = engine.world;
    w.setDataDirectory(VIGIL_TEST_DATA_DIR);
    ASSERT_TRUE(w.loadSceneNow("good"));
    // Gets the start of the first Hero out of the way, so that any later Hero:start belongs to a
    // newly loaded scene.
    w.frame(1.0 / 60);
    // Picks out the group and start lines and then empties the journal, so each call tells only
    // what happened since the one before.
    const auto told = [] {
        Lines out;
        for (const auto& l : journal())
            if (l.find("group") != std::string::npos || l.find(":start") != std::string::npos) out.push_back(l);
        journal().clear();
        return out;
    };
    journal().clear();

    // Into a scene that loads: still open over the load, ended once its objects have started.
    w.groupWritesIntoNextScene();
    w.groupWritesIntoNextScene(); // asking twice holds one group
    ASSERT_TRUE(w.loadScene("good"));
    w.frame(1.0 / 60);
    // The scene is loaded at the end of this frame, but its objects start in the next one, so the
    // group has to stay open in between.
    EXPECT_EQ(told(), Lines{"group begins"});
    w.frame(1.0 / 60);
    EXPECT_EQ(told(), (Lines{"Hero:start", "group ends"}));

    // No scene asked for, an unknown one, or one that does not load: ended with the frame, so no
    // write is held back for good.
    for (const char* next : {"", "nowhere", "badSyntax"}) {
        SCOPED_TRACE(next);
        w.groupWritesIntoNextScene();
        if (*next) w.loadScene(next);
        w.frame(1.0 / 60);
        EXPECT_EQ(told(), (Lines{"group begins", "group ends"}));
        // A load that fails, or was never asked for, leaves the present scene in place.
        EXPECT_EQ(w.sceneName(), "good");
    }

    // Held when the world goes: ended then.
    {
        // Shares the store with the first engine and is destroyed at the end of the block, with no
        // frame run. The group must be closed then, or the store's depth would never return to 0.
        Engine other(registry, store, log, app);
        other.world.groupWritesIntoNextScene();
    }
    EXPECT_EQ(told(), (Lines{"group begins", "group ends"}));
}

// --- operations by name and taps ---------------------------------------------------------------

TEST(Operations, InvokeByNameWithAndWithoutArguments) {
    Rig t;
    auto& r = t.make<Recorder>("Recorder", "R");
    World& w = t.world();
    journal().clear();

    EXPECT_TRUE(w.invoke(r.object(), "Press"));
    EXPECT_TRUE(w.invoke(r.object(), "PressWith", Arg{std::int32_t{5}}));
    EXPECT_TRUE(w.invoke(r.object(), "Say", Arg{std::string("hi")}));
    EXPECT_TRUE(w.invoke(r.object(), "Press", Arg{std::int32_t{1}})) << "an operation without argument ignores one";
    const Arg both[] = {std::int32_t{4}, true};
    EXPECT_TRUE(w.invokeWith(r.object(), "PressBoth", both));
    // Text is converted to the type of each parameter: "5" becomes a number and "false" a flag.
    // Below, "hard" is refused because it does not read as a flag.
    EXPECT_TRUE(w.invokeWithText(r.object(), "PressBoth", {"5", "false"}));
    EXPECT_EQ(journal(), (Lines{"R:Press", "R:Press 5", "R:Say hi", "R:Press", "R:Press 4 hard", "R:Press 5 soft"}));

    journal().clear();
    EXPECT_FALSE(w.invoke(r.object(), "PressBoth", Arg{std::int32_t{4}})) << "one of two";
    EXPECT_FALSE(w.invokeWithText(r.object(), "PressBoth", {"5", "hard"}));
    EXPECT_FALSE(w.invokeWithText(r.object(), "PressBoth", {"5", "true", "1"}));
    // A typed argument is not converted: a string holding "5" is refused where a number is wanted,
    // although invokeWithText would take the same text.
    EXPECT_FALSE(w.invoke(r.object(), "PressWith", Arg{std::string("5")}));
    EXPECT_FALSE(w.invoke(r.object(), "PressWith"));
    EXPECT_FALSE(w.invoke(r.object(), "Nothing"));
    // Asked for on a Holder, which this object does not have, the operation is refused even though
    // its Recorder has one of that name.
    EXPECT_FALSE(w.invoke(r.object(), "Press", {}, "Holder"));
    EXPECT_TRUE(journal().empty());
}

TEST(Operations, ATapCallsTheButtonUnlessASwitchedOnPanelCoversItWhateverItsOpacity) {
    Rig t;
    World& w = t.world();
    auto& target = t.make<Recorder>("Recorder", "Shop");
    SceneObject& button = w.create("BuyButton");
    auto& rect = w.add<UiRect>(button, "UiRect");
    rect.width = 20;
    rect.height = 10; // centred on the 160 x 144 screen: x 70..90, y 67..77
    auto& b = w.add<Button>(button, "Button");
    b.target = &target.object();
    b.op = "PressWith";
    b.argKind = "int";
    b.intArg = 3;
    t.frames(1);

    // A queued tap is dealt with in the next frame, so one frame is run before the journal is
    // read; clearing first keeps earlier presses out of the answer.
    auto tapsHeard = [&](Tap tap) {
        journal().clear();
        t.engine->input.queueTap(tap);
        t.frames(1);
        return Rig::heard("Press");
    };
    EXPECT_EQ(tapsHeard({80, 72}), Lines{"Shop:Press 3"});
    // Just inside the corner at (70, 67), while the next tap, at x 95, lies 5 beyond the right
    // edge.
    EXPECT_EQ(tapsHeard({71, 68}), Lines{"Shop:Press 3"});
    EXPECT_TRUE(tapsHeard({95, 72}).empty());
    b.args = {"6", "true"}; // every argument an operation of two takes
    b.op = "PressBoth";
    EXPECT_EQ(tapsHeard({80, 72}), Lines{"Shop:Press 6 hard"});
    // With the list empty again, the button goes back to passing intArg, as argKind says.
    b.args = {};
    b.op = "PressWith";

    SceneObject& panel = w.create("Fader"); // made later, so it lies over the button
    auto& full = w.add<UiRect>(panel, "UiRect");
    full.width = 160;
    full.height = 144;
    auto& group = w.add<PanelGroup>(panel, "PanelGroup");
    EXPECT_TRUE(tapsHeard({80, 72}).empty());
    group.setAlpha(0); // a fade that has just begun, or is about to end, still takes the tap
    EXPECT_TRUE(tapsHeard({80, 72}).empty());
    group.blocksTaps = false; // a decoration over the button
    EXPECT_EQ(tapsHeard({80, 72}), Lines{"Shop:Press 3"});
    group.blocksTaps = true;
    // blocksTaps is on again, so it is the switching off alone that lets this tap through to the
    // button.
    panel.setActive(false);
    EXPECT_EQ(tapsHeard({80, 72}), Lines{"Shop:Press 3"});
}

} // namespace
} // namespace vigil::test
