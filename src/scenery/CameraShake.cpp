#include "scenery/CameraShake.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/settings/settings.hpp"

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
        // With reduced shake the view holds still; the shake still runs its time, the same draws
        // of the random numbers included, so a run plays out alike either way.
        const Vec3 jitter = random().insideUnitSphere() * shakeAmount;
        camTransform->setLocalPosition(settings().reducedShake ? originalPos : originalPos + jitter);
        // A paused game has a zero frame time: the shake then neither runs down nor stops.
        shakeDuration -= clock().delta() * decreaseFactor;
    } else {
        shakeDuration = 0;
        camTransform->setLocalPosition(originalPos);
    }
}

void CameraShake::StartShake() { shakeDuration = kShakeSeconds; }

} // namespace vigil
