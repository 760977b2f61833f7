/*
 * Moves an object towards a target each frame, under rules chosen by its tag. An enemy looks up
 * its target and the hero in start, and update holds it while the knight's range or death flag is
 * set. Other objects use the targetPos they were given, and a "Dummy" afterwards makes a single
 * call into its dummyDemon behaviour.
 */
#include "combat/patrolBehavior.hpp"

#include "combat/knightBehavior.hpp"
#include "platform/core/clock.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"

namespace vigil {

void patrolBehavior::describe(ClassBuilder<patrolBehavior>& c) {
    c.field("targetPos", &patrolBehavior::targetPos)
        .field("speed", &patrolBehavior::speed)
        .field("onlyX", &patrolBehavior::onlyX);
}

void patrolBehavior::start() {
    if (object().tag() != "Enemy") return;
    targetPos = find("EnemyTargetPos");
    hero = find("Hero");
}

// The step limit scales with frame time: speed 3 over a 0.02 s frame allows 0.06 units.
void patrolBehavior::stepTowards(Vec3 goal) {
    object().setPosition(moveTowards(object().position(), goal, static_cast<float>(speed) * clock().delta()));
}

void patrolBehavior::update() {
    // The goal is read afresh before every move: the target may itself be moving.
    if (object().tag() == "Enemy") {
        if (!hero) return;
        const auto* knight = hero->get<knightBehavior>();
        if (!knight) return;
        if (targetPos && object().position() != targetPos->position() && !knight->range && !knight->death && onlyX)
            moveEnemy(targetPos->position());
        return;
    }
    if (targetPos && object().position() != targetPos->position()) moveOther(targetPos->position());

    if (object().tag() != "Dummy") return;
    // This is a second step in the same frame, after moveOther, so both count towards a
    // free-moving dummy's pace.
    if (targetPos && object().position() != targetPos->position() && !onlyX) {
        stepTowards(targetPos->position());
        return;
    }
    // Also reached without a target or with onlyX set, before any arrival.
    if (called) return;
    called = true;
    invoke(object(), "setPosition", {}, "dummyDemon");
}

void patrolBehavior::moveEnemy(Vec3 goal) {
    const Vec3 here = object().position();
    stepTowards({goal.x, here.y, here.z});
}

void patrolBehavior::moveOther(Vec3 goal) {
    if (!onlyX) {
        stepTowards(goal);
        return;
    }
    const Vec3 here = object().position();
    stepTowards({goal.x, here.y, here.z});
}

} // namespace vigil
