/*
 * Holds one orthographic size and a flag: PixelPerfectCamera stores the size through
 * SetCameraSize, and GetCameraSize copies it once the flag is set.
 */
#include "scenery/CameraSize.hpp"

#include "platform/core/describe.hpp"

namespace vigil {

void CameraSize::describe(ClassBuilder<CameraSize>& c) {
    c.field("size", &CameraSize::size).field("setSize", &CameraSize::setSize);
    c.op("SetCameraSize", &CameraSize::SetCameraSize);
}

void CameraSize::SetCameraSize(float newSize) {
    size = newSize;
    setSize = true;
}

} // namespace vigil
