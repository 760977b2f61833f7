#pragma once

#include "platform/core/input.hpp"

#include <cstdint>
#include <optional>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace vigil {

/// Game controllers on SDL's GameController API, plugged in and out while the game runs. Their
/// buttons become the game's keys, so the game sees one input path: A strikes, confirms and
/// advances a dialogue as space does, B is back as escape is, X and Y are the two skills (1 and
/// 2), the shoulders the two buffs (3 and 4), Back the upgrades (U), the left trigger the final
/// fight (F), Start the pause (P), the d-pad and the left stick the arrows.
class Gamepads {
public:
    /// Starts SDL's controller subsystem; without it (no joystick support) the game has no pads.
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    /// Handles a controller's event, queueing the keys it stands for; false for any other event.
    bool handle(const SDL_Event& event, Input& input);
    /// How many controllers are open now.
    std::size_t connected() const { return pads_.size(); }

    /// The key a controller button stands for, by SDL_GameControllerButton.
    static std::optional<Key> keyOfButton(int button);

private:
    struct Pad {
        _SDL_GameController* controller = nullptr;
        std::int32_t instance = -1;
        int stickX = 0, stickY = 0; // -1, 0 or 1: where the left stick was last pushed
        bool leftTrigger = false;
    };

    void open(int deviceIndex);
    void close(std::int32_t instance);
    Pad* find(std::int32_t instance);
    void axis(Pad& pad, int axis, int value, Input& input);

    bool started_ = false;
    std::vector<Pad> pads_;
};

} // namespace vigil
