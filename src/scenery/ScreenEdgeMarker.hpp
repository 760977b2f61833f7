#pragma once

#include "platform/core/behavior.hpp"

namespace vigil {

/// Puts its object just past the right edge of the view when the scene starts, so that what is
/// placed there (the spawn marker, the stage's edge) comes in from off screen however wide the
/// window is.
class ScreenEdgeMarker : public Behavior {
public:
    static void describe(ClassBuilder<ScreenEdgeMarker>& c);

    float margin = 16; // world units beyond the edge

    void created() override;
};

} // namespace vigil
