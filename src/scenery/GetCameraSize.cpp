/*
 * Looks up the keeper at start and again on each update, then copies its size to the object's
 * orthographic camera.
 */
#include "scenery/GetCameraSize.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "scenery/CameraSize.hpp"

namespace vigil {

void GetCameraSize::describe(ClassBuilder<GetCameraSize>& c) { c.field("cameraSize", &GetCameraSize::cameraSize); }

void GetCameraSize::follow() {
    cameraSize = find("CameraSize");
    Camera* camera = object().get<Camera>();
    if (!camera || !camera->orthographic || !cameraSize) return;
    const auto* keeper = cameraSize->get<CameraSize>();
    // Until the flag is set, the keeper's size may still be its initial 0, so the camera keeps its
    // own.
    if (keeper && keeper->setSize) camera->orthographicSize = keeper->size;
}

} // namespace vigil
