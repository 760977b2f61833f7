#include "story/TutorialScreen.hpp"

#include "platform/core/sceneObject.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <gtest/gtest.h>

namespace vigil {
namespace {

TEST(TutorialScreenTest, TheHintIsHiddenByTheFirstCallOnly) {
    test::TestEngine t;
    auto& tutorial = t.make<TutorialScreen>("TutorialScreen", "Tutorial");
    SceneObject& message = t.world().create("message");
    tutorial.message = &message;
    t.frames(1);
    EXPECT_TRUE(message.activeSelf()) << "visible from the scene data until the first strike";

    // Called by name here and directly below, so both routes must share the record that the hint
    // was already hidden.
    EXPECT_TRUE(t.world().invoke(tutorial.object(), "hideMessage"));
    EXPECT_FALSE(message.activeSelf());

    message.setActive(true); // shown again by something else: a later strike leaves it
    tutorial.hideMessage();
    EXPECT_TRUE(message.activeSelf());
}

// The hint is for a newcomer in the first stage: it shows at stage 1 and not to a knight who
// comes back to that scene from further on.
TEST(TutorialScreenTest, AKnightPastTheFirstStageIsShownNoHint) {
    for (const auto& [stage, shown] : {std::pair{1, true}, {2, false}, {21, false}}) {
        test::TestEngine t;
        auto& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
        hv.currentLvl = stage;
        auto& tutorial = t.make<TutorialScreen>("TutorialScreen", "Tutorial");
        SceneObject& message = t.world().create("message");
        tutorial.message = &message;
        t.frames(1);
        EXPECT_EQ(message.activeSelf(), shown) << "stage " << stage;
    }
}

} // namespace
} // namespace vigil
