#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

class enemyBehavior;

/// The opponent's bars, portrait and numbers under the top band: faded in while the knight is
/// engaged and out once he is not, through the panel group on its own object. The readouts stay
/// switched on all along, since each enemy finds them by name when it starts. In the final fight
/// the demon is the one opponent, and the panel shows it from the moment it comes until it falls.
class OpponentPanel : public Behavior {
public:
    static void describe(ClassBuilder<OpponentPanel>& c);

    Ref hero;               // the knight, carrying knightBehavior
    Ref pool;               // carries the stage's EnemySpawner; "ObjectPool" when not set
    Ref portrait;           // the opponent's portrait: an Image showing the kind's picture
    float fadeTime = 0.15f; // seconds of game time for a whole fade

    void start() override;
    void update() override;

private:
    /// The demon on the field, in the final fight only.
    enemyBehavior* finalBoss() const;
};

} // namespace vigil
