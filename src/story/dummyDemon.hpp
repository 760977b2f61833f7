#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// The cutscene's demon: walked in by its approach mover, which calls `setPosition` on arrival.
class dummyDemon : public Behavior {
public:
    static void describe(ClassBuilder<dummyDemon>& c);

    Ref dummyHero; // carries the knight's script

    void setPosition();
};

} // namespace vigil
