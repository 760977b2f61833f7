#pragma once

#include <functional>
#include <string>

namespace vigil {

class SceneObject;

/// What the program running the world hears of it (the reports, the recorder, the tests), kept
/// out of the world's header so that behaviours do not read <functional>.
struct WorldHooks {
    /// Called after every completed load, with the scene's name.
    std::function<void(const std::string&)> onSceneLoaded;
    /// Called on every tap that hits a control, with the control's object (for reports).
    std::function<void(SceneObject&)> onTap;
};

} // namespace vigil
