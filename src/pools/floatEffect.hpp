#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

namespace vigil {

/// Bobs its object up and down around the height it started at, in phase with every other one.
class floatEffect : public Behavior {
public:
    static void describe(ClassBuilder<floatEffect>& c);

    void start() override;
    void update() override;

private:
    float startY = 0;
    float duration = 2; // speed factor of the bobbing
};

} // namespace vigil
