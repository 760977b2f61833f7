#include "scenery/ScreenEdgeMarker.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

namespace vigil {

void ScreenEdgeMarker::describe(ClassBuilder<ScreenEdgeMarker>& c) { c.field("margin", &ScreenEdgeMarker::margin); }

void ScreenEdgeMarker::created() {
    // Found among all objects: created hooks run while the scene is still switching on.
    const SceneObject* cameraObject = world().findAny("Main Camera");
    const Camera* camera = cameraObject ? cameraObject->get<Camera>() : nullptr;
    if (!camera) return;
    // The play is the same at every width: the edge is that of the width the stage is laid out
    // for, whatever the screen shows beyond it.
    const float zoom = camera->orthographic && camera->orthographicSize > 0 ? 72.0f / camera->orthographicSize : 1.0f;
    const float visible = Camera::kDesignWidth / zoom;
    const float centre = camera->viewCentreX(cameraObject->position().x, Camera::kDesignWidth);
    Vec3 p = object().position();
    p.x = centre + visible / 2 + margin;
    object().setPosition(p);
}

} // namespace vigil
