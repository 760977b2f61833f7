// Data that asks for copies without end: a template that copies what it names, naming itself.
// The engine refuses the copy past its limits with one error, and the game goes on.

#include "platform/core/world.hpp"
#include "testBehaviors.hpp"

#include <gtest/gtest.h>

namespace vigil::test {
namespace {

// Copies its `original` when it is made (inside the copy that made it) or at its first step.
class SelfCopier : public Behavior {
public:
    static void describe(ClassBuilder<SelfCopier>& c) {
        c.field("original", &SelfCopier::original).field("atStart", &SelfCopier::atStart);
    }
    void created() override {
        if (!atStart && original) world().instantiate(*original, {});
    }
    void start() override {
        // Two copies at each step: the scene doubles every frame.
        if (atStart && original) {
            world().instantiate(*original, {});
            world().instantiate(*original, {});
        }
    }
    Ref original;
    bool atStart = false;
};

TEST(CopyLimits, ATemplateThatCopiesItselfIsRefusedWithOneErrorNamingIt) {
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "copies at each first step" : "copies inside its own copy");
        Rig t;
        t.registry.add<SelfCopier>("SelfCopier");
        SceneObject& o = t.world().create("Mirror");
        auto& copier = t.world().add<SelfCopier>(o, "SelfCopier");
        copier.atStart = atStart;
        copier.original = Ref(&o);
        t.world().instantiate(o, {});
        t.frames(20);
        EXPECT_LE(t.world().objects().size(), World::kMostObjects + 1);
        const auto errors = t.logged("error");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("\"Mirror\""), std::string::npos) << errors[0];
    }
}

} // namespace
} // namespace vigil::test
