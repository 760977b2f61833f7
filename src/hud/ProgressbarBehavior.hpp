#pragma once

#include "hud/lastShown.hpp"
#include "platform/core/behavior.hpp"
#include "platform/core/classInfo.hpp"
#include "platform/core/ref.hpp"

#include <cstdint>

namespace vigil {

/// The stage progress on "ProgressBar": the coin readout, and the kills counted against the
/// stage's enemy quota as a bar (124 units when full) and a percentage. The final fight has no
/// quota: there the bar shows how much of the demon's HP is gone.
class ProgressbarBehavior : public Behavior {
public:
    static void describe(ClassBuilder<ProgressbarBehavior>& c);

    static constexpr std::int32_t kFullWidth = 124;

    Ref variables;    // "HeroVariables", looked up while not set
    Ref pool;         // carries the stage's EnemySpawner
    Ref progressBar;  // a UiRect; only its width changes
    Ref cash_txt;     // a TextLabel
    Ref progress_txt; // a TextLabel

    void start() override;
    void fixedUpdate() override;

    /// One more enemy counted; the enemy pool calls it on every regular kill.
    void updateProgressBar();
    /// Writes the coin readout at once, after a purchase.
    void updateCashManually();

    std::int32_t quota() const { return mobsPerStage; }
    std::int32_t kills() const { return counter; }

private:
    void readQuota();
    void writeCash();

    std::int32_t mobsPerStage = 0;
    std::int32_t counter = 0;
    bool warnedNoQuota_ = false;
    bool finalFight_ = false; // the bar shows the demon's wounds instead of the kills
    Ref demon_;
    hud::LastShown<2> shownCash_, shownPercent_;
};

} // namespace vigil
