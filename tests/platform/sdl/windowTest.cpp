#include "platform/sdl/window.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vigil::test {

TEST(WindowPresent, AFrameTheSameAsTheOneShownIsNotSentAgain) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = Window::open({}, error);
    ASSERT_TRUE(window) << error;
    Frame frame;
    frame.resize(160, 144);
    window->present(frame);
    window->present(frame);
    EXPECT_EQ(window->presents(), 1u);
    frame.pixels[1234] = 0xff0000ffu;
    window->present(frame);
    window->present(frame);
    EXPECT_EQ(window->presents(), 2u);
    // A window that has to show itself again (here: full screen and back) takes the same frame anew.
    window->toggleFullscreen();
    window->present(frame);
    EXPECT_EQ(window->presents(), 3u);
    window->toggleFullscreen();
}

} // namespace vigil::test
