/*
 * Derives an orthographic size from the screen height in created, sets it on its own camera and
 * passes it to the CameraSize keeper, from which GetCameraSize supplies other cameras.
 */
#include "scenery/PixelPerfectCamera.hpp"

#include "platform/core/application.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "scenery/CameraSize.hpp"

namespace vigil {

void PixelPerfectCamera::describe(ClassBuilder<PixelPerfectCamera>& c) {
    c.field("cameraSize", &PixelPerfectCamera::cameraSize)
        .field("nativeResolution", &PixelPerfectCamera::nativeResolution);
}

void PixelPerfectCamera::findKeeper() {
    if (!cameraSize) cameraSize = find("CameraSize");
}

void PixelPerfectCamera::created() {
    findKeeper();
    Camera* camera = object().get<Camera>();
    if (!camera || !camera->orthographic || nativeResolution.y <= 0) return;
    const float h = static_cast<float>(app().screenPixelHeight());
    scale = h / nativeResolution.y;
    pixelToUnits *= scale;
    // With a screen height of 1440, a native height of 144 and pixelToUnits at 1 beforehand, scale
    // and pixelToUnits become 10 and the size is 720 / 10 = 72, half the native height.
    camera->orthographicSize = (h * 0.5f) / pixelToUnits;
    if (!cameraSize) return;
    if (auto* keeper = cameraSize->get<CameraSize>()) keeper->SetCameraSize(camera->orthographicSize);
}

// Refreshes the reference only; the size is computed and handed over in created.
void PixelPerfectCamera::update() { findKeeper(); }

} // namespace vigil
