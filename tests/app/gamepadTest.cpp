// Game controllers through SDL's own virtual controller: plugged in and out, their buttons turned
// into the game's keys, and a whole stage played with one.

#include "platform/sdl/gamepad.hpp"

#include "app/game.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "runSupport.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace vigil::test {
namespace {

/// A controller plugged in for the length of a test; its buttons are pressed by hand.
class VirtualPad {
public:
    VirtualPad() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Vigil test pad";
        index_ = SDL_JoystickAttachVirtualEx(&desc);
        if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
    }
    ~VirtualPad() { unplug(); }
    bool plugged() const { return joystick_ != nullptr; }
    void unplug() {
        if (!joystick_) return;
        SDL_JoystickClose(joystick_);
        SDL_JoystickDetachVirtual(index_);
        joystick_ = nullptr;
    }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(joystick_, a, v); }

private:
    int index_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

/// Hands every pending SDL event to the pads, as the window does each frame.
void pump(Gamepads& pads, Input& input) {
    SDL_JoystickUpdate();
    SDL_Event e;
    while (SDL_PollEvent(&e)) pads.handle(e, input);
}

/// The keys the pads queued, as the next frame sees them.
std::vector<Key> keysOf(Input& input) {
    input.beginFrame();
    std::vector<Key> out;
    for (int i = 0; i < static_cast<int>(Key::Count); ++i)
        if (input.keyDown(static_cast<Key>(i))) out.push_back(static_cast<Key>(i));
    return out;
}

struct Pads : ::testing::Test {
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) GTEST_SKIP() << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
};

TEST_F(Pads, APluggedInControllerIsOpenedItsButtonsAreKeysAndUnpluggingClosesIt) {
    Gamepads pads;
    Input input;
    VirtualPad pad;
    ASSERT_TRUE(pad.plugged()) << SDL_GetError();
    pump(pads, input);
    ASSERT_EQ(pads.connected(), 1u);

    const struct {
        SDL_GameControllerButton button;
        Key key;
    } cases[] = {{SDL_CONTROLLER_BUTTON_A, Key::Space},          {SDL_CONTROLLER_BUTTON_B, Key::Escape},
                 {SDL_CONTROLLER_BUTTON_X, Key::Num1},           {SDL_CONTROLLER_BUTTON_Y, Key::Num2},
                 {SDL_CONTROLLER_BUTTON_START, Key::P},          {SDL_CONTROLLER_BUTTON_DPAD_DOWN, Key::Down},
                 {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, Key::Num3}};
    for (const auto& c : cases) {
        pad.button(c.button, true);
        pump(pads, input);
        pad.button(c.button, false);
        pump(pads, input);
        EXPECT_EQ(keysOf(input), std::vector<Key>{c.key}) << "button " << c.button;
    }

    // The stick is an arrow once per push, however long it is held and however it wobbles.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    pump(pads, input);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 14000);
    pump(pads, input);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    pump(pads, input);
    EXPECT_EQ(keysOf(input), std::vector<Key>{Key::Right});
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pump(pads, input);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, -30000);
    pump(pads, input);
    EXPECT_EQ(keysOf(input), std::vector<Key>{Key::Left});

    pad.unplug();
    pump(pads, input);
    EXPECT_EQ(pads.connected(), 0u);
    VirtualPad again;
    pump(pads, input);
    EXPECT_EQ(pads.connected(), 1u) << "plugged in again while the game runs";
}

TEST_F(Pads, AWholeStageIsPlayedWithAController) {
    GameOptions options;
    options.dataDir = VIGIL_GAME_DATA_DIR;
    options.memoryStore = true;
    options.quietLog = true;
    options.startScene = "scene_1";
    Game game(options);
    ASSERT_TRUE(game.boot());
    Engine& engine = game.engine();
    Gamepads pads;
    VirtualPad pad;
    ASSERT_TRUE(pad.plugged()) << SDL_GetError();

    auto press = [&](SDL_GameControllerButton b) {
        pad.button(b, true);
        pump(pads, engine.input);
        pad.button(b, false);
        pump(pads, engine.input);
    };
    auto panelOpen = [&] {
        const SceneObject* p = engine.world.find("UpgradePanel");
        return p && p->activeInHierarchy();
    };
    // A strikes every nine frames until the boss is down and the upgrade panel is up.
    int frame = 0;
    for (; frame < 60 * 240 && !panelOpen(); ++frame) {
        if (frame % 9 == 0) press(SDL_CONTROLLER_BUTTON_A);
        engine.world.frame(1.0 / 60.0);
    }
    ASSERT_TRUE(panelOpen()) << "after " << frame / 60 << " s";
    EXPECT_EQ(engine.store.getInt("kill_count"), firstStageKills());

    // The d-pad brings the focus ring to NEXT at the foot of the panel, and A leaves the stage.
    for (int i = 0; i < 8; ++i) {
        press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        engine.world.frame(1.0 / 60.0);
    }
    ASSERT_NE(engine.world.shownFocus(), nullptr);
    EXPECT_EQ(engine.world.shownFocus()->name(), "NextStageBtn");
    press(SDL_CONTROLLER_BUTTON_A);
    for (int i = 0; i < 5; ++i) engine.world.frame(1.0 / 60.0);
    EXPECT_EQ(engine.store.getInt("stageNum"), 1);
    EXPECT_NE(engine.world.sceneName(), "scene_1");
}

} // namespace
} // namespace vigil::test
