#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"
#include "platform/core/vec.hpp"

#include <cstdint>

namespace vigil {

/// Walks a scene object towards a target at a steady speed. On an enemy this is the approach to
/// "EnemyTargetPos", halted while the knight fights or lies dead; on a cutscene actor (tag
/// "Dummy") it also hands over to the cutscene on arrival.
class patrolBehavior : public Behavior {
public:
    static void describe(ClassBuilder<patrolBehavior>& c);

    Ref targetPos;

private:
    Ref hero;

public:
    std::int32_t speed = 0;
    bool onlyX = false;

private:
    bool called = false;

public:
    void start() override;
    void update() override;

private:
    void stepTowards(Vec3 goal);
    void moveEnemy(Vec3 goal);
    void moveOther(Vec3 goal);
};

} // namespace vigil
