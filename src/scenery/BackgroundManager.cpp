#include "scenery/BackgroundManager.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void BackgroundManager::describe(ClassBuilder<BackgroundManager>& c) { c.field("scenes", &BackgroundManager::scenes); }

void BackgroundManager::start() {
    if (scenes.empty()) return; // no variant to choose from: the scene keeps what it has
    const auto count = static_cast<std::int32_t>(scenes.size());
    const Ref& chosen = scenes[static_cast<std::size_t>(random().range(0, count))];
    if (chosen) chosen->setActive(true);
}

} // namespace vigil
