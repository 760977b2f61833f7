#pragma once

#include "platform/core/classInfo.hpp"
#include "scenery/textureScroll.hpp"

namespace vigil {

/// A star field that drifts at a constant rate, whatever happens.
class AnimStarfield : public TextureScroll {
public:
    static void describe(ClassBuilder<AnimStarfield>& c);

    void start() override;
    void update() override;
};

} // namespace vigil
