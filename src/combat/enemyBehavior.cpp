#include "combat/enemyBehavior.hpp"

#include "combat/knightBehavior.hpp"
#include "combat/patrolBehavior.hpp"
#include "hud/numberText.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "pools/hitFeel.hpp"
#include "pools/objectPool.hpp"
#include "scenery/CameraShake.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

namespace vigil {

namespace {

constexpr float kShortestStrike = 0.1f;
constexpr float kDefaultStrike = 3.0f;
constexpr std::int64_t kBarWidth = 75;
// Characters the shared labels beside the bars hold at 160 wide: "value/maximum" is written in
// decimal up to this, compact past it.
constexpr std::size_t kBarLabelCharacters = 11;

// The shortest text that reads back as the same float: "1", "0.92", "2.5".
std::string shortFloat(float v) {
    // 32 characters hold the shortest form of any float, so the error code is not examined. r.ptr
    // marks the end, as to_chars writes no terminator.
    std::array<char, 32> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return std::string(buf.data(), r.ptr);
}

void setWidth(const Ref& bar, float width) {
    if (!bar) return;
    if (auto* rect = bar->get<UiRect>()) rect->width = width;
}

// The bar's share of 75 units; no clamping, so a value above its maximum overdraws.
float barWidth(std::int32_t value, std::int32_t max) {
    // Testing max also avoids a division by zero. 50 of 120 gives 3750 / 120 = 31 in whole units,
    // while 1 of 100 gives 0 and an empty bar.
    if (value < 1 || max == 0) return 0;
    const std::int64_t q = std::int64_t{value} * kBarWidth / max;
    return q < 1 ? 0.0f : static_cast<float>(q);
}

// Fills only an empty reference, so one that is already set wins, and a lookup that found nothing
// is tried again on the next call.
void resolve(Ref& ref, const Behavior& self, std::string_view name) {
    if (!ref) ref = self.find(name);
}

} // namespace

EnemyClass enemyClassOf(const enemyBehavior& enemy) {
    if (enemy.tag == kFinalBossTag) return EnemyClass::FinalBoss;
    return enemy.boss ? EnemyClass::Boss : EnemyClass::Regular;
}

void enemyBehavior::describe(ClassBuilder<enemyBehavior>& c) {
    c.field("variables", &enemyBehavior::variables).field("pool", &enemyBehavior::pool);
    c.field("tag", &enemyBehavior::tag).field("lvl", &enemyBehavior::lvl);
    c.field("hpBar", &enemyBehavior::hpBar).field("hpText", &enemyBehavior::hpText);
    c.field("spBar", &enemyBehavior::spBar).field("spText", &enemyBehavior::spText);
    c.field("hp", &enemyBehavior::hp)
        .field("defaultHp", &enemyBehavior::defaultHp)
        .field("maxHp", &enemyBehavior::maxHp);
    c.field("sp", &enemyBehavior::sp)
        .field("defaultSp", &enemyBehavior::defaultSp)
        .field("maxSp", &enemyBehavior::maxSp);
    c.field("attackTime", &enemyBehavior::attackTime).field("defaultDamage", &enemyBehavior::defaultDamage);
    c.field("boss", &enemyBehavior::boss)
        .field("portrait", &enemyBehavior::portrait)
        .field("debris", &enemyBehavior::debris);
    c.op("recalcHpSpDamageReward", &enemyBehavior::recalcHpSpDamageReward);
    c.op("manageAttackTime", &enemyBehavior::manageAttackTime);
    c.op("dealDamage", &enemyBehavior::dealDamage);
    c.op("dealCriticalDamage", &enemyBehavior::dealCriticalDamage);
    c.op("dealMagicDamage", &enemyBehavior::dealMagicDamage);
    c.op("dealMagicDoubleDamageForAll", &enemyBehavior::dealMagicDoubleDamageForAll);
    c.op("respawnEnemy", &enemyBehavior::respawnEnemy);
    c.op("resetAnimation", &enemyBehavior::resetAnimation);
}

// --- set-up and level scaling --------------------------------------------------------------------

void enemyBehavior::start() {
    resolve(variables, *this, "HeroVariables");
    resolve(pool, *this, "ObjectPool");
    resolve(hpBar, *this, "EnemyHp");
    resolve(hpText, *this, "EnemyHp_txt");
    resolve(spBar, *this, "EnemySp");
    resolve(spText, *this, "EnemySp_txt");
    recalcHpSpDamageReward();
    // Only an exact zero counts as no interval given.
    if (attackTime == 0.0f) attackTime = kDefaultStrike;
    animator = object().get<Animator>();
}

void enemyBehavior::recalcHpSpDamageReward() {
    // The demon is tuned by hand for the final fight, so the level does not touch it.
    const bool scaled = tag != kFinalBossTag;
    const Balance& rules = balanceOf(*this);
    maxHp = scaled ? rules.enemyMaxHp(defaultHp, lvl) : defaultHp;
    maxSp = scaled ? rules.enemyMaxSp(defaultSp, lvl) : defaultSp;
    hp = maxHp;
    sp = maxSp;
    damage = scaled ? rules.enemyDamage(defaultDamage, lvl) : defaultDamage;
    reward = rules.enemyCoins(lvl);
    reward_sp = rules.enemySpReward(lvl);
}

void enemyBehavior::manageAttackTime(std::int32_t level) {
    if (tag == kFinalBossTag) return;
    // Single precision on purpose: at level 45 a 1 s interval lands just above the floor.
    const float faster = static_cast<float>(level) / balanceOf(*this).enemies.levelsPerSecondFaster;
    const float shortened = attackTime - faster;
    if (shortened > kShortestStrike) {
        attackTime = shortened;
        return;
    }
    log().info(shortFloat(attackTime) + " - " + shortFloat(faster));
    attackTime = kShortestStrike;
}

// Keeps attackTime as already shortened. speedApplier stays too, because it must go on matching
// the speeds the buff has left on the animator and the patrol.
void enemyBehavior::respawnEnemy() {
    range = false;
    death = false;
    recalcHpSpDamageReward();
}

void enemyBehavior::resetAnimation() {
    if (animator) animator->setInteger("AnimState", 0);
}

// --- per step ------------------------------------------------------------------------------------

void enemyBehavior::fixedUpdate() {
    resolve(variables, *this, "HeroVariables");
    applySpeedBuff();
    // Whichever engaged enemy writes last in the step owns the one shared pair of bars.
    if (SceneObject* o = find(hpBarName_)) hpBar = o;
    if (SceneObject* o = find(spBarName_)) spBar = o;
    if (!range) return;
    refreshBars();
}

void enemyBehavior::applySpeedBuff() {
    const auto* hv = variables ? variables->get<HeroVariables>() : nullptr;
    // Acts only when the flag changes. The factors work on the current speeds, so applying them
    // every step would double the speed again and again.
    if (!hv || hv->speedMultiplier == speedApplier) return;
    speedApplier = hv->speedMultiplier;
    auto* patrol = object().get<patrolBehavior>();
    if (speedApplier) {
        if (animator) animator->speed *= 2.0f;
        if (patrol) patrol->speed = saturate(std::int64_t{patrol->speed} * 2);
    } else {
        if (animator) animator->speed *= 0.5f;
        // Whole-number halving undoes the doubling exactly, 3 to 6 and back to 3, provided the
        // doubling did not saturate and nothing else changed the speed meanwhile.
        if (patrol) patrol->speed /= 2;
    }
}

void enemyBehavior::refreshBars() {
    // Every engaged enemy writes the shared bars each step, the last one's texts staying: each
    // keeps its own two texts and words them again only when its values changed.
    if (hp != labelledHp_ || maxHp != labelledMaxHp_) {
        hpLabel_ = fittedFraction(hp, maxHp, kBarLabelCharacters);
        labelledHp_ = hp;
        labelledMaxHp_ = maxHp;
    }
    if (sp != labelledSp_ || maxSp != labelledMaxSp_) {
        spLabel_ = fittedFraction(sp, maxSp, kBarLabelCharacters);
        labelledSp_ = sp;
        labelledMaxSp_ = maxSp;
    }
    setWidth(hpBar, barWidth(hp, maxHp));
    setText(hpText, hpLabel_);
    setWidth(spBar, barWidth(sp, maxSp));
    setText(spText, spLabel_);
}

// --- the strike cycle ----------------------------------------------------------------------------

void enemyBehavior::contactBegin(SceneObject& other) {
    if (other.tag() != "Knight") return;
    range = true;
    // No check for a cycle already waiting: touching again starts a second one beside it.
    startSequence(makeAttack());
}

void enemyBehavior::contactEnd(SceneObject& other) {
    if (other.tag() == "Knight") range = false;
}

Task enemyBehavior::makeAttack() {
    // Tested once per round, before the wait: contactEnd() does not call off a strike already
    // waiting, but the round after it stops here.
    if (!range || death) co_return;
    co_await wait(attackTime);
    // Contact is recognised by the tag "Knight", while the damage goes to the knightBehavior on
    // the object found as "Hero".
    SceneObject* hero = find("Hero");
    auto* knight = hero ? hero->get<knightBehavior>() : nullptr;
    // Returning here starts no further round, so this cycle ends with the knight's death.
    if (!knight || knight->death) co_return;
    knight->takeEnemyDamage(damage);
    // The strike may have ended the fight in a way that switched this enemy off.
    if (object().activeInHierarchy()) startSequence(makeAttack());
}

// --- taking damage -------------------------------------------------------------------------------

void enemyBehavior::dealDamage(std::int32_t knightDamage) { takeHit(Hit::Regular, knightDamage); }
void enemyBehavior::dealCriticalDamage(std::int32_t knightDamage) { takeHit(Hit::Critical, knightDamage); }

void enemyBehavior::dealMagicDamage(std::int32_t knightDoubleDamage, std::int32_t count) {
    (void)count;
    takeHit(Hit::Magic, knightDoubleDamage);
}

// Passes the amount on unchanged: nothing is doubled here, and only this enemy is hit.
void enemyBehavior::dealMagicDoubleDamageForAll(std::int32_t knightDoubleDamage, std::int32_t count) {
    dealMagicDamage(knightDoubleDamage, count);
}

objectPool* enemyBehavior::poolBehavior() {
    resolve(pool, *this, "ObjectPool");
    return pool ? pool->get<objectPool>() : nullptr;
}

void enemyBehavior::takeHit(Hit hit, std::int32_t amount) {
    SceneObject& self = object();
    if (objectPool* p = poolBehavior()) {
        if (debris == "slime")
            p->createSlimeDebris(self);
        else
            p->createBloodDebris(self);
        switch (hit) {
        case Hit::Regular:
            p->createRegularDamageText(self, amount);
            break;
        case Hit::Critical:
            p->createCriticalDamageText(self, amount);
            break;
        case Hit::Magic:
            p->createMagicDamageText(self, amount);
            p->createDoubleStrifeEffect(self);
            break;
        }
    } else {
        log().warning("enemyBehavior: \"" + self.path() + "\" has no ObjectPool, hit shown without effects");
    }

    const std::int64_t left = std::int64_t{hp} - amount;
    if (left <= 0)
        die(hit);
    else
        hp = saturate(left);
    if (animator) animator->setInteger("AnimState", 1);
    hitFeel::strikeLanded(*this, hit == Hit::Critical);
}

void enemyBehavior::die(Hit hit) {
    SceneObject& self = object();
    hp = 0;
    setWidth(hpBar, 0);
    setText(hpText, fittedFraction(0, maxHp, kBarLabelCharacters));
    sp = 0;
    setWidth(spBar, 0);
    setText(spText, fittedFraction(0, maxSp, kBarLabelCharacters));
    death = true;

    objectPool* p = poolBehavior();
    if (p) {
        p->createExplosion(self);
        p->createCoins(self);
    }
    // The skill pays coins only: SP would let it pay for itself.
    if (hit != Hit::Magic) {
        SceneObject* hero = find("Hero");
        if (auto* knight = hero ? hero->get<knightBehavior>() : nullptr) knight->rewardSp(reward_sp);
    }
    resolve(variables, *this, "HeroVariables");
    auto* hv = variables ? variables->get<HeroVariables>() : nullptr;
    if (hv) hv->giveReward(reward);
    SceneObject* camera = find("Main Camera");
    if (auto* shake = camera ? camera->get<CameraShake>() : nullptr) shake->shakeDuration = CameraShake::kShakeSeconds;
    if (hv) hv->playCoinsFx();

    // Last: the pool switches this enemy off and may place the next one at once.
    if (!p) return;
    if (hit == Hit::Magic)
        p->disableEnemyByMagic(self);
    else
        p->disableEnemy(self);
}

} // namespace vigil
