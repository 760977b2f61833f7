#include "story/TutorialScreen.hpp"

#include "platform/core/sceneObject.hpp"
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

    EXPECT_TRUE(t.world().invoke(tutorial.object(), "hideMessage"));
    EXPECT_FALSE(message.activeSelf());

    message.setActive(true); // shown again by something else: a later strike leaves it
    tutorial.hideMessage();
    EXPECT_TRUE(message.activeSelf());
}

} // namespace
} // namespace vigil
