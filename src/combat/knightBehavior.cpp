#include "combat/knightBehavior.hpp"

#include "combat/enemyBehavior.hpp"
#include "combat/weaponBehavior.hpp"
#include "flow/LevelDetails.hpp"
#include "hud/SpecialButtonBehavior.hpp"
#include "hud/numberText.hpp"
#include "platform/core/animator.hpp"
#include "platform/core/checked.hpp"
#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "pools/objectPool.hpp"
#include "pools/specialEffectBehavior.hpp"
#include "scenery/CameraShake.hpp"
#include "scenery/RandomSprite.hpp"
#include "state/balance.hpp"
#include "state/heroVariables.hpp"
#include "state/progressKeys.hpp"
#include "story/TutorialScreen.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vigil {

namespace k = progressKey;

void knightBehavior::describe(ClassBuilder<knightBehavior>& c) {
    using K = knightBehavior;
    c.field("variables", &K::variables).field("pool", &K::pool);
    c.field("hpBar", &K::hpBar).field("hpText", &K::hpText).field("spBar", &K::spBar).field("spText", &K::spText);
    c.field("strText", &K::strText).field("critText", &K::critText);
    c.field("hp", &K::hp).field("defaultHp", &K::defaultHp).field("sp", &K::sp).field("defaultSp", &K::defaultSp);
    c.field("range", &K::range).field("speedDouble", &K::speedDouble).field("weapon", &K::weapon);
    c.field("death", &K::death).field("scull", &K::scull).field("blood", &K::blood).field("bodyParts", &K::bodyParts);
    c.field("doubleDamageBtn", &K::doubleDamageBtn).field("healBtn", &K::healBtn);
    c.field("effectDoubleDamage", &K::effectDoubleDamage).field("effectHeal", &K::effectHeal);
    c.field("shadeEffect", &K::shadeEffect).field("portrait", &K::portrait);
    c.op("regularAttack", &K::regularAttack).op("specialAttack", &K::specialAttack).op("specialHeal", &K::specialHeal);
    c.op("takeEnemyDamage", &K::takeEnemyDamage).op("rewardSp", &K::rewardSp).op("restoreSp", &K::restoreSp);
    c.op("destroyHero", &K::destroyHero);
}

HeroVariables* knightBehavior::hero() const { return variables ? variables->get<HeroVariables>() : nullptr; }

void knightBehavior::refreshMaxima(const HeroVariables* hv) {
    const std::int32_t hpLvl = hv ? hv->hpLvl : 0;
    const std::int32_t spLvl = hv ? hv->spLvl : 0;
    // Asked every frame; the curves are worked out again only when what they come from changed.
    if (!maxima_.changed({hpLvl, spLvl, defaultHp, defaultSp, static_cast<std::int64_t>(balanceRevision(*this))}))
        return;
    const Balance& rules = balanceOf(*this);
    maxHp = rules.knightMaxHp(defaultHp, hpLvl);
    maxSp = rules.knightMaxSp(defaultSp, spLvl);
}

void knightBehavior::copyDamage(const HeroVariables* hv) {
    if (hv) {
        damage = hv->damage;
        crit_damage = hv->critDamage;
    }
}

void knightBehavior::setAnimState(std::int32_t value) {
    if (animator) animator->setInteger("AnimState", value);
}

void knightBehavior::storeSp() { store().setInt(k::sp, sp); }

void knightBehavior::shakeCamera() {
    if (SceneObject* camera = find("Main Camera"))
        if (auto* shake = camera->get<CameraShake>()) shake->shakeDuration = CameraShake::kShakeSeconds;
}

bool knightBehavior::inScene(std::string_view sceneName) const {
    const SceneObject* o = find(detailsName_);
    const auto* details = o ? o->get<LevelDetails>() : nullptr;
    return details && details->currentSceneName == sceneName;
}

// --- frames ----------------------------------------------------------------------------------------

