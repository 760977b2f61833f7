#pragma once

#include "platform/behavior.hpp"
#include "platform/classInfo.hpp"
#include "platform/ref.hpp"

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
