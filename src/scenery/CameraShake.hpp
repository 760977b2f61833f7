#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/vec.hpp"

namespace vigil {

/// Jitters the camera around its rest position while `shakeDuration` is positive. Callers set
/// `shakeDuration` to 0.5 on "Main Camera"; a new request restarts the time, never adds to it.
class CameraShake : public Behavior {
public:
    static void describe(ClassBuilder<CameraShake>& c);

    static constexpr float kShakeSeconds = 0.5f;

    Ref camTransform; // the object to shake; its own when not set
    float shakeDuration = 0;
    float shakeAmount = 0.7f;
    float decreaseFactor = 1.0f;

    void created() override;
    void switchedOn() override;
    void update() override;

    void StartShake();

private:
    Vec3 originalPos;
};

} // namespace vigil
