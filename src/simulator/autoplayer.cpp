#include "simulator/autoplayer.hpp"

#include "combat/enemyBehavior.hpp"
#include "combat/knightBehavior.hpp"
#include "hud/SpecialButtonBehavior.hpp"
#include "hud/hudMath.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/sceneCatalogue.hpp"
#include "platform/core/world.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <cctype>

namespace vigil {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The buy buttons of an upgrade panel, under its "main" group.
std::string_view buyButton(autoplay::Item item) {
    switch (item) {
    case autoplay::Item::Strength:
        return "main/StrButton";
    case autoplay::Item::Agility:
        return "main/AgiButton";
    case autoplay::Item::Hp:
        return "main/HpButton";
    case autoplay::Item::Sp:
        return "main/SpButton";
    case autoplay::Item::Heal:
        return "main/HealButton";
    case autoplay::Item::DoubleDamage:
        return "main/DdamageButton";
    case autoplay::Item::Sword:
        return "main/SwordButton";
    }
    return "";
}

// The foes met lately, as a running average: recent ones weigh most, as in a player's memory.
void remember(autoplay::Foe& foe, double& seen, const Autoplayer::Sighting& s) {
    const double w = seen < 1 ? 1.0 : 0.2;
    foe.hp += (s.maxHp - foe.hp) * w;
    foe.damage += (s.damage - foe.damage) * w;
    foe.interval += (s.interval - foe.interval) * w;
    seen += 1;
}

} // namespace

Autoplayer::Autoplayer(Engine& engine, Policy policy) : engine_(engine), policy_(std::move(policy)) {
    boss_ = {40, 2, 3};
    // The demon as its template says, until the player has met him: what a player reads of the
    // final boss before the first fight.
    if (SceneObject* t = engine_.world.prefab("boss_demon"))
        if (const auto* eb = t->get<enemyBehavior>())
            demon_ = {double(eb->defaultHp), double(eb->defaultDamage), eb->attackTime};
}

HeroVariables* Autoplayer::hero() const {
    SceneObject* o = heroState_.get();
    return o ? o->get<HeroVariables>() : nullptr;
}

// The knight, also once he has fallen and is switched off (his `death` tells).
knightBehavior* Autoplayer::knight() const {
    SceneObject* o = heroObject_.get();
    return o ? o->get<knightBehavior>() : nullptr;
}

bool Autoplayer::on(const Ref& r) {
    const SceneObject* o = r.get();
    return o && o->activeInHierarchy() && !o->destroyed();
}

void Autoplayer::sceneChanged() {
    World& w = engine_.world;
    lastScene_ = w.sceneName();
    place_ = placeOf(lastScene_);
    wasEngaged_ = false;
    heroState_ = w.findAny("HeroVariables");
    heroObject_ = w.findAny("Hero");
    upgradePanel_ = w.findAny("UpgradePanel");
    skillsWindow_ = w.findAny("BottomPanel/KnightIngameUpgrade");
    skillButton_ = w.findAny("BottomPanel/SkillDdamageBtn");
}

Autoplayer::Place Autoplayer::placeOf(const std::string& scene) const {
    const std::string s = lower(scene);
    if (s == "scene_enter" || s == "scene_enter_double") return Place::Title;
    if (s == "scene_cutscene") return Place::Cutscene;
    if (s == "scene_final_fight") return Place::FinalFight;
    if (s == "scene_credits") return Place::Credits;
    if (engine_.world.scenes().stageNumber(s) > 0) return Place::Stage;
    return Place::Elsewhere;
}

// A tap at the centre of a switched-on control, as a finger would give it. When something else
// (a panel, a window) is on top there, the finger would hit that instead, so nothing is tapped.
bool Autoplayer::tap(std::string_view name) {
    World& world = engine_.world;
    SceneObject* o = world.find(name);
    if (!o) return false;
    const auto rect = world.screenRect(*o);
    if (!rect) return false;
    const float x = rect->left + rect->width / 2, y = rect->top + rect->height / 2;
    if (world.hitTest(x, y) != o) return false;
    engine_.input.queueTap({x, y});
    return true;
}

void Autoplayer::tell(std::string_view what) {
    if (onAction) onAction(what);
}

