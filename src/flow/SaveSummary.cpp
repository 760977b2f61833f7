#include "flow/SaveSummary.hpp"

#include "flow/EraseConfirm.hpp"
#include "hud/numberText.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/store/store.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <string>

namespace vigil {

namespace k = progressKey;

namespace {

// Figures the 44-pixel lines hold at 160 wide after "STAGE " and after "$".
constexpr std::size_t kStageFigures = 5;
constexpr std::size_t kCoinFigures = 10;

std::string stageText(std::int64_t stage, std::int64_t) { return "STAGE " + fittedNumber(stage, kStageFigures); }
std::string coinsText(std::int64_t coins, std::int64_t) { return "$" + fittedNumber(coins, kCoinFigures); }

void show(const Ref& holder, TextLabel::Format format, std::int64_t value) {
    if (auto* label = holder ? holder->get<TextLabel>() : nullptr) label->show(format, value);
}

// A save CONTINUE carries on: one it has accepted, or one a new game has just laid down.
bool continues(Store& s) {
    if (!s.hasKey(k::tag)) return false;
    const std::int32_t tag = s.getInt(k::tag);
    return tag == kTagValid || tag == kTagCleared;
}

} // namespace

void SaveSummary::describe(ClassBuilder<SaveSummary>& c) {
    c.field("panel", &SaveSummary::panel).field("stage_txt", &SaveSummary::stage_txt);
    c.field("coins_txt", &SaveSummary::coins_txt);
}

void SaveSummary::update() {
    Store& s = store();
    const bool shown = continues(s) && saveHoldsProgress(s);
    if (panel && panel->activeSelf() != shown) panel->setActive(shown);
    if (!shown) return;
    // As CONTINUE will load them: the stage at least the first, the coins inside their cap.
    show(stage_txt, stageText, std::max<std::int32_t>(s.getInt(k::stageNum), 1));
    show(coins_txt, coinsText, std::clamp(s.getInt(k::currentCoins), 0, HeroVariables::kCoinCap));
}

} // namespace vigil
