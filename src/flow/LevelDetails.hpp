#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>
#include <string>

namespace vigil {

/// One per scene, on "LevelDetails": names the scene for the music, the knight and the spawner,
/// and says where a stage leads.
class LevelDetails : public Behavior {
public:
    static void describe(ClassBuilder<LevelDetails>& c);

    Ref pool;                     // carries the stage's EnemySpawner
    std::string currentSceneName; // compared by name elsewhere ("scene_final_fight", ...)
    std::string nextSceneName;    // "scene_manager" means a stage advance
    std::int32_t currentLevelNum = 0;

    static constexpr const char* kStageChooser = "scene_manager";

    // The ways out of a stage.
    void nextLevel();
    void restartLevel();
    void backToMain();
};

} // namespace vigil
