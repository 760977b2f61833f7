/*
 * Turns SDL controller events into key presses queued on an Input. handle dispatches on the event
 * type: added and removed events open and close entries in pads_, buttons go through keyOfButton,
 * and motion goes to axis with the pad that find returns. Each pad remembers the last side of its
 * stick and whether its trigger is down, so a held push queues one press rather than one per
 * motion event. Button releases queue nothing.
 */
#include "platform/sdl/gamepad.hpp"

#include <SDL.h>
#include <algorithm>

namespace vigil {

namespace {

// A stick counts as pushed past half way and as let go under a third, so that it neither
// flickers at the edge nor needs to be thrown against the stop.
constexpr int kPushed = 16384;
constexpr int kReleased = 10923;

// Between the two thresholds the previous side stands: 20000 gives 1, a drop to 12000 keeps 1, and
// 10000 gives 0. Coming from the centre, 12000 stays 0.
int stickSide(int previous, int value) {
    if (value >= kPushed) return 1;
    if (value <= -kPushed) return -1;
    if (value > -kReleased && value < kReleased) return 0;
    return previous;
}

} // namespace

Gamepads::Gamepads() {
    started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // Controllers already plugged in arrive as added events like those plugged in later.
}

Gamepads::~Gamepads() {
    // The controllers are closed while the subsystem they belong to is still running.
    for (Pad& p : pads_) SDL_GameControllerClose(p.controller);
    // SDL counts subsystem starts, so only a start that succeeded is undone.
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::optional<Key> Gamepads::keyOfButton(int button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return Key::Space;
    case SDL_CONTROLLER_BUTTON_B:
        return Key::Escape;
    case SDL_CONTROLLER_BUTTON_X:
        return Key::Num1;
    case SDL_CONTROLLER_BUTTON_Y:
        return Key::Num2;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return Key::Num3;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return Key::Num4;
    case SDL_CONTROLLER_BUTTON_BACK:
        return Key::U;
    case SDL_CONTROLLER_BUTTON_START:
        return Key::P;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return Key::Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return Key::Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return Key::Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return Key::Right;
    default:
        return std::nullopt;
    }
}

Gamepads::Pad* Gamepads::find(std::int32_t instance) {
    for (Pad& p : pads_)
        if (p.instance == instance) return &p;
    return nullptr;
}

void Gamepads::open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    // An added event carries a device index, while removal, button and motion events carry the
    // instance id, so the id is what the pad is stored under.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A repeated added event stops here: SDL counts opens of one controller, and close undoes just
    // one.
    if (id < 0 || find(id)) return;
    SDL_GameController* c = SDL_GameControllerOpen(deviceIndex);
    if (!c) return;
    pads_.push_back(Pad{c, id});
}

void Gamepads::close(std::int32_t instance) {
    auto it = std::find_if(pads_.begin(), pads_.end(), [instance](const Pad& p) { return p.instance == instance; });
    if (it == pads_.end()) return;
    SDL_GameControllerClose(it->controller);
    pads_.erase(it);
}

void Gamepads::axis(Pad& pad, int axis, int value, Input& input) {
    if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) {
        const bool down = value >= kPushed;
        if (down && !pad.leftTrigger) input.queueKey(Key::F, true);
        // Between the thresholds the flag keeps its value, so a trigger wavering from 17000 to
        // 12000 and back queues F once.
        if (down || value < kReleased) pad.leftTrigger = down;
        return;
    }
    int* side = axis == SDL_CONTROLLER_AXIS_LEFTX   ? &pad.stickX
                : axis == SDL_CONTROLLER_AXIS_LEFTY ? &pad.stickY
                                                    : nullptr;
    if (!side) return;
    const int now = stickSide(*side, value);
    // A swing straight from left to right queues Right without passing 0; a return to 0 only
    // rearms the stick.
    if (now != 0 && now != *side) {
        if (axis == SDL_CONTROLLER_AXIS_LEFTX)
            input.queueKey(now > 0 ? Key::Right : Key::Left, true);
        else
            input.queueKey(now > 0 ? Key::Down : Key::Up, true);
    }
    *side = now;
}

bool Gamepads::handle(const SDL_Event& e, Input& input) {
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        open(e.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        close(e.cdevice.which);
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
        if (const auto key = keyOfButton(e.cbutton.button)) input.queueKey(*key, true);
        return true;
    case SDL_CONTROLLERBUTTONUP:
        return true;
    case SDL_CONTROLLERAXISMOTION:
        if (Pad* p = find(e.caxis.which)) axis(*p, e.caxis.axis, e.caxis.value, input);
        return true;
    default:
        return false;
    }
}

} // namespace vigil
