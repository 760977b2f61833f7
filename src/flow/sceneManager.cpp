/*
 * Draws a random entry of the list as the scene starts, compares it with the stored current stage,
 * then stores the final pick over that name and loads it.
 */
#include "flow/sceneManager.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/store/store.hpp"
#include "state/progressKeys.hpp"

#include <string>

namespace vigil {

void sceneManager::start() {
    if (scenes.empty()) return;
    const auto n = static_cast<std::int32_t>(scenes.size());
    // The draw indexes the list, so range() must exclude n; with one entry, the redraw gives the
    // same stage.
    std::int32_t i = random().range(0, n);
    const std::string stored = store().getString(progressKey::currentStage);
    log().info(std::to_string(n));
    // One redraw only: the stage just played may still come back, once in n * n.
    if (stored == scenes[static_cast<std::size_t>(i)]) i = random().range(0, n);
    const std::string& next = scenes[static_cast<std::size_t>(i)];
    store().setString(progressKey::currentStage, next);
    loadScene(next);
}

void sceneManager::describe(ClassBuilder<sceneManager>& c) { c.field("scenes", &sceneManager::scenes); }

} // namespace vigil
