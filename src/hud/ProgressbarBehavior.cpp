#include "hud/ProgressbarBehavior.hpp"

#include "combat/EnemySpawner.hpp"
#include "combat/enemyBehavior.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace vigil {

void ProgressbarBehavior::describe(ClassBuilder<ProgressbarBehavior>& c) {
    using P = ProgressbarBehavior;
    c.field("variables", &P::variables).field("pool", &P::pool).field("progressBar", &P::progressBar);
    c.field("cash_txt", &P::cash_txt).field("progress_txt", &P::progress_txt);
    c.op("updateProgressBar", &P::updateProgressBar).op("updateCashManually", &P::updateCashManually);
}

void ProgressbarBehavior::start() {
    if (!variables) variables = find("HeroVariables");
    readQuota();
    counter = 0;
    const auto* spawner = pool ? pool->get<EnemySpawner>() : nullptr;
    finalFight_ = spawner && spawner->inFinalFight();
}

void ProgressbarBehavior::readQuota() {
    if (!pool) return;
    if (auto* spawner = pool->get<EnemySpawner>()) mobsPerStage = spawner->mobsPerStage;
}

namespace {
std::string cashText(std::int64_t coins) { return "$: " + std::to_string(coins); }
std::string percentText(std::int64_t percent) { return std::to_string(percent) + "%"; }
} // namespace

// Both readouts are asked every step and are this behaviour's alone: each is written only when
// its number (or its label) changed.
void ProgressbarBehavior::writeCash() {
    if (!variables) return;
    if (auto* hv = variables->get<HeroVariables>(); hv && shownCash_.changed({hv->coins, hud::identity(cash_txt)}))
        setText(cash_txt, cashText(hv->coins));
}

void ProgressbarBehavior::fixedUpdate() {
    if (!variables) variables = find("HeroVariables");
    // The spawner works its quota out in its own first step, which may come after ours in a
    // scene's creation order; until it has, ask again.
    if (mobsPerStage <= 0) readQuota();
    writeCash();

    auto* bar = progressBar ? progressBar->get<UiRect>() : nullptr;
    auto show = [&](std::int64_t width, std::int64_t percent) {
        if (bar) bar->width = static_cast<float>(width);
        if (shownPercent_.changed({percent, hud::identity(progress_txt)})) setText(progress_txt, percentText(percent));
    };

    // The final fight has no quota to fill: its bar is the demon's wounds, full when it falls.
    if (finalFight_) {
        // Kept once placed: the demon is switched off as it falls, and its last HP is 0.
        if (!demon_)
            if (const auto* spawner = pool ? pool->get<EnemySpawner>() : nullptr) demon_ = spawner->bossOnField();
        const auto* demon = demon_ ? demon_->get<enemyBehavior>() : nullptr;
        if (!demon || demon->maxHp <= 0) {
            show(0, 0);
            return;
        }
        const std::int64_t lost = std::clamp<std::int64_t>(std::int64_t{demon->maxHp} - demon->hp, 0, demon->maxHp);
        const std::int64_t width = lost * kFullWidth / demon->maxHp;
        show(width < 1 ? 0 : width, lost * 100 / demon->maxHp);
        return;
    }
    if (counter <= 0) {
        show(0, 0);
        return;
    }
    if (mobsPerStage <= 0) {
        // No quota to measure against: show no progress instead of dividing by zero.
        if (!warnedNoQuota_) {
            log().warning("ProgressbarBehavior: the stage's enemy quota is " + std::to_string(mobsPerStage) +
                          "; progress shown as 0%");
            warnedNoQuota_ = true;
        }
        show(0, 0);
        return;
    }
    if (counter > mobsPerStage) counter = mobsPerStage;
    const std::int64_t width = std::int64_t{counter} * kFullWidth / mobsPerStage;
    show(width < 1 ? 0 : width, std::int64_t{counter} * 100 / mobsPerStage);
}

void ProgressbarBehavior::updateProgressBar() { counter = plusOne(counter); }

void ProgressbarBehavior::updateCashManually() {
    if (!variables) variables = find("HeroVariables");
    writeCash();
}

} // namespace vigil
