#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <string>

namespace vigil {

/// A pooled slime or blood piece, coin or explosion. Pieces and coins go back to the pool 1.5 s
/// into their life cycle; an explosion only when its animation calls addToPoolImmediate.
class debrisBehavior : public Behavior {
public:
    static void describe(ClassBuilder<debrisBehavior>& c);

    Ref pool;        // "ObjectPool", looked up while not set
    std::string tag; // "slime", "blood", "coin" or "explosion"

    void start() override;
    void update() override;

    /// Starts the 1.5 s life cycle; the pool calls it by name on a reused member.
    void lifeCicle();
    void addToPoolImmediate();
    void restartLifeCicle();

private:
    Task lifeCicleSequence();
};

} // namespace vigil
