#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/vec.hpp"

namespace vigil {

/// Computes, when its camera wakes, the orthographic size that shows exactly the virtual height,
/// and hands it to the keeper "CameraSize".
class PixelPerfectCamera : public Behavior {
public:
    static void describe(ClassBuilder<PixelPerfectCamera>& c);

    // Shared by the whole class and never reset: a second wake in one run multiplies
    // `pixelToUnits` by `scale` once more, as the original did.
    static inline float pixelToUnits = 1;
    static inline float scale = 1;

    Ref cameraSize;
    Vec3 nativeResolution{160, 144, 0}; // only y is used

    void created() override;
    void update() override;

private:
    void findKeeper();
};

} // namespace vigil