autoplay::Shop Autoplayer::shop() const {
    autoplay::Shop s;
    s.balance = &balanceOf(engine_);
    if (const HeroVariables* h = hero()) {
        s.str = h->strLvl, s.agi = h->agiLvl, s.hp = h->hpLvl, s.sp = h->spLvl;
        s.heal = h->skillHealLvl, s.doubleDamage = h->skillDoubleDamageLvl, s.sword = h->swordLvl;
        s.healUnlocked = h->skillHealActive, s.doubleDamageUnlocked = h->skillDoubleDamageActive;
        s.strMax = h->strMax, s.agiMax = h->agiMax, s.hpMax = h->hpMax, s.spMax = h->spMax;
        s.healMax = h->maxHealLvl, s.doubleDamageMax = h->maxDoubleDamageLvl, s.swordMax = h->swordMaxLvl;
        s.coins = h->coins;
        // The stage's quota and a kill's SP as the spawner and the enemies work them out.
        const Balance& rules = balanceOf(engine_);
        const double m = std::max(h->mobLvl, 0);
        const double divisor =
            m < rules.stages.quotaGentlerFromLevel ? rules.stages.quotaEarlyDivisor : rules.stages.quotaLateDivisor;
        s.quota = m < 1 ? rules.stages.quotaAtLevel0 : rules.stages.levelStep.estimate(m) * ((divisor + 1) / divisor);
        s.spPerKill = std::max(1.0, rules.enemies.spByKill.estimate(m));
    }
    if (const knightBehavior* k = knight()) s.knightBaseHp = k->defaultHp, s.knightBaseSp = k->defaultSp;
    s.tapsPerSecond = policy_.tapsPerSecond;
    s.regular = regular_;
    s.boss = boss_;
    // A few stages before the warp the final fight is what the purchases are for.
    if (const HeroVariables* h = hero(); h && policy_.warpAtStage > 0 && h->currentLvl >= policy_.warpAtStage - 3)
        s.finalBoss = demon_;
    if (const SceneObject* btn = skillButton_.get())
        if (const auto* sb = btn->get<SpecialButtonBehavior>(); sb && sb->fillSpeed() > 0)
            s.skillRefill = SpecialButtonBehavior::kCharged / sb->fillSpeed();
    return s;
}

std::optional<autoplay::Choice> Autoplayer::nextPurchase(const autoplay::Shop& s) const {
    using autoplay::Item;
    // A player who just fell takes more HP before anything else, while the coins allow.
    if (diedInStage_ && policy_.hpAfterDeath > 0 && !autoplay::capped(s, Item::Hp)) {
        const double wanted = static_cast<double>(policy_.hpAfterDeath) * lastStrikeTaken_;
        const double maxHp = s.knightBaseHp + static_cast<double>(s.hp) * s.hp + 1;
        if (maxHp < wanted && hud::affordable(s.coins, autoplay::price(s, Item::Hp)))
            return autoplay::Choice{Item::Hp, true};
    }
    if (policy_.buy == Policy::Buy::Planner) return autoplay::plan(s, policy_.spendSurplus);
    return autoplay::choose(s, policy_.buy);
}

void Autoplayer::watchEngagement() {
    knightBehavior* k = knight();
    const bool engaged = k && k->range;
    if (engaged && !wasEngaged_) {
        SceneObject* e = k->currentEnemy();
        const enemyBehavior* eb = e ? e->get<enemyBehavior>() : nullptr;
        if (eb) {
            Sighting s{eb->tag, enemyClassOf(*eb) != EnemyClass::Regular, eb->maxHp, eb->strikeDamage(),
                       eb->attackTime};
            lastStrikeTaken_ = s.damage;
            if (s.kind == "bossDemon")
                demon_ = {double(s.maxHp), double(s.damage), s.interval}, demonSeen_ = true;
            else if (s.boss)
                boss_ = {double(s.maxHp), double(s.damage), s.interval};
            else
                remember(regular_, regularSeen_, s);
            if (onEngaged) onEngaged(s);
        }
    }
    wasEngaged_ = engaged;
    if (k && k->death) diedInStage_ = true;
}

void Autoplayer::beforeFrame(double now) {
    // A reload of the same stage (after a death) empties the references to the old objects.
    if (engine_.world.sceneName() != lastScene_ || !heroState_ ||
        ((place_ == Place::Stage || place_ == Place::FinalFight) && !heroObject_))
        sceneChanged();
    const Place where = place_;
    // A stage cleared starts a clean slate; a reload after a death keeps the memory of it
    // until the next purchase round is over.
    if (const HeroVariables* h = hero()) {
        if (h->currentLvl > stageSeen_) diedInStage_ = false;
        stageSeen_ = h->currentLvl;
    }
    if (where == Place::Stage || where == Place::FinalFight) {
        watchEngagement();
        // The shops buy one level a frame, as fast as a finger runs down a list.
        if (on(upgradePanel_) && shopIn("UpgradePanel", "NextStageBtn")) return;
        if (on(skillsWindow_) && shopIn("KnightIngameUpgrade", "KnightIngameUpgrade/CloseBtn")) return;
    }
    if (now + 1e-9 >= nextThink_) {
        nextThink_ = now + policy_.thinkEvery;
        think(where);
    }
    // The attack control, at the policy's pace, while an enemy is there to be struck.
    if ((where == Place::Stage || where == Place::FinalFight) && policy_.tapsPerSecond > 0 &&
        now + 1e-9 >= nextStrike_) {
        const knightBehavior* k = knight();
        if (k && on(heroObject_) && k->range && engine_.clock.timeScale() > 0) {
            if (tap("AttackBtn")) nextStrike_ = now + 1.0 / policy_.tapsPerSecond;
        }
    }
}

void Autoplayer::think(Place where) {
    switch (where) {
    case Place::Title:
        tap("ContinueBtn");
        break;
    case Place::Cutscene:
        tap("Button");
        break;
    case Place::Stage:
        fight(false);
        break;
    case Place::FinalFight:
        fight(true);
        break;
    case Place::Credits:
        lostAtStage_ = 0;
        if (policy_.afterVictory == Policy::AfterVictory::Stop)
            done_ = true;
        else if (tap("RebirthBtn"))
            tell("rebirth");
        break;
    case Place::Elsewhere:
        break;
    }
}