void knightBehavior::start() {
    if (!variables) variables = find("HeroVariables");
    if (!hpBar) hpBar = find("HeroHp");
    if (!hpText) hpText = find("HeroHp_txt");
    if (!spBar) spBar = find("HeroSp");
    if (!spText) spText = find("HeroSp_txt");
    if (!strText) strText = find("str_txt");
    if (!critText) critText = find("crit_txt");

    refreshMaxima(hero());
    hp = maxHp;
    // Left unclamped above: the first frame lowers it on screen, the store keeps it until a write.
    // Below 0 only a tampered save goes, and no bar or text can show that.
    sp = store().hasKey(k::sp) ? std::max(store().getInt(k::sp), 0) : 0;
    copyDamage(hero());

    animator = object().get<Animator>();
    if (!range) setAnimState(1);
}

void knightBehavior::update() {
    if (!variables) variables = find("HeroVariables");
    HeroVariables* hv = hero();

    speedDouble = hv && hv->speedMultiplier;
    // Relative changes, so the speed from the scene data comes back exactly when the buff ends.
    if (animator && speedDouble && !speedApplier) {
        speedApplier = true;
        animator->speed *= 2.0f;
    } else if (animator && !speedDouble && speedApplier) {
        speedApplier = false;
        animator->speed *= 0.5f;
    }

    refreshMaxima(hv);
    drawBar(hpBar, hpText, hp, maxHp);
    drawBar(spBar, spText, sp, maxSp);
    copyDamage(hv);

    if (hv && hv->autoAttack && !autoActive) {
        autoActive = true;
        startSequence(activateAutoAttack());
    }
}

void knightBehavior::drawBar(const Ref& bar, const Ref& text, std::int32_t& value, std::int32_t max) {
    std::int32_t width = 0;
    if (value >= 1) {
        value = std::min(value, max);
        // A maximum of 0 or less only comes from broken scene data; the bar stays empty then.
        if (max > 0) width = static_cast<std::int32_t>(std::int64_t{value} * kBarWidth / max);
        if (width < 1) width = 0;
    }
    if (bar)
        if (auto* rect = bar->get<UiRect>()) rect->width = static_cast<float>(width);
    if (text)
        if (auto* label = text->get<TextLabel>())
            // The same format as the status panel's, which shows the same numbers in the same
            // label: the text is then made only when they change.
            label->show(fittedFractionIn<kBarLabelCharacters>, value, max);
}

// --- contacts --------------------------------------------------------------------------------------

void knightBehavior::showPortraitOf(const SceneObject& foeObject) {
    const auto* foe = foeObject.get<enemyBehavior>();
    if (!foe || !portrait) return;
    if (foe->portrait.empty()) {
        // Once per kind: a template that forgot its portrait shows the last one met.
        if (std::find(noPortraitTold_.begin(), noPortraitTold_.end(), foe->tag) == noPortraitTold_.end()) {
            noPortraitTold_.push_back(foe->tag);
            log().warning("enemy kind \"" + foe->tag + "\" (\"" + foeObject.name() +
                          "\") has no portrait in its template: the last portrait stays");
        }
        return;
    }
    // The kind's own picture, named in its template; the empty portrait is the list's first.
    if (auto* image = portrait->get<Image>()) image->picture = foe->portrait;
}

bool knightBehavior::striking() const { return animator && animator->getInteger("AnimState") == 2; }

void knightBehavior::contactBegin(SceneObject& other) {
    if (other.tag() != "Enemy") return;
    std::erase(touching_, Ref(&other));
    touching_.emplace_back(&other);
    enemy = &other;
    range = true;
    // A strike under way plays out; its end stands him at 0 while an enemy is there.
    if (!striking()) setAnimState(0);
    showPortraitOf(other);
}

