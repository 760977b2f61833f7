// Copies made ahead: taking one must be the same as making the copy then, and what no longer
// fits its original must not be used.

#include "platform/core/ring.hpp"
#include "platform/core/world.hpp"
#include "testBehaviors.hpp"

#include <deque>
#include <gtest/gtest.h>
#include <random>

namespace vigil::test {
namespace {

// An enemy with a sword under it, a recorder of its hooks and a holder whose references point
// into its own tree and out of it.
struct Armoury {
    Rig t;
    SceneObject* outside = nullptr;
    SceneObject* tmpl = nullptr;
    Holder* holder = nullptr;

    Armoury() {
        World& w = t.world();
        outside = &w.create("Outside");
        tmpl = &w.create("Enemy");
        tmpl->setActive(false);
        SceneObject& sword = w.create("Sword", tmpl);
        holder = &w.add<Holder>(*tmpl, "Holder");
        w.add<Recorder>(*tmpl, "Recorder");
        w.add<Recorder>(sword, "Recorder");
        holder->label = "short";
        holder->target = &sword;
        holder->targets = {Ref(outside), Ref(&sword)};
    }

    // Three copies, the template's fields changed between the first and the second (a text
    // past the small-string size, a longer list), stepped, switched on, stepped again.
    struct Seen {
        Lines journal;
        std::vector<std::uint64_t> serials;
        std::vector<std::string> labels;
        std::vector<std::size_t> targets;
        bool ownSword = true;
    };
    Seen play() {
        World& w = t.world();
        journal().clear();
        Seen seen;
        std::vector<SceneObject*> copies;
        for (int i = 0; i < 3; ++i) {
            if (i == 1) {
                holder->label = "a label far longer than any small string holds";
                holder->counts = {1, 2, 3, 4, 5, 6, 7, 8};
                holder->targets.push_back(Ref(tmpl));
            }
            SceneObject* c = w.instantiate(*tmpl, {float(i), 0, 0});
            if (!c) return seen;
            c->setActive(true);
            copies.push_back(c);
            t.frames(1);
        }
        for (SceneObject* c : copies) {
            seen.serials.push_back(c->serial());
            const auto* h = c->get<Holder>();
            seen.labels.push_back(h->label);
            seen.targets.push_back(h->targets.size());
            seen.ownSword = seen.ownSword && h->target.get() == c->child("Sword") &&
                            h->targets[1].get() == c->child("Sword") && h->targets[0].get() == outside &&
                            (h->targets.size() < 3 || h->targets[2].get() == c);
        }
        seen.journal = journal();
        return seen;
    }
};

TEST(SpareCopies, ATakenCopyIsTheCopyThatWouldHaveBeenMadeThen) {
    Armoury fresh, ahead;
    ahead.t.world().reserveCopies(*ahead.tmpl, 2);
    EXPECT_EQ(ahead.t.world().spareCopies(*ahead.tmpl), 2u);
    const auto objectsBefore = ahead.t.world().objects().size();
    EXPECT_EQ(objectsBefore, fresh.t.world().objects().size()) << "copies made ahead are not in the scene";
    EXPECT_EQ(ahead.t.world().find("Sword"), nullptr);

    const Armoury::Seen a = fresh.play(), b = ahead.play();
    EXPECT_EQ(ahead.t.world().spareCopies(*ahead.tmpl), 0u) << "two taken, the third made";
    EXPECT_EQ(b.journal, a.journal) << "the same hooks in the same order";
    EXPECT_EQ(b.serials, a.serials) << "made in the same order";
    EXPECT_EQ(b.labels, a.labels) << "filled from the template as it was when taken";
    EXPECT_EQ(b.targets, a.targets);
    EXPECT_TRUE(a.ownSword);
    EXPECT_TRUE(b.ownSword) << "references inside the tree follow the copy";
    EXPECT_EQ(b.labels[1], "a label far longer than any small string holds");
}

TEST(SpareCopies, ACopyNoLongerTheTemplatesShapeIsDroppedAndMadeAnew) {
    Armoury ahead;
    World& w = ahead.t.world();
    w.reserveCopies(*ahead.tmpl, 2);
    w.reserveCopies(*ahead.tmpl, 1);
    EXPECT_EQ(w.spareCopies(*ahead.tmpl), 2u) << "a smaller count keeps what waits";

    // A second child and a new component: neither waiting copy fits any more.
    w.create("Shield", ahead.tmpl);
    w.add<Holder>(*ahead.tmpl->child("Sword"), "Holder");
    SceneObject* c = w.instantiate(*ahead.tmpl, {0, 0, 0});
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->child("Shield"), nullptr);
    EXPECT_NE(c->child("Sword")->get<Holder>(), nullptr);
    EXPECT_EQ(w.spareCopies(*ahead.tmpl), 0u);

    // A destroyed child is not copied, by a spare made before or after.
    w.reserveCopies(*ahead.tmpl, 1);
    w.destroy(*ahead.tmpl->child("Shield"));
    SceneObject* d = w.instantiate(*ahead.tmpl, {0, 0, 0});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->child("Shield"), nullptr);
    EXPECT_EQ(d->children().size(), 1u);
}

