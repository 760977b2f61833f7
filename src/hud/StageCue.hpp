#pragma once

#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

namespace vigil {

/// Tells the player what just happened before the upgrade screen comes up: "STAGE CLEARED" once
/// the stage's boss has fallen, "YOU FELL" once the knight has. The cue stands in the middle of
/// the screen (kept clear of the controls at the left) until the upgrade panel shows. The final fight has its own
/// endings (the credits, the lose screen) and no cue.
class StageCue : public Behavior {
public:
    static void describe(ClassBuilder<StageCue>& c);

    Ref pool;       // "ObjectPool", carrying objectPool and EnemySpawner
    Ref hero;       // the knight, held from the start: he is switched off when he dies
    Ref cleared;    // the cue for a fallen boss
    Ref fell;       // the cue for a fallen knight
    float minX = 0; // the cue's centre stands in the middle of the screen, but never left of this

    void start() override;
    void update() override;

private:
    void show(const Ref& cue);
    bool bossFell() const;

    bool shown_ = false;
    bool done_ = false;
};

} // namespace vigil
