#include "scenery/ScreenEdgeMarker.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/widgets.hpp"

namespace vigil {

void ScreenEdgeMarker::describe(ClassBuilder<ScreenEdgeMarker>& c) { c.field("margin", &ScreenEdgeMarker::margin); }

void ScreenEdgeMarker::created() {
    // Found among all objects: created hooks run while the scene is still switching on.
    const SceneObject* cameraObject = world().findAny("Main Camera");
    const Camera* camera = cameraObject ? cameraObject->get<Camera>() : nullptr;
    if (!camera) return;
    const float zoom = camera->orthographic && camera->orthographicSize > 0 ? 72.0f / camera->orthographicSize : 1.0f;
    const float visible = world().screenWidth() / zoom;
    const float centre = camera->viewCentreX(cameraObject->position().x, world().screenWidth());
    Vec3 p = object().position();
    p.x = centre + visible / 2 + margin;
    object().setPosition(p);
}

} // namespace vigil
