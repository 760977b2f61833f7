#include "platform/render/renderer.hpp"

#include "platform/core/animationLibrary.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/mediaWidgets.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/render/letterbox.hpp"
#include "platform/render/screenLayout.hpp"
#include "platform/settings/settings.hpp"
#include "support/testEngine.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace vigil::test {

namespace {

constexpr Rgba kRed = 0xff0000ffu, kGreen = 0x00ff00ffu, kBlue = 0x0000ffffu, kWhite = 0xffffffffu;
constexpr Rgba kBlack = 0x000000ffu;

// Channels within one step of rounding.
::testing::AssertionResult near(Rgba found, Rgba want) {
    for (int shift : {24, 16, 8}) {
        const int a = static_cast<int>((found >> shift) & 0xffu), b = static_cast<int>((want >> shift) & 0xffu);
        if (std::abs(a - b) > 1)
            return ::testing::AssertionFailure() << std::hex << "found 0x" << found << ", wanted 0x" << want;
    }
    return ::testing::AssertionSuccess();
}

// A world with pictures whose every pixel says where it came from (tests/data/renderArt).
class Scene {
public:
    Scene() {
        std::string error;
        EXPECT_TRUE(pictures.loadDirectory(std::string(VIGIL_TEST_DATA_DIR) + "/renderArt", error)) << error;
        renderer = std::make_unique<Renderer>(pictures, &t.log);
    }

    World& world() { return t.world(); }

    SceneObject& camera(Vec3 at, float size = 72) {
        SceneObject& o = world().create("Main Camera");
        o.setPosition(at);
        world().add<Camera>(o, "Camera").orthographicSize = size;
        return o;
    }

    Sprite& sprite(const char* picture, Vec3 at, std::int32_t layer = 0, std::int32_t order = 0) {
        SceneObject& o = world().create(picture);
        o.setPosition(at);
        auto& s = world().add<Sprite>(o, "Sprite");
        s.picture = picture;
        s.layer = layer;
        s.order = order;
        return s;
    }

    // A rectangle whose top left corner is (left, top) on the screen.
    SceneObject& rect(float left, float top, float width, float height, std::int32_t order = 0,
                      SceneObject* parent = nullptr) {
        SceneObject& o = world().create("rect", parent);
        auto& r = world().add<UiRect>(o, "UiRect");
        r.anchorX = r.anchorY = parent ? 0.5f : 0.0f;
        r.x = left + width / 2;
        r.y = top + height / 2;
        r.width = width;
        r.height = height;
        r.order = order;
        return o;
    }

    Image& image(SceneObject& o, const char* picture, Color color = {}) {
        auto& i = world().add<Image>(o, "Image");
        i.picture = picture;
        i.color = color;
        return i;
    }

    TextLabel& label(SceneObject& o, const char* text, const char* align) {
        auto& l = world().add<TextLabel>(o, "TextLabel");
        l.text = text;
        l.align = align;
        return l;
    }

    const Frame& draw() {
        renderer->render(world(), frame);
        return frame;
    }

    TestEngine t;
    PictureLibrary pictures;
    std::unique_ptr<Renderer> renderer;
    Frame frame;
};

} // namespace

TEST(Renderer, SpriteStandsOnItsAnchorAroundTheCameraWithYUp) {
    Scene s;
    s.camera({10, 5, 0});
    Sprite& probe = s.sprite("probe", {12, 8, 0});
    // The camera is the centre (80, 72); the object is 2 right and 3 up of it, and the probe's
    // anchor is the middle of its bottom edge.
    const Frame& f = s.draw();
    ASSERT_EQ(f.width, 160);
    ASSERT_EQ(f.height, 144);
    EXPECT_EQ(f.at(81, 67), kRed);
    EXPECT_EQ(f.at(82, 67), kGreen);
    EXPECT_EQ(f.at(83, 67), kBlack); // transparent
    EXPECT_EQ(f.at(81, 68), kRed);
    EXPECT_EQ(f.at(83, 68), kBlue);
    EXPECT_EQ(f.at(80, 68), kBlack);
    EXPECT_EQ(f.at(81, 69), kBlack);

    // Mirrored about the anchor: what stood right of it now stands left.
    probe.flipX = true;
    s.draw();
    EXPECT_EQ(f.at(80, 68), kBlue);
    EXPECT_EQ(f.at(81, 68), kGreen);
    EXPECT_EQ(f.at(82, 68), kRed);
    EXPECT_EQ(f.at(80, 67), kBlack);
    EXPECT_EQ(f.at(83, 68), kBlack);

    probe.object().setActive(false);
    s.draw();
    EXPECT_EQ(f.at(81, 68), kBlack);
}

