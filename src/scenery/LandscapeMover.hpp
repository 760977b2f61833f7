#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// Glides its object towards `target` at a constant speed and stops on it.
class LandscapeMover : public Behavior {
public:
    static void describe(ClassBuilder<LandscapeMover>& c);

    Ref target;
    float speed = 100; // world units per second

    void update() override;
};

} // namespace vigil
