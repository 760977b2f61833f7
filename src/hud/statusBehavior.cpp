#include "hud/statusBehavior.hpp"

#include "combat/knightBehavior.hpp"
#include "hud/numberText.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"

#include <string>

namespace vigil {

namespace {

void show(const Ref& holder, TextLabel::Format format, std::int64_t a, std::int64_t b = 0) {
    if (!holder) return;
    if (auto* label = holder->get<TextLabel>()) label->show(format, a, b);
}

// Figures "DMG: +" and "CRIT: +" leave room for in their 44-pixel boxes at 160 wide: the damage
// cap's five in decimal, compact past that (a tampered save's agility).
constexpr std::size_t kStatusFigures = 5;

std::string damageText(std::int64_t v, std::int64_t) { return "DMG: +" + fittedNumber(v, kStatusFigures); }
std::string criticalText(std::int64_t v, std::int64_t) { return "CRIT: +" + fittedNumber(v, kStatusFigures); }

// A reference can still be set while its object is already destroyed, so both are checked before
// the component is asked for.
knightBehavior* knightOf(const Ref& hero) { return hero && !hero->destroyed() ? hero->get<knightBehavior>() : nullptr; }

} // namespace

void statusBehavior::describe(ClassBuilder<statusBehavior>& c) {
    using S = statusBehavior;
    c.field("variables", &S::variables).field("hero", &S::hero);
    c.field("strText", &S::strText)
        .field("critText", &S::critText)
        .field("hpText", &S::hpText)
        .field("spText", &S::spText);
}

void statusBehavior::start() {
    if (!variables) variables = find("HeroVariables");
    // The bases are read only here: without a knight at this point both stay 0 and the maxima come
    // from the levels alone.
    if (knightBehavior* knight = knightOf(hero)) {
        defaultHp = knight->defaultHp;
        defaultSp = knight->defaultSp;
    }
}

void statusBehavior::update() {
    if (!variables) variables = find("HeroVariables");
    auto* hv = variables ? variables->get<HeroVariables>() : nullptr;
    if (!hv) return;
    // Only this panel writes these two.
    if (shownStats_.changed({hv->damage, hv->critDamage, hud::identity(strText), hud::identity(critText)})) {
        setText(strText, damageText(hv->damage, 0));
        setText(critText, criticalText(hv->critDamage, 0));
    }
    if (knightBehavior* knight = knightOf(hero)) {
        hp = knight->hp;
        sp = knight->sp;
    }
    // The maxima as the knight computes them, worked out again only when what they come from
    // changed.
    if (maxima_.changed(
            {hv->hpLvl, hv->spLvl, defaultHp, defaultSp, static_cast<std::int64_t>(balanceRevision(*this))})) {
        const Balance& rules = balanceOf(*this);
        maxHp_ = rules.knightMaxHp(defaultHp, hv->hpLvl);
        maxSp_ = rules.knightMaxSp(defaultSp, hv->spLvl);
    }
    // The knight writes the same labels with the same format, in his own step: the label itself
    // keeps what it shows, so the text is made once for both and whoever writes last stands.
    constexpr auto barText = fittedFractionIn<knightBehavior::kBarLabelCharacters>;
    show(hpText, barText, hp, maxHp_);
    show(spText, barText, sp, maxSp_);
}

} // namespace vigil