// An open window of the bottom panel: buy what it was opened for, or close it.
bool Autoplayer::handleWindows() {
    World& w = engine_.world;
    if (w.find("DoubleSpeedWindow")) {
        if (tap("doubleSpeedNoAdsPurchaseBtn") || tap("doubleSpeedAdsPurchaseBtn"))
            tell("buff_speed");
        else
            tap("CancelBtn");
        return true;
    }
    if (w.find("AutoAttackWindow")) {
        if (tap("autoAttackNoAdsPurchaseBtn") || tap("autoAttackAdsPurchaseBtn"))
            tell("buff_auto");
        else
            tap("CancelBtn");
        return true;
    }
    if (w.find("FinalFightWindow")) {
        if (tap("WarpBtn"))
            tell("warp");
        else
            tap("CancelBtn");
        return true;
    }
    return false;
}

// One purchase in an open upgrade panel, or the way out when the rule wants nothing more. True
// while the panel keeps the player busy.
bool Autoplayer::shopIn(std::string_view panel, std::string_view leave) {
    const autoplay::Shop s = shop();
    const auto choice = nextPurchase(s);
    if (choice && choice->affordable) {
        if (tap(std::string(panel) + "/" + std::string(buyButton(choice->item)))) return true;
    }
    // The readout still rolling up to the balance: a player waits to see what he has.
    if (const HeroVariables* h = hero(); h && h->coins < h->current_coins) return true;
    if (diedInStage_ && panel == "UpgradePanel") diedInStage_ = false;
    tap(leave);
    return true;
}

void Autoplayer::fight(bool finalFight) {
    World& w = engine_.world;
    HeroVariables* h = hero();
    knightBehavior* k = knight();
    if (!h) return;
    if (handleWindows()) return;
    if (finalFight && w.find("RebirthBtn")) {
        // The lose screen: the knight fell to the demon.
        lostAtStage_ = h->currentLvl;
        if (policy_.afterLoss == Policy::AfterLoss::Rebirth) {
            if (tap("RebirthBtn")) tell("rebirth"), lostAtStage_ = 0;
        } else if (tap("MenuBtn")) {
            tell("menu");
        }
        return;
    }
    if (!k || k->death) return;

    if (policy_.doubleDamage && h->skillDoubleDamageActive && k->range &&
        k->sp >= balanceOf(engine_).doubleDamageSp(h->skillDoubleDamageLvl)) {
        SceneObject* btn = w.find("SkillDdamageBtn");
        const auto* sb = btn ? btn->get<SpecialButtonBehavior>() : nullptr;
        if (sb && sb->ready && tap("SkillDdamageBtn")) {
            tell("skill_double_damage");
            return;
        }
    }
    if (policy_.healBelow > 0 && h->skillHealActive && k->hp < policy_.healBelow * k->currentMaxHp() &&
        k->sp >= balanceOf(engine_).healAmount(h->skillHealLvl)) {
        SceneObject* btn = w.find("SkillHealBtn");
        const auto* sb = btn ? btn->get<SpecialButtonBehavior>() : nullptr;
        if (sb && sb->ready && tap("SkillHealBtn")) {
            tell("skill_heal");
            return;
        }
    }
    if (finalFight) return;

    std::int64_t reserve = policy_.buffReserve;
    if (policy_.buffReserveUpgrade) {
        // What the next upgrade costs: the one saved up for, or else the cheapest.
        const autoplay::Shop s = shop();
        std::int64_t next = 0;
        if (const auto c = nextPurchase(s))
            next = autoplay::price(s, c->item);
        else
            for (autoplay::Item i : autoplay::kItems)
                if (!autoplay::capped(s, i) && (next == 0 || autoplay::price(s, i) < next))
                    next = autoplay::price(s, i);
        reserve += next;
    }
    const std::int64_t buff = balanceOf(engine_).buffPriceUncapped(h->strLvl) + reserve;
    if (policy_.speedBuff && !h->speedMultiplier && hud::affordable(h->coins, buff) && tap("BuffSpeedBtn")) return;
    if (policy_.autoBuff && !h->autoAttack && hud::affordable(h->coins, buff) && tap("BuffAutoBtn")) return;

    if (policy_.warpAtStage > 0 && h->currentLvl >= policy_.warpAtStage) {
        const bool grinding = policy_.afterLoss == Policy::AfterLoss::Grind && lostAtStage_ > 0 &&
                              h->currentLvl < lostAtStage_ + policy_.grindStages;
        const bool ready = !policy_.warpWhenReady || !demonSeen_ || autoplay::wins(shop(), demon_);
        if (!grinding && ready && tap("FinalFightBtn")) return;
    }
    if (policy_.shopInStage) {
        const auto choice = nextPurchase(shop());
        if (choice && choice->affordable) tap("SkillsBtn");
    }
}

} // namespace vigil