// A family's copies made ahead serve any member of the first one's shape: a copy of each taken
// from them is the copy that would have been made then, whichever member's fields the copy held
// before; a member of another shape keeps copies of its own.
TEST(SpareCopies, AFamilysCopiesServeEveryMemberOfItsShape) {
    struct Field {
        Rig t;
        SceneObject* kinds[3] = {};
        SceneObject* outside = nullptr;
        Field() {
            World& w = t.world();
            outside = &w.create("Outside");
            const char* labels[] = {"bee", "a snake whose label is far past a small string", "stone"};
            for (int i = 0; i < 3; ++i) {
                SceneObject& k = w.create(i == 0 ? "Bee" : i == 1 ? "SnakeGreen" : "Stone");
                k.setActive(false);
                SceneObject& sting = w.create("Sting", &k);
                auto& h = w.add<Holder>(k, "Holder");
                w.add<Recorder>(k, "Recorder");
                if (i == 2) w.add<Recorder>(sting, "Recorder"); // another shape
                h.label = labels[i];
                h.target = &sting;
                h.targets.assign(static_cast<std::size_t>(i + 1), Ref(outside));
                kinds[i] = &k;
            }
        }
        std::vector<std::string> play(const std::vector<int>& order) {
            World& w = t.world();
            journal().clear();
            std::vector<std::string> seen;
            for (int i : order) {
                SceneObject* c = w.instantiate(*kinds[i], {0, 0, 0});
                if (!c) return seen;
                c->setActive(true);
                t.frames(1);
                const auto* h = c->get<Holder>();
                seen.push_back(c->name() + " " + h->label + " " + std::to_string(h->targets.size()) + " " +
                               std::to_string(c->serial()) +
                               (h->target.get() == c->child("Sting") ? " own" : " foreign"));
            }
            for (const auto& line : journal()) seen.push_back(line);
            return seen;
        }
    };
    Field fresh, ahead;
    World& w = ahead.t.world();
    const SceneObject* family[] = {ahead.kinds[0], ahead.kinds[1], ahead.kinds[2], ahead.kinds[0]};
    w.reserveCopies(family, 2);
    EXPECT_EQ(w.spareCopies(*ahead.kinds[0]), 2u);
    EXPECT_EQ(w.spareCopies(*ahead.kinds[1]), 2u) << "shared with the first of its shape";
    EXPECT_EQ(w.spareCopies(*ahead.kinds[2]), 2u) << "its own";
    EXPECT_EQ(w.find("Sting"), nullptr);

    const std::vector<int> order = {1, 0, 2, 1};
    EXPECT_EQ(ahead.play(order), fresh.play(order));
    EXPECT_EQ(w.spareCopies(*ahead.kinds[0]), 0u) << "two taken by the family, the third made";
    EXPECT_EQ(w.spareCopies(*ahead.kinds[2]), 1u);
}

// A copy removed while its original keeps copies made ahead goes back to them, and taking it
// again is still the copy that would have been made then: hooks, serials and fields as fresh.
TEST(SpareCopies, ARemovedCopyComesBackAmongThemAndIsTakenAsNew) {
    Armoury fresh, ahead;
    World& w = ahead.t.world();
    w.reserveCopies(*ahead.tmpl, 2);
    const auto cycle = [](Armoury& a) {
        World& world = a.t.world();
        journal().clear();
        std::vector<std::string> seen;
        for (int i = 0; i < 4; ++i) {
            if (i == 2) a.holder->label = "a label far longer than any small string holds";
            SceneObject* c = world.instantiate(*a.tmpl, {float(i), 0, 0});
            if (!c) return seen;
            c->setActive(true);
            c->get<Holder>()->counts.push_back(i); // state of this copy's own, gone with it
            a.t.frames(1);
            const auto* h = c->get<Holder>();
            seen.push_back(h->label + " " + std::to_string(h->counts.size()) + " " + std::to_string(c->serial()) +
                           (h->target.get() == c->child("Sword") ? " own" : " foreign"));
            world.destroy(*c);
            a.t.frames(1);
        }
        for (const auto& line : journal()) seen.push_back(line);
        return seen;
    };
    const auto a = cycle(fresh);
    const auto b = cycle(ahead);
    EXPECT_EQ(b, a);
    EXPECT_EQ(w.spareCopies(*ahead.tmpl), 2u) << "each removed copy came back, up to the two asked for";
    EXPECT_EQ(w.find("Sword"), nullptr) << "what waits is out of the scene";
}

// The free lists' ring against a deque, through growth while it wraps round.
TEST(Ring, KeepsFirstInFirstOutThroughWrapsAndGrowth) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 draw(seed);
        Ring<int> ring;
        std::deque<int> model;
        int next = 0;
        for (int step = 0; step < 5000; ++step) {
            const unsigned op = draw() % 10;
            if (op < 5 || model.empty()) {
                ring.push_back(next);
                model.push_back(next++);
            } else if (op < 9) {
                ASSERT_EQ(ring.front(), model.front()) << "seed " << seed << " step " << step;
                ring.pop_front();
                model.pop_front();
            } else {
                const std::size_t n = draw() % (model.size() + 3);
                ring.resize(n);
                model.resize(n);
            }
            ASSERT_EQ(ring.size(), model.size());
            for (std::size_t i = 0; i < model.size(); ++i)
                ASSERT_EQ(ring[i], model[i]) << "seed " << seed << " step " << step;
        }
    }
    Ring<int> reused{1, 2, 3};
    reused.reserve(8);
    const std::size_t room = reused.capacity();
    for (int i = 0; i < 1000; ++i) {
        reused.pop_front();
        reused.push_back(i);
    }
    EXPECT_EQ(reused.capacity(), room) << "a list cycling within its room keeps its storage";
}

} // namespace
} // namespace vigil::test
