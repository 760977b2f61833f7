#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// Keeps its object at the horizontal position of `target` (the spawn marker follows the enemy
/// placed last).
class spyObject : public Behavior {
public:
    static void describe(ClassBuilder<spyObject>& c);

    Ref target; // none: stay

    void update() override;
};

} // namespace vigil
