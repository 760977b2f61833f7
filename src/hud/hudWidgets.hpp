#pragma once

// Null-safe writes to the widgets the HUD behaviours hold: every one of those references is
// scene data, and a panel missing a label or a button must still run the rest of its step.

#include "platform/core/ref.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"

#include <string>

namespace vigil::hud {

inline void setShown(const Ref& object, bool shown) {
    if (object) object->setActive(shown);
}

inline void setWidth(const Ref& holder, float width) {
    if (!holder) return;
    if (auto* rect = holder->get<UiRect>()) rect->width = width;
}

} // namespace vigil::hud
