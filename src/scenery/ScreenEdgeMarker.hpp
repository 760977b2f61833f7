#pragma once

#include "platform/core/behavior.hpp"

namespace vigil {

/// Puts its object just past the right edge of the view as the stage is laid out (the design
/// width, 160), when the scene starts. What is placed there (the spawn marker, the stage's edge)
/// is where enemies come in from, so they walk as far to the knight on every screen: a wider one
/// shows more of the road, not a longer one. Enemies placed where a wide screen already shows are
/// drawn sliding in from its edge instead.
class ScreenEdgeMarker : public Behavior {
public:
    static void describe(ClassBuilder<ScreenEdgeMarker>& c);

    float margin = 16; // world units beyond the edge

    void created() override;
};

} // namespace vigil
