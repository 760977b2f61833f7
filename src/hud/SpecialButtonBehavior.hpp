#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// A skill button: its icon fills until the skill is charged at 100, twice as fast under the
/// 2x-speed buff. The knight reads `ready` and empties the fill with resetBtn after a skill.
class SpecialButtonBehavior : public Behavior {
public:
    static void describe(ClassBuilder<SpecialButtonBehavior>& c);

    static constexpr float kCharged = 100;

    Ref icon; // an Image whose fill shows the charge
    bool ready = false;

    void update() override;
    void fixedUpdate() override;

    void resetBtn();

    float charge() const { return currentAmmount; }
    /// Fill per second of game time, as it stands (doubled under the 2x-speed buff).
    float fillSpeed() const { return speed; }

private:
    float currentAmmount = 0; // scene data
    float speed = 0;          // scene data: fill per second of game time
    Ref variables;
    bool speedApplier = false;
};

} // namespace vigil