void knightBehavior::contactEnd(SceneObject& other) {
    if (other.tag() != "Enemy") return;
    std::erase_if(touching_, [&](const Ref& r) { return !r || r.get() == &other || !r->activeInHierarchy(); });
    if (!touching_.empty()) {
        // Another enemy still touches him and keeps striking: it becomes his target, and he
        // stays to fight it.
        enemy = touching_.back();
        showPortraitOf(*enemy);
        return;
    }
    enemy = Ref{};
    range = false;
    // A killing blow ends the contact inside the strike: the strike pose still plays, and its
    // end sets him walking (AnimationBreaker), so the last strike is seen like every other.
    if (!striking()) setAnimState(1);
    if (portrait)
        if (auto* pictures = portrait->get<RandomSprite>()) pictures->changeEnemyPortrait(0);
}

// --- strikes ---------------------------------------------------------------------------------------

void knightBehavior::regularAttack() {
    // The first strike of the first stage takes the tutorial hint away, even from a dead knight.
    if (inScene("scene_1"))
        if (SceneObject* tutorial = find("Tutorial"))
            if (auto* screen = tutorial->get<TutorialScreen>(); screen && screen->message) screen->hideMessage();

    if (death) return;

    setAnimState(2);
    if (weapon)
        if (auto* sword = weapon->get<weaponBehavior>()) sword->showWeaponAnimation();
    if (pool)
        if (auto* p = pool->get<objectPool>()) p->createRegularSlash(object());
    if (HeroVariables* hv = hero()) hv->playSwordFx();

    if (!enemy) return;
    auto* foe = enemy->get<enemyBehavior>();
    if (!foe) return;
    // A critical strike is two equal throws of a die (six-sided, as the game ships).
    const std::int32_t sides = balanceOf(*this).knight.criticalOneIn;
    const std::int32_t a = random().range(0, sides);
    const std::int32_t b = random().range(0, sides);
    if (a != b)
        foe->dealDamage(damage);
    else
        foe->dealCriticalDamage(saturate(std::int64_t{damage} + crit_damage));
}

Task knightBehavior::activateAutoAttack() {
    const HeroVariables* hv = hero();
    if (!hv || !hv->autoAttack) {
        autoActive = false;
        co_return;
    }
    if (range) regularAttack();
    co_await wait(balanceOf(*this).buffs.autoAttackEvery);
    startSequence(activateAutoAttack());
}

// --- skills ----------------------------------------------------------------------------------------

bool knightBehavior::paySp(std::int32_t cost) {
    if (std::int64_t{sp} - cost < 0) {
        if (HeroVariables* hv = hero()) hv->playThudFx();
        if (pool)
            if (auto* p = pool->get<objectPool>()) p->createSignLowSpText(object());
        return false;
    }
    sp -= cost;
    storeSp();
    return true;
}

void knightBehavior::specialAttack() {
    auto* button = doubleDamageBtn ? doubleDamageBtn->get<SpecialButtonBehavior>() : nullptr;
    HeroVariables* hv = hero();
    if (!button || !button->ready || !hv) return;

    const Balance& rules = balanceOf(*this);
    const std::int32_t level = hv->skillDoubleDamageLvl;
    if (!paySp(rules.doubleDamageSp(level))) return;

    std::vector<SceneObject*>& enemies = strikeTargets_; // kept, so a strike makes no new list
    world().findAllWithTag("Enemy", enemies);
    const std::size_t n = std::min(enemies.size(), static_cast<std::size_t>(rules.skills.doubleDamageTargets));
    const std::int32_t magicDamage = rules.doubleDamageHit(level);
    // The list was taken before the first strike: a kill switches its enemy off, it does not
    // let a fourth one in.
    for (std::size_t i = 0; i < n; ++i)
        if (auto* foe = enemies[i]->get<enemyBehavior>())
            foe->dealMagicDamage(magicDamage, static_cast<std::int32_t>(n));

    button->resetBtn();
    if (shadeEffect)
        if (auto* shade = shadeEffect->get<specialEffectBehavior>()) shade->fadeIn();
    if (effectDoubleDamage) effectDoubleDamage->setActive(true);
    shakeCamera();
    hv->playSwingFx();
}

