#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

namespace vigil {

class Animator;

/// Operations that animation events call at the end of a clip: they put the animation state
/// back, or take the effect that played off the screen.
class AnimationBreaker : public Behavior {
public:
    static void describe(ClassBuilder<AnimationBreaker>& c);

private:
    Animator* animator = nullptr;

public:
    void start() override;

    void StartBasicAttackEffect();
    void ExitKnightsBasicAttackEffect();
    void ExitAttackEffect();
    void hideEffect();
    void destroyEffect();

private:
    void setAnimState(int value);
};

} // namespace vigil
