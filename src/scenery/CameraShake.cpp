#include "scenery/CameraShake.hpp"

#include "platform/clock.hpp"
#include "platform/describe.hpp"
#include "platform/random.hpp"
#include "platform/sceneObject.hpp"

namespace vigil {

void CameraShake::describe(ClassBuilder<CameraShake>& c) {
    using C = CameraShake;
    c.field("camTransform", &C::camTransform).field("shakeDuration", &C::shakeDuration);
    c.field("shakeAmount", &C::shakeAmount).field("decreaseFactor", &C::decreaseFactor);
    c.op("StartShake", &C::StartShake);
}

void CameraShake::created() {
    if (!camTransform) camTransform = &object();
}

void CameraShake::switchedOn() {
    if (camTransform) originalPos = camTransform->localPosition();
}

void CameraShake::update() {
    if (!camTransform) return;
    if (shakeDuration > 0) {
        camTransform->setLocalPosition(originalPos + random().insideUnitSphere() * shakeAmount);
        // A paused game has a zero frame time: the shake then neither runs down nor stops.
        shakeDuration -= clock().delta() * decreaseFactor;
    } else {
        shakeDuration = 0;
        camTransform->setLocalPosition(originalPos);
    }
}

void CameraShake::StartShake() { shakeDuration = kShakeSeconds; }

} // namespace vigil
