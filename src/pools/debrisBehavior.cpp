#include "pools/debrisBehavior.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "pools/objectPool.hpp"

namespace vigil {

namespace {

// The pool's behaviour, or null when the pool object is gone or has none.
objectPool* poolOf(const Ref& pool) { return pool && !pool->destroyed() ? pool->get<objectPool>() : nullptr; }

bool missing(const Ref& pool) { return !pool || pool->destroyed(); }

} // namespace

void debrisBehavior::describe(ClassBuilder<debrisBehavior>& c) {
    c.field("pool", &debrisBehavior::pool).field("tag", &debrisBehavior::tag);
    c.op("lifeCicle", &debrisBehavior::lifeCicle);
    c.op("addToPoolImmediate", &debrisBehavior::addToPoolImmediate);
    c.op("restartLifeCicle", &debrisBehavior::restartLifeCicle);
}

void debrisBehavior::start() {
    if (!pool) pool = find("ObjectPool");
    lifeCicle();
}

void debrisBehavior::update() {
    // Only while missing: a name search every frame for every piece would add up in a fight.
    if (missing(pool)) pool = find("ObjectPool");
}

void debrisBehavior::lifeCicle() { startSequence(lifeCicleSequence()); }

void debrisBehavior::restartLifeCicle() { lifeCicle(); }

Task debrisBehavior::lifeCicleSequence() {
    co_await wait(1.5);
    objectPool* owner = poolOf(pool);
    if (!owner) {
        destroy(object());
        co_return;
    }
    // An explosion waits here for its animation to hand it back through addToPoolImmediate.
    if (tag == "slime")
        owner->disableSlimeDebris(object());
    else if (tag == "blood")
        owner->disableBloodDebris(object());
    else if (tag == "coin")
        owner->disableCoinDebris(object());
}

void debrisBehavior::addToPoolImmediate() {
    if (tag != "explosion") return;
    if (objectPool* owner = poolOf(pool)) owner->disableExplosionDebris(object());
}

} // namespace vigil
