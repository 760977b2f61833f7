#include "pools/hitFeel.hpp"

#include "platform/core/animator.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "pools/DamageTextbar.hpp"

#include <algorithm>

namespace vigil::hitFeel {

namespace {

// Every sprite and animation of an actor is under its object: the knight's sword, an effect on it.
template <class F> void eachInTree(SceneObject& root, F&& f) {
    f(root);
    for (SceneObject* child : root.children()) eachInTree(*child, f);
}

void holdAnimations(SceneObject& actor) {
    eachInTree(actor, [](SceneObject& o) {
        if (auto* a = o.get<Animator>()) a->holdShown(kHitStopSeconds);
    });
}

} // namespace

void strikeLanded(Behavior& struck, bool critical) {
    const double now = struck.clock().time();
    SceneObject& enemy = struck.object();
    // A blow that kills switches the enemy off at once: only a standing one has a flash to show.
    if (enemy.activeInHierarchy()) {
        eachInTree(enemy, [now](SceneObject& o) {
            if (auto* s = o.get<Sprite>()) s->flourish.flashUntil = now + SpriteFlourish::kFlashSeconds;
        });
        holdAnimations(enemy);
    }
    if (SceneObject* knight = struck.find("Hero")) holdAnimations(*knight);
    if (!critical) return;
    if (SceneObject* cameraObject = struck.find("Main Camera"))
        if (auto* camera = cameraObject->get<Camera>()) {
            camera->joltUntil = now + kCriticalJoltSeconds;
            camera->joltPixels = kCriticalJoltPixels;
        }
}

void numberShown(DamageTextbar& number, bool critical) {
    const double now = number.clock().time();
    const int peak = critical ? kCriticalPopPeak : kPopPeak, rest = critical ? kCriticalPopRest : kPopRest;
    const std::string* blank =
        number.sprites.size() > DamageTextbar::kBlankGlyph ? &number.sprites[DamageTextbar::kBlankGlyph] : nullptr;
    // The number grows about the middle of the digits it shows: it is written from the left, so
    // growing about its object would throw a short one off to the side.
    float left = 0, right = 0;
    bool any = false;
    for (const Ref* position :
         {&number.firstDigit, &number.secondDigit, &number.thirdDigit, &number.fourthDigit, &number.fifthDigit}) {
        const auto* s = *position ? (*position)->get<Sprite>() : nullptr;
        if (!s || (blank && s->picture == *blank)) continue;
        const float x = (*position)->localPosition().x;
        left = any ? std::min(left, x) : x;
        right = any ? std::max(right, x) : x;
        any = true;
    }
    for (SceneObject* digit : number.object().children())
        if (auto* s = digit->get<Sprite>()) {
            s->flourish.popFrom = now;
            s->flourish.popPeak = peak;
            s->flourish.popRest = rest;
            s->flourish.popPivotX = (left + right) / 2;
        }
}

void placedInView(Behavior& placer, SceneObject& enemy) {
    const World& world = placer.world();
    const SceneObject* cameraObject = world.find("Main Camera");
    const Camera* camera = cameraObject ? cameraObject->get<Camera>() : nullptr;
    if (!camera) return;
    const float zoom = camera->orthographic && camera->orthographicSize > 0 ? 72.0f / camera->orthographicSize : 1.0f;
    const float visible = world.screenWidth() / zoom;
    const float edge =
        camera->viewCentreX(cameraObject->position().x, world.screenWidth()) + visible / 2 + kEntryMargin;
    const float gap = edge - enemy.position().x;
    if (gap <= 0) return;
    const double now = placer.clock().time();
    eachInTree(enemy, [now, gap](SceneObject& o) {
        if (auto* s = o.get<Sprite>()) {
            s->flourish.slideFrom = now;
            s->flourish.slideFromX = gap;
        }
    });
}

} // namespace vigil::hitFeel
