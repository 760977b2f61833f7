#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

#include <string>

namespace vigil {

/// A direct load behind the per-scene fade: the local panel darkens while one second passes,
/// then the named scene loads whether or not the fade has quite finished. It leads from the
/// credits back into play (PLAY ON), so it starts the play clock again.
class LevelChanger : public Behavior {
public:
    static void describe(ClassBuilder<LevelChanger>& c);

    static constexpr double kChangeDelay = 1.0;

    void nextLevel(std::string nextScene);
    void sceneOne();

    Task changeLevel(std::string nextScene);
};

} // namespace vigil