TEST(Renderer, CameraSizeScalesTheWorldAndItsBackgroundFillsTheScreen) {
    Scene s;
    SceneObject& cam = s.camera({0, 0, 0}, 36); // half the height: two pixels per world unit
    cam.get<Camera>()->background = {1, 1, 1, 1};
    s.sprite("probe", {0, 0, 0});
    const Frame& f = s.draw();
    EXPECT_EQ(f.at(0, 0), kWhite);
    EXPECT_EQ(f.at(78, 68), kRed);
    EXPECT_EQ(f.at(79, 71), kRed);
    EXPECT_EQ(f.at(80, 68), kGreen);
    EXPECT_EQ(f.at(82, 68), kWhite); // transparent
    EXPECT_EQ(f.at(83, 71), kBlue);
    EXPECT_EQ(f.at(84, 71), kWhite);
    EXPECT_EQ(f.at(77, 71), kWhite);
    EXPECT_EQ(f.at(78, 67), kWhite);
}

TEST(Renderer, SpritesSortByLayerThenOrderThenCreation) {
    struct Case {
        std::int32_t layerA, orderA, layerB, orderB;
        Rgba top;
    };
    // A is red and made first, B is blue and made second, both on the same spot.
    const Case cases[] = {
        {0, 0, 0, 0, kBlue}, {1, 0, 0, 0, kRed},   {0, 5, 0, 1, kRed},
        {0, 5, 1, 0, kBlue}, {-1, 0, -2, 0, kRed}, {0, -1, 0, 0, kBlue},
    };
    for (const Case& c : cases) {
        Scene s;
        s.sprite("square_red", {0, 0, 0}, c.layerA, c.orderA);
        s.sprite("square_blue", {0, 0, 0}, c.layerB, c.orderB);
        EXPECT_EQ(s.draw().at(80, 70), c.top) << c.layerA << "/" << c.orderA << " vs " << c.layerB << "/" << c.orderB;
    }
}

TEST(Renderer, SpriteColourAndMaterialColourMultiplyAndBlend) {
    Scene s;
    Sprite& dot = s.sprite("white_dot", {0, 0, 0});
    dot.color = {1, 0.5f, 1, 1};
    dot.materialColor = {0.5f, 1, 1, 0.5f};
    // (0.5, 0.5, 1) at half opacity over black.
    EXPECT_TRUE(near(s.draw().at(80, 71), 0x404080ffu));
}

TEST(Renderer, AClipsFlashFrameIsDrawnForAMomentAndNotAtAllForReducedFlashes) {
    Scene s;
    AnimationClip hit;
    hit.name = "hit";
    hit.loop = false;
    hit.fps = 10; // each frame a tenth of a second: six frames of the screen
    hit.frameCount = 2;
    hit.pictures = {"square_blue", "square_red"}; // blue stands for the white silhouette
    hit.flashFrames = {0};
    s.world().animations().add(hit);
    s.sprite("square_red", {0, 0, 0});
    auto& animator = s.world().add<Animator>(*s.world().find("square_red"), "Animator");
    animator.states = {"hit", "hit"};
    s.t.frames(1);
    ASSERT_TRUE(animator.showsFlash());
    EXPECT_EQ(s.draw().at(80, 70), kBlue);
    s.t.engine->settings.reducedFlashes = true;
    EXPECT_EQ(s.draw().at(80, 70), kRed) << "no flash at all: the frame after it stands in";
    s.t.engine->settings.reducedFlashes = false;
    s.t.frames(2); // a frame or two: the rest of the flash frame is drawn as the next one
    ASSERT_TRUE(animator.showsFlash());
    EXPECT_EQ(s.draw().at(80, 70), kRed);

    // A hit-stop holds the drawing on the flash frame, not the flash: it goes by the clip's time.
    animator.setInteger("AnimState", 1);
    s.t.frames(1);
    animator.setInteger("AnimState", 0);
    animator.holdShown(0.1f);
    s.t.frames(1);
    EXPECT_EQ(s.draw().at(80, 70), kBlue);
    s.t.frames(2);
    EXPECT_EQ(animator.shownFrame(), 0);
    EXPECT_EQ(s.draw().at(80, 70), kRed);
}

