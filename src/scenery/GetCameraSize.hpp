#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// Copies the size kept by "CameraSize" into its own camera, so every scene shares the scale
/// computed once.
class GetCameraSize : public Behavior {
public:
    static void describe(ClassBuilder<GetCameraSize>& c);

    Ref cameraSize;

    void start() override { follow(); }
    void update() override { follow(); }

private:
    void follow();
};

} // namespace vigil
