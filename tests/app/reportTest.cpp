// The run's hash: a frame's objects are followed through what the world says changed, so every
// kind of change must reach it, and the same run must give the same hash.

#include "app/report.hpp"

#include "platform/core/testBehaviors.hpp"
#include "platform/core/world.hpp"

#include <gtest/gtest.h>
#include <set>

namespace vigil::test {
namespace {

enum class Change { None, ParentMoved, ChildSwitchedOff, MadeAndRemoved, Renamed };

// Five frames of a small scene, one of them changed as asked and put back the frame after.
std::uint64_t runHash(Change change) {
    Rig t;
    World& w = t.world();
    SceneObject& parent = w.create("Parent");
    SceneObject& child = w.create("Child", &parent);
    SceneObject& other = w.create("Other");
    child.setLocalPosition({1, 2, 0});
    other.setPosition({5, 0, 0});
    Report report;
    SceneObject* made = nullptr;
    for (int f = 0; f < 5; ++f) {
        if (f == 2) {
            switch (change) {
            case Change::None:
                break;
            case Change::ParentMoved:
                parent.setPosition({0.5f, 0, 0});
                break;
            case Change::ChildSwitchedOff:
                child.setActive(false);
                break;
            case Change::MadeAndRemoved:
                made = &w.create("Other");
                break;
            case Change::Renamed:
                made = &w.create("Another");
                break;
            }
        }
        if (f == 3) {
            parent.setPosition({0, 0, 0});
            child.setActive(true);
            if (made) w.destroy(*made);
        }
        w.frame(1.0 / 60);
        report.hashFrame(w);
    }
    return report.framesHash();
}

TEST(Report, EveryKindOfChangeReachesTheRunsHashAndTheSameRunHashesTheSame) {
    const Change all[] = {Change::None, Change::ParentMoved, Change::ChildSwitchedOff, Change::MadeAndRemoved,
                          Change::Renamed};
    std::set<std::uint64_t> seen;
    for (const Change c : all) {
        const std::uint64_t h = runHash(c);
        EXPECT_EQ(h, runHash(c)) << "change " << static_cast<int>(c) << " hashed twice";
        EXPECT_TRUE(seen.insert(h).second) << "change " << static_cast<int>(c) << " hashes as another run does";
    }
}

} // namespace
} // namespace vigil::test