TEST(Renderer, AStruckSpriteIsAWhiteSilhouetteWhileItsFlashLasts) {
    Scene s;
    Sprite& target = s.sprite("probe", {0, 0, 0}); // red, green, a hole, blue
    s.t.frames(1);
    target.flourish.flashUntil = s.world().clockTime() + SpriteFlourish::kFlashSeconds;
    const Frame& f = s.draw();
    EXPECT_EQ(f.at(79, 70), kWhite);
    EXPECT_EQ(f.at(80, 70), kWhite);
    EXPECT_EQ(f.at(81, 70), kBlack) << "the silhouette keeps the picture's holes";
    EXPECT_EQ(f.at(81, 71), kWhite);
    s.t.engine->settings.reducedFlashes = true;
    EXPECT_EQ(s.draw().at(79, 70), kRed);
    s.t.engine->settings.reducedFlashes = false;
    s.t.frames(1);
    EXPECT_EQ(s.draw().at(79, 70), kWhite);
    s.t.frames(1);
    EXPECT_EQ(s.draw().at(79, 70), kRed) << "two frames at 60 a second";
}

TEST(Renderer, APoppingNumberGrowsAroundItsParentThenSettles) {
    Scene s;
    SceneObject& number = s.world().create("Number");
    SceneObject& digit = s.world().create("Digit", &number);
    digit.setLocalPosition({3, 0, 0});
    Sprite& dot = s.world().add<Sprite>(digit, "Sprite");
    dot.picture = "white_dot";
    s.t.frames(1);
    auto whiteIn = [&](int left, int top, int size) {
        const Frame& f = s.draw();
        for (int y = top - 1; y <= top + size; ++y)
            for (int x = left - 1; x <= left + size; ++x) {
                const bool inside = x >= left && x < left + size && y >= top && y < top + size;
                if ((f.at(x, y) == kWhite) != inside) return ::testing::AssertionFailure() << x << "," << y;
            }
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(whiteIn(83, 71, 1));
    dot.flourish.popFrom = s.world().clockTime();
    dot.flourish.popPeak = 3;
    dot.flourish.popRest = 2;
    EXPECT_TRUE(whiteIn(89, 69, 3)) << "three times as large, three times as far from the number's middle";
    s.t.seconds(SpriteFlourish::kPopSeconds + 0.02);
    EXPECT_TRUE(whiteIn(86, 70, 2)) << "then at its rest";
    EXPECT_EQ(digit.position().x, 3.0f) << "drawn so, and standing where it stood";
}

TEST(Renderer, AnEnemyPlacedOnScreenSlidesInFromPastTheEdge) {
    Scene s;
    Sprite& enemy = s.sprite("square_red", {0, 0, 0});
    s.t.frames(1);
    enemy.flourish.slideFrom = s.world().clockTime();
    enemy.flourish.slideFromX = 60;
    auto leftEdge = [&] {
        const Frame& f = s.draw();
        for (int x = 0; x < f.width; ++x)
            if (f.at(x, 70) == kRed) return x;
        return -1;
    };
    EXPECT_EQ(leftEdge(), 138);
    s.t.seconds(SpriteFlourish::kSlideSeconds / 3);
    const int partWay = leftEdge();
    EXPECT_GT(partWay, 78);
    EXPECT_LT(partWay, 98) << "quick at first";
    s.t.seconds(SpriteFlourish::kSlideSeconds);
    EXPECT_EQ(leftEdge(), 78);
    EXPECT_EQ(enemy.object().position().x, 0.0f);
}

TEST(Renderer, AJoltShakesTheDrawnViewByWholePixelsAndHoldsStillForReducedShake) {
    Scene s;
    SceneObject& cam = s.camera({0, 0, 0});
    s.sprite("square_red", {0, 0, 0});
    s.t.frames(1);
    auto& camera = *cam.get<Camera>();
    camera.joltUntil = s.world().clockTime() + 0.5;
    camera.joltPixels = 2;
    auto leftEdge = [&] {
        const Frame& f = s.draw();
        for (int x = 0; x < f.width; ++x)
            for (int y = 66; y < 76; ++y)
                if (f.at(x, y) == kRed) return x;
        return -1;
    };
    int moved = 0;
    for (int i = 0; i < 20; ++i) {
        const int x = leftEdge();
        EXPECT_GE(x, 76);
        EXPECT_LE(x, 80);
        moved += x != 78;
        s.t.frames(1);
    }
    EXPECT_GT(moved, 5);
    EXPECT_EQ(cam.position().x, 0.0f) << "the camera the game reads stays put";
    s.t.engine->settings.reducedShake = true;
    EXPECT_EQ(leftEdge(), 78);
    s.t.engine->settings.reducedShake = false;
    s.t.seconds(0.5);
    EXPECT_EQ(leftEdge(), 78) << "over once its time is";
}

TEST(Renderer, ScrollingLayerRepeatsAcrossTheWholeWidthShiftedByItsOffset) {
    const Rgba stripes[] = {kRed, kGreen, kBlue, kWhite};
    struct Case {
        float offset;
        int firstStripe; // which stripe the leftmost column shows
    };
    const Case cases[] = {{0, 0}, {0.25f, 1}, {1.25f, 1}, {-0.25f, 3}, {0.5f, 2}};
    for (const Case& c : cases) {
        Scene s;
        s.world().setScreenWidth(256);
        // Its top left corner on the screen's: (-128, 72) from a camera at the origin.
        s.sprite("stripes", {-128, 72, 0}).textureOffsetX = c.offset;
        const Frame& f = s.draw();
        ASSERT_EQ(f.width, 256);
        for (int x : {0, 1, 2, 3, 130, 255})
            EXPECT_EQ(f.at(x, 0), stripes[(x + c.firstStripe) % 4]) << "offset " << c.offset << ", column " << x;
        EXPECT_EQ(f.at(0, 1), kBlack);
    }
    // Upwards the offset slides the texture down: the top row shows what was at the bottom.
    Scene s;
    s.sprite("ladder", {-80, 72, 0}).textureOffsetY = 0.25f;
    const Frame& f = s.draw();
    EXPECT_EQ(f.at(0, 0), kWhite);
    EXPECT_EQ(f.at(0, 1), kRed);
    EXPECT_EQ(f.at(0, 3), kBlue);
    EXPECT_EQ(f.at(0, 4), kBlack);
}

TEST(Renderer, FillAmountCutsImagesFromTheLeft) {
    struct Case {
        const char* picture; // empty: a plain rectangle in the image's colour
        float fill;
        int columns;
    };
    const Case cases[] = {{"", 1, 10}, {"", 0.5f, 5},          {"", 0.3f, 3},
                          {"", 0, 0},  {"white_dot", 0.5f, 5}, {"white_dot", 1.7f, 10}};
    for (const Case& c : cases) {
        Scene s;
        Image& bar = s.image(s.rect(0, 3, 10, 4), c.picture);
        bar.fillAmount = c.fill;
        const Frame& f = s.draw();
        for (int x = 0; x < 12; ++x) {
            const Rgba want = x < c.columns ? kWhite : kBlack;
            EXPECT_EQ(f.at(x, 3), want) << "\"" << c.picture << "\" fill " << c.fill << ", column " << x;
            EXPECT_EQ(f.at(x, 6), want);
        }
        EXPECT_EQ(f.at(0, 2), kBlack);
        EXPECT_EQ(f.at(0, 7), kBlack);
    }
}

TEST(Renderer, FramedPictureKeepsItsBorderWhenStretched) {
    Scene s;
    s.image(s.rect(0, 0, 9, 7), "frame");
    const Frame& f = s.draw();
    for (auto [x, y] : {std::pair{0, 0}, {8, 6}, {4, 0}, {0, 3}, {8, 3}, {4, 6}})
        EXPECT_EQ(f.at(x, y), kRed) << x << "," << y;
    for (auto [x, y] : {std::pair{1, 1}, {7, 5}, {4, 3}}) EXPECT_EQ(f.at(x, y), kBlue) << x << "," << y;
}

TEST(Renderer, PanelGroupsMultiplyTheOpacityOfEverythingUnderThem) {
    Scene s;
    SceneObject& outer = s.rect(0, 0, 40, 20);
    s.world().add<PanelGroup>(outer, "PanelGroup").alpha = 0.5f;
    s.image(s.rect(-20, -10, 10, 10, 0, &outer), ""); // left half of the outer panel
    SceneObject& inner = s.rect(0, -10, 20, 20, 0, &outer);
    s.world().add<PanelGroup>(inner, "PanelGroup").alpha = 0.5f;
    s.image(s.rect(-10, -10, 10, 10, 0, &inner), "");
    const Frame& f = s.draw();
    EXPECT_TRUE(near(f.at(2, 2), 0x808080ffu));  // one group
    EXPECT_TRUE(near(f.at(22, 2), 0x404040ffu)); // two groups
    EXPECT_EQ(f.at(35, 15), kBlack);             // the groups themselves draw nothing

    outer.get<PanelGroup>()->alpha = 0;
    s.draw();
    EXPECT_EQ(f.at(2, 2), kBlack);
    EXPECT_EQ(f.at(22, 2), kBlack);
}

TEST(Renderer, InterfaceDrawsOverTheWorldByOrderThenCreation) {
    Scene s;
    s.sprite("square_blue", {-78, 70, 0}, 100);       // under the rectangles, whatever its layer
    s.image(s.rect(0, 0, 4, 4, 1), "", {1, 0, 0, 1}); // red, order 1
    s.image(s.rect(0, 0, 4, 4, 0), "", {0, 0, 1, 1}); // blue, order 0: under the red
    s.image(s.rect(2, 0, 4, 4, 1), "", {0, 1, 0, 1}); // green, order 1, made later: over the red
    const Frame& f = s.draw();
    EXPECT_EQ(f.at(0, 0), kRed);
    EXPECT_EQ(f.at(3, 0), kGreen);
}

// A film's shape is kept at every width: the largest whole-pixel picture of its shape inside
// the rectangle, in the middle, never cut (a 3:2 advert on a 10:9 screen loses nothing).
TEST(Letterbox, AFilmFitsWholeAtItsShapeInsideAnyScreen) {
    struct Case {
        int width, height, filmW, filmH;
        Letterbox expected;
    };
    const Case cases[] = {
        {160, 144, 648, 432, {0, 18, 160, 107}}, // 3:2 on 10:9: bars above and below
        {216, 144, 648, 432, {0, 0, 216, 144}},  // exactly its shape
        {320, 144, 648, 432, {52, 0, 216, 144}}, // 20:9: bars left and right
        {160, 144, 0, 0, {0, 0, 160, 144}},      // no picture yet: the whole rectangle
    };
    for (const Case& c : cases) {
        const Letterbox b = letterbox(c.width, c.height, c.filmW, c.filmH);
        EXPECT_EQ(std::tie(b.left, b.top, b.width, b.height),
                  std::tie(c.expected.left, c.expected.top, c.expected.width, c.expected.height))
            << c.width << "x" << c.height;
    }
}

TEST(Renderer, ALetterboxedRawImageOnAStretchedRectKeepsItsShapeAndLeavesTheBars) {
    Scene s;
    auto world = [&s]() -> World& { return s.world(); };
    world().setScreenWidth(160);
    s.camera({80, 72}).get<Camera>()->background = {0, 0, 0, 1};
    SceneObject& o = world().create("Film");
    auto& r = world().add<UiRect>(o, "UiRect");
    r.width = 216; // what the scene says; stretched to the screen whatever it says
    r.height = 144;
    r.stretch = true;
    auto& raw = world().add<RawImage>(o, "RawImage");
    raw.letterbox = true;
    auto film = std::make_shared<Picture>();
    film->width = 3;
    film->height = 2;
    film->rgba.assign(6, 0xff0000ffu);
    raw.texture = film;
    const Frame& f = s.draw();
    EXPECT_EQ(f.at(80, 17), 0x000000ffu) << "the bar above";
    EXPECT_EQ(f.at(0, 18), 0xff0000ffu) << "the film's left edge is the screen's";
    EXPECT_EQ(f.at(159, 124), 0xff0000ffu) << "and its right edge";
    EXPECT_EQ(f.at(80, 125), 0x000000ffu) << "the bar below";
}

TEST(Renderer, TextIsDrawnInThePixelFontAlignedAndWrapped) {
    struct Case {
        const char* align;
        int left; // where "A.A" (nine pixels wide) starts in a box twenty wide
    };
    for (const Case& c : {Case{"left", 0}, Case{"center", 5}, Case{"right", 11}}) {
        Scene s;
        s.label(s.rect(0, 0, 20, 5), "A.A", c.align).color = {1, 0, 0, 1};
        const Frame& f = s.draw();
        EXPECT_EQ(f.at(c.left + 1, 0), kRed) << c.align; // the top of the A
        EXPECT_EQ(f.at(c.left, 0), kBlack) << c.align;
        EXPECT_EQ(f.at(c.left, 4), kRed) << c.align;     // its left leg
        EXPECT_EQ(f.at(c.left + 4, 4), kRed) << c.align; // the dot, on the baseline
        EXPECT_EQ(f.at(c.left + 4, 3), kBlack) << c.align;
        EXPECT_EQ(f.at(c.left + 7, 0), kRed) << c.align; // the second A
    }
    // Too wide for its box, the text breaks between words; the lines stand centred in the box.
    Scene s;
    s.label(s.rect(0, 0, 7, 17), "A A A", "left");
    const Frame& f = s.draw();
    for (int top : {0, 6, 12}) EXPECT_EQ(f.at(1, top), kWhite) << top;
    EXPECT_EQ(f.at(5, 0), kBlack);
}

TEST(PixelFont, BreaksAtNewlinesAndBetweenWordsToFitTheWidth) {
    PictureLibrary pictures;
    std::string error;
    ASSERT_TRUE(pictures.loadDirectory(std::string(VIGIL_TEST_DATA_DIR) + "/renderArt", error)) << error;
    const PixelFont font(pictures); // "A" advances 4, a space 3: "A A" is ten wide
    struct Case {
        const char* text;
        int maxWidth;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"A A A", 0, {"A A A"}},
        {"A A A", 10, {"A A", "A"}},
        {"A A A", 9, {"A", "A", "A"}},
        {"AAAA A", 7, {"AAAA", "A"}}, // a word wider than the box keeps a line of its own
        {"A\nA A", 10, {"A", "A A"}},
        {"A\n", 0, {"A", ""}},
        {" A", 3, {"A"}},
        {"", 5, {""}},
    };
    std::vector<std::string> lines{"left over", "from before", "and more"};
    for (const Case& c : cases) {
        font.lines(c.text, c.maxWidth, lines);
        EXPECT_EQ(lines, c.lines) << '"' << c.text << "\" in " << c.maxWidth;
    }
}

