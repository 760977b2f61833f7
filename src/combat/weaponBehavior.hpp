#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

class Animator;

/// The knight's sword: swings with the clip of the current sword level and plays at double
/// speed while the 2x-speed buff runs.
class weaponBehavior : public Behavior {
public:
    static void describe(ClassBuilder<weaponBehavior>& c);

    Ref variables;

private:
    bool speedApplier = false;
    Animator* animator = nullptr;

public:
    void start() override;
    void update() override;

    void showWeaponAnimation();
};

} // namespace vigil
