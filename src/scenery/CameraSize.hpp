#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

namespace vigil {

/// The keeper "CameraSize": the orthographic size computed once, for the cameras of every scene.
class CameraSize : public Behavior {
public:
    static void describe(ClassBuilder<CameraSize>& c);

    float size = 0;
    bool setSize = false; // `size` holds a computed value

    void SetCameraSize(float newSize);
};

} // namespace vigil
