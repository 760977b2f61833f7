/*
 * Carries a slash towards targetPos at a pace scaled by frame time, and gives it back to the
 * object pool when hideSlash is invoked.
 */
#include "combat/slashBehavior.hpp"

#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/vec.hpp"
#include "pools/objectPool.hpp"

namespace vigil {

void slashBehavior::describe(ClassBuilder<slashBehavior>& c) {
    c.field("pool", &slashBehavior::pool)
        .field("targetPos", &slashBehavior::targetPos)
        .field("speed", &slashBehavior::speed);
    c.op("hideSlash", &slashBehavior::hideSlash);
}

// Replaces whatever the described field held, so a pool set in the scene data does not survive
// start.
void slashBehavior::start() { pool = find("ObjectPool"); }

void slashBehavior::update() {
    if (!targetPos) return;
    const Vec3 goal = targetPos->position();
    const Vec3 here = object().position();
    if (here == goal) return;
    object().setPosition(moveTowards(here, goal, static_cast<float>(speed) * clock().delta()));
}

// With no pool, or no objectPool on it, the slash is left as it is.
void slashBehavior::hideSlash() {
    if (!pool) return;
    if (auto* p = pool->get<objectPool>()) p->disableRegularSlash(object());
}

} // namespace vigil
