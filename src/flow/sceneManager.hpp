#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

#include <string>
#include <vector>

namespace vigil {

/// The stage chooser on "scene_manager": draws the next stage from `scenes`, stores it and loads
/// it at once. A second draw keeps the stage just played from coming straight back. The stage it
/// stores joins the advance's counters in one write (the way out holds the group into this scene).
class sceneManager : public Behavior {
public:
    static void describe(ClassBuilder<sceneManager>& c);

    std::vector<std::string> scenes;

    void start() override;
};

} // namespace vigil