void knightBehavior::specialHeal() {
    auto* button = healBtn ? healBtn->get<SpecialButtonBehavior>() : nullptr;
    HeroVariables* hv = hero();
    if (!button || !button->ready || !hv) return;

    // The cost is also the amount healed.
    const std::int32_t amount = balanceOf(*this).healAmount(hv->skillHealLvl);
    if (!paySp(amount)) return;
    // Not capped here: the next frame lowers it to the maximum before it is drawn.
    hp = saturate(std::int64_t{hp} + amount);

    if (pool)
        if (auto* p = pool->get<objectPool>()) p->createHealSignText(object(), amount);
    button->resetBtn();
    if (effectHeal) effectHeal->setActive(true);
    shakeCamera();
    hv->playHealFx();
}

void knightBehavior::rewardSp(std::int32_t given_sp) {
    sp = saturate(std::min(std::int64_t{sp} + given_sp, std::int64_t{maxSp}));
    storeSp();
}

void knightBehavior::restoreSp() {
    sp = maxSp;
    storeSp();
}

// --- taking strikes and dying ----------------------------------------------------------------------

void knightBehavior::takeEnemyDamage(std::int32_t enemyDamage) {
    if (pool)
        if (auto* p = pool->get<objectPool>()) {
            p->createBloodDebris(object());
            p->createEnemyDamageText(object(), enemyDamage);
        }
    HeroVariables* hv = hero();
    // He survives only with at least 1 HP left.
    if (std::int64_t{hp} - enemyDamage >= 1) {
        hp = saturate(std::int64_t{hp} - enemyDamage);
        setAnimState(3);
        if (hv) hv->playDamageFx();
        return;
    }
    hp = 0;
    // Drawn here: the knight goes off at once and has no frame left to draw it.
    if (hpBar)
        if (auto* rect = hpBar->get<UiRect>()) rect->width = 0;
    setText(hpText, fittedFraction(0, maxHp, kBarLabelCharacters));
    death = true;
    if (hv) hv->playDeathFx();
    destroyHero();
}

void knightBehavior::throwPieces(const Ref& piece, std::int32_t count, std::int32_t sideForce) {
    if (!piece) {
        log().warning("knightBehavior: a template of the death burst is missing on \"" + object().path() + "\"");
        return;
    }
    const Vec3 here = object().position();
    const Vec3 origin{here.x, here.y + 16.0f, here.z};
    for (std::int32_t i = 0; i < count; ++i) {
        SceneObject* copy = instantiate(*piece, origin);
        auto* body = copy ? copy->get<Body2D>() : nullptr;
        // Both throws are drawn even for a copy without a body, so the burst stays the same.
        const std::int32_t h = random().range(-sideForce, sideForce);
        if (body) body->addForce(static_cast<float>(h), 0.0f);
        const std::int32_t v = random().range(5000, 10000);
        if (body) body->addForce(0.0f, static_cast<float>(v));
    }
}

void knightBehavior::destroyHero() {
    objectPool* p = pool ? pool->get<objectPool>() : nullptr;
    if (p) p->createExplosion(object());

    const std::int32_t parts = random().range(5, 10);
    throwPieces(bodyParts, parts, 3000);
    const std::int32_t drops = random().range(8, 16);
    throwPieces(blood, drops, 5000);
    throwPieces(scull, 1, 3000);
    shakeCamera();

    if (!inScene("scene_final_fight")) {
        if (SceneObject* skills = find("SkillsBtn")) skills->setActive(false);
        if (SceneObject* finalFight = find("FinalFightBtn")) finalFight->setActive(false);
        // Owned by the pool, so the panel still comes after the knight has gone.
        if (p) p->startSequence(p->showUpgradePanelAfterHeroDeath());
    } else if (SceneObject* reward = find("RewardObject")) {
        invoke(*reward, "showRewardScreenAfterDelay", {}, "rewardScreen");
    }

    store().setInt(k::deathCount, saturate(std::int64_t{store().getInt(k::deathCount)} + 1));
    object().setActive(false);
}

} // namespace vigil
