#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"

namespace vigil {

class Animator;

/// Makes the title's logo shine every 5 s: its controller's "AnimState" goes to 1, and the
/// shine clip leads back to rest by itself.
class logoTransitionEffect : public Behavior {
public:
    static void describe(ClassBuilder<logoTransitionEffect>& c);

    static constexpr double kShineEvery = 5.0;

    /// One more shine cycle beside those running (bound to a tap on the logo).
    void makeShine();

    void start() override;

private:
    Task doShine();

    Animator* animator = nullptr; // the logo's own controller
};

} // namespace vigil
