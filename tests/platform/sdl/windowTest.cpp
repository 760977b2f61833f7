#include "platform/sdl/window.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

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

// A place and size remembered on another screen fit the one the window opens on, frame and all.
TEST(WindowPlace, ARememberedPlaceAndSizeAreFittedInsideTheScreenFrameIncluded) {
    struct Case {
        const char* name;
        WindowPlace wanted;
        WindowPlace fitted;
    };
    const FrameBorders frame{30, 2, 2, 2};
    const ScreenArea screen{0, 0, 1280, 800};
    const Case cases[] = {
        {"kept from a 1920x1080 screen", {1440, 1296, 400, 20, false}, {1276, 768, 0, 0, false}},
        {"--window 1280x576 at x=400", {1280, 576, 400, 100, false}, {1276, 576, 0, 100, false}},
        {"too far right and down", {640, 576, 1000, 500, false}, {640, 576, 636, 192, false}},
        {"left of and above the screen", {640, 576, -300, -50, false}, {640, 576, 0, 0, false}},
        {"already inside", {480, 432, 100, 100, false}, {480, 432, 100, 100, false}},
        {"no place: the desktop places it",
         {480, 432, std::nullopt, std::nullopt, false},
         {480, 432, std::nullopt, std::nullopt, false}},
        {"smaller than the least size", {100, 100, 10, 10, false}, {160, 144, 10, 10, false}},
    };
    for (const Case& c : cases) {
        const WindowPlace p = fitInto(c.wanted, screen, frame);
        EXPECT_EQ(p, c.fitted) << c.name << ": " << p.width << "x" << p.height << " at " << p.x.value_or(-1) << ","
                               << p.y.value_or(-1);
        if (p.x && p.y) {
            EXPECT_LE(*p.x + p.width + frame.left + frame.right, screen.width) << c.name;
            EXPECT_LE(*p.y + p.height + frame.top + frame.bottom, screen.height) << c.name;
        }
    }
    // A screen right of the first one keeps the window on it.
    EXPECT_EQ(fitInto({640, 576, 3000, 10, false}, {1280, 0, 1280, 800}, frame),
              (WindowPlace{640, 576, 1916, 10, false}));
}

} // namespace vigil::test
