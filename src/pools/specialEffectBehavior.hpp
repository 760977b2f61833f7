#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/widgets.hpp"

namespace vigil {

/// The screen shade of the double-damage skill: fades in over 0.2 s, holds until 0.5 s after
/// fadeIn, then fades out over 0.2 s. Only the shade's material colour changes.
class specialEffectBehavior : public Behavior {
public:
    static void describe(ClassBuilder<specialEffectBehavior>& c);

    Ref shade; // carries the Sprite whose colour is read once and whose material colour fades
    /// How much of the shade a player who asked for reduced flashes sees.
    static constexpr float kReducedShade = 0.35f;

private:
    Color origin;
    Color startColor; // visible: the sprite's own colour
    Color endColor;   // hidden: the same with alpha 0
    float t = 0;      // fade clock

public:
    bool fade_in = false;

    void start() override;
    void update() override;

    void fadeIn();

private:
    Task exitSpecialEffect();
};

} // namespace vigil
