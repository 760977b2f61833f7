/*
 * Gives a pooled sign its limited time on screen: the first start and every later restart by name
 * launch the same sequence, which ends by handing the object to objectPool::disableLowSpText.
 */
#include "pools/signLifeCicleBehavior.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "pools/objectPool.hpp"

namespace vigil {

void signLifeCicleBehavior::describe(ClassBuilder<signLifeCicleBehavior>& c) {
    c.field("pool", &signLifeCicleBehavior::pool);
    c.op("restoreSignVariables", &signLifeCicleBehavior::restoreSignVariables);
}

void signLifeCicleBehavior::start() {
    if (!pool) pool = find("ObjectPool");
    // The pool runs no step on a new copy of this kind and calls restoreSignVariables on a reused
    // one, so each appearance starts one timer. A second timer would put the sign in the free list
    // twice.
    startSequence(disableAfterNseconds());
}

void signLifeCicleBehavior::update() {
    if (!pool || pool->destroyed()) pool = find("ObjectPool");
}

void signLifeCicleBehavior::restoreSignVariables() { startSequence(disableAfterNseconds()); }

Task signLifeCicleBehavior::disableAfterNseconds() {
    co_await wait(1.5);
    // Looked at after the wait, since the pool can be destroyed during it.
    objectPool* owner = pool && !pool->destroyed() ? pool->get<objectPool>() : nullptr;
    if (!owner) {
        // The sign has no way out without its pool; it stays where it is rather than crash.
        log().warning("signLifeCicleBehavior on " + object().name() + " found no ObjectPool to return to");
        co_return;
    }
    owner->disableLowSpText(object());
}

} // namespace vigil
