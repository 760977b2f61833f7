#include "flow/LevelDetails.hpp"

#include "platform/describe.hpp"

namespace vigil {

void LevelDetails::describe(ClassBuilder<LevelDetails>& c) {
    using L = LevelDetails;
    c.field("pool", &L::pool).field("currentSceneName", &L::currentSceneName);
    c.field("nextSceneName", &L::nextSceneName).field("currentLevelNum", &L::currentLevelNum);
}

} // namespace vigil