TEST(Renderer, MissingPictureIsSkippedAndReportedOnce) {
    Scene s;
    s.sprite("nowhere", {0, 0, 0});
    s.sprite("nowhere", {5, 0, 0});
    s.draw();
    s.draw();
    int warnings = 0;
    for (const auto& line : s.t.log.lines()) warnings += line.find("\"nowhere\"") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST(ScreenLayout, WholeScaleWidthFollowsTheWindowAndBarsTakeTheRest) {
    struct Case {
        int w, h;
        int virtualWidth;
        float scale;
        int left, top;
    };
    const Case cases[] = {
        {800, 720, 160, 5, 0, 0},                                    // 10:9
        {1280, 720, 256, 5, 0, 0},                                   // 16:9
        {1000, 700, 250, 4, 0, 62},                                  // odd: a whole scale, bars above and below
        {1920, 1080, 274, 7, 1, 36},    {3000, 720, 320, 5, 700, 0}, // wider than 20:9: bars at the sides
        {400, 720, 200, 2, 0, 216},                                  // a phone held upright: a whole scale still
        {150, 144, 160, 0.9375f, 0, 4}, // narrower than 10:9 and small: the whole width, bars above and below
        {80, 72, 160, 0.5f, 0, 0},      // smaller than the virtual screen
    };
    for (const Case& c : cases) {
        const ScreenLayout l = layoutScreen(c.w, c.h);
        EXPECT_EQ(l.virtualWidth, c.virtualWidth) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(l.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(l.left, c.left) << c.w << "x" << c.h;
        EXPECT_EQ(l.top, c.top) << c.w << "x" << c.h;
    }
}

TEST(ScreenLayout, DevicePointsMapToTheVirtualScreenAndTheBarsToNothing) {
    const ScreenLayout l = layoutScreen(1000, 700); // 4x, 250 wide, picture from y 62 to 638
    const auto inside = l.toVirtual(9, 62 + 21);
    ASSERT_TRUE(inside);
    EXPECT_FLOAT_EQ(inside->x, 2.25f);
    EXPECT_FLOAT_EQ(inside->y, 5.25f);
    EXPECT_FALSE(l.toVirtual(500, 61.5f));
    EXPECT_FALSE(l.toVirtual(500, 638));
    EXPECT_TRUE(l.toVirtual(999, 637));
    EXPECT_FALSE(l.toVirtual(-1, 300));
}

} // namespace vigil::test
