#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

class Animator;

/// Mirrors one animation state onto a second controller, the one on `Gun`.
class PlayerManager : public Behavior {
public:
    static void describe(ClassBuilder<PlayerManager>& c);

private:
    Animator* animator = nullptr;

public:
    Ref Gun;

private:
    Animator* gunAnimator = nullptr;

public:
    void created() override;

    void ChangeAnimationState(std::int32_t value);
};

} // namespace vigil
