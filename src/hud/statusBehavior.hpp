#pragma once

#include "hud/lastShown.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

/// The hero's damage, critical bonus, HP and SP as texts. Keeps the last HP and SP it read once
/// the knight is gone.
class statusBehavior : public Behavior {
public:
    static void describe(ClassBuilder<statusBehavior>& c);

    Ref variables; // "HeroVariables", looked up while not set
    Ref hero;      // the knight, carrying knightBehavior
    Ref strText;
    Ref critText;
    Ref hpText;
    Ref spText;

    void start() override;
    void update() override;

private:
    std::int32_t defaultHp = 0;
    std::int32_t defaultSp = 0;
    std::int32_t hp = 0;
    std::int32_t sp = 0;
    std::int32_t maxHp_ = 0;
    std::int32_t maxSp_ = 0;
    hud::LastShown<4> shownStats_;
    hud::LastShown<5> maxima_;
};

} // namespace vigil
