#pragma once

#include "platform/behavior.hpp"
#include "platform/classInfo.hpp"
#include "platform/ref.hpp"

namespace vigil {

/// The cutscene's demon: walked in by its approach mover, which calls `setPosition` on arrival.
class dummyDemon : public Behavior {
public:
    static void describe(ClassBuilder<dummyDemon>& c);

    Ref dummyHero; // carries the knight's script

    void setPosition();
};

} // namespace vigil
