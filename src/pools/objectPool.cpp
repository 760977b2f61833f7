#include "pools/objectPool.hpp"

#include "platform/describe.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/sceneObject.hpp"
#include "platform/widgets.hpp"
#include "platform/world.hpp"

#include <algorithm>
#include <string>

namespace vigil {

namespace {

// What a member's own behaviour is asked to do once it is out. The pool calls these by name, so
// a member without the behaviour is simply left alone.
enum class Step { None, ShowDamage, LifeCicle, RestoreSign };

struct Draw {
    std::int32_t lo, hi; // both ends included
};

} // namespace

/// One pooled kind: where its template and free list live, where it appears, how many pieces a
/// call makes, what is done to a new copy and to a reused member, and how it is thrown.
struct PoolKind {
    const char* operation;
    const char* templateField;
    Ref objectPool::*templ;
    std::vector<Ref> objectPool::*freeList;
    float lift;            // added to y of the spawn origin
    bool severalPieces;    // 1 to 5 pieces per call
    bool switchOnWhenMade; // before parenting, for templates kept switched off
    Step onNew;
    Step onReuse;
    bool pushed;
    Draw h, v;
};

namespace {

constexpr Draw kNoDraw{0, 0};
constexpr Draw kScatterH{-2000, 1999};
constexpr Draw kScatterV{5000, 9999};
constexpr Draw kRightH{100, 1999};
constexpr Draw kLeftH{-2000, -101};
constexpr Draw kTextV{5000, 5999};

using P = objectPool;

// Numbers hit on an enemy fly up and right, the hero's own damage and heal up and left; debris
// and coins scatter both ways with a stronger lift.
const PoolKind kSlash{"createRegularSlash", "regularSlash", &P::regularSlash, &P::regSlashPool,
                      0, false, false, Step::None, Step::None, false, kNoDraw, kNoDraw};
const PoolKind kDoubleStrife{"createDoubleStrifeEffect", "doubleStrifeEffect", &P::doubleStrifeEffect, &P::doubleStrifePool,
                             0, false, false, Step::None, Step::None, false, kNoDraw, kNoDraw};
// An explosion hands itself back from its animation, so neither kind of member needs a restart.
const PoolKind kExplosion{"createExplosion", "explosion", &P::explosion, &P::explosionPool,
                          0, false, true, Step::None, Step::None, false, kNoDraw, kNoDraw};
const PoolKind kLowSp{"createSignLowSpText", "signLowSp", &P::signLowSp, &P::signLowSpPool,
                      16, false, false, Step::None, Step::RestoreSign, false, kNoDraw, kNoDraw};
// A new piece starts its own life cycle before its first step; a reused one has had that step
// already, so the pool restarts it.
const PoolKind kSlime{"createSlimeDebris", "slime", &P::slime, &P::slimePool,
                      16, true, false, Step::None, Step::LifeCicle, true, kScatterH, kScatterV};
const PoolKind kBlood{"createBloodDebris", "blood", &P::blood, &P::bloodPool,
                      16, true, false, Step::None, Step::LifeCicle, true, kScatterH, kScatterV};
const PoolKind kCoins{"createCoins", "coin", &P::coin, &P::coinsPool,
                      0, true, true, Step::None, Step::LifeCicle, true, kScatterH, kScatterV};
// A number starts its life cycle inside showDamage, new or reused alike.
const PoolKind kRegularText{"createRegularDamageText", "regularDamage", &P::regularDamage, &P::regularDamagePool,
                            16, false, false, Step::ShowDamage, Step::ShowDamage, true, kRightH, kTextV};
const PoolKind kCriticalText{"createCriticalDamageText", "critDamage", &P::critDamage, &P::critDamagePool,
                             16, false, false, Step::ShowDamage, Step::ShowDamage, true, kRightH, kTextV};
const PoolKind kMagicText{"createMagicDamageText", "magicDamage", &P::magicDamage, &P::magicDamagePool,
                          16, false, false, Step::ShowDamage, Step::ShowDamage, true, kRightH, kTextV};
const PoolKind kEnemyText{"createEnemyDamageText", "enemyDamage", &P::enemyDamage, &P::enemyDamagePool,
                          16, false, false, Step::ShowDamage, Step::ShowDamage, true, kLeftH, kTextV};
const PoolKind kHealText{"createHealSignText", "signHeal", &P::signHeal, &P::signHealPool,
                         16, false, false, Step::ShowDamage, Step::ShowDamage, true, kLeftH, kTextV};

void runStep(World& world, Step step, SceneObject& member, std::int32_t damage) {
    switch (step) {
    case Step::None: break;
    case Step::ShowDamage: world.invoke(member, "showDamage", Arg{damage}); break;
    case Step::LifeCicle: world.invoke(member, "lifeCicle"); break;
    case Step::RestoreSign: world.invoke(member, "restoreSignVariables"); break;
    }
}

} // namespace

void objectPool::describe(ClassBuilder<objectPool>& c) {
    c.field("regularSlash", &objectPool::regularSlash).field("regSlashPool", &objectPool::regSlashPool);
    c.field("slime", &objectPool::slime).field("slimePool", &objectPool::slimePool);
    c.field("blood", &objectPool::blood).field("bloodPool", &objectPool::bloodPool);
    c.field("regularDamage", &objectPool::regularDamage).field("regularDamagePool", &objectPool::regularDamagePool);
    c.field("critDamage", &objectPool::critDamage).field("critDamagePool", &objectPool::critDamagePool);
    c.field("enemyDamage", &objectPool::enemyDamage).field("enemyDamagePool", &objectPool::enemyDamagePool);
    c.field("magicDamage", &objectPool::magicDamage).field("magicDamagePool", &objectPool::magicDamagePool);
    c.field("explosion", &objectPool::explosion).field("explosionPool", &objectPool::explosionPool);
    c.field("coin", &objectPool::coin).field("coinsPool", &objectPool::coinsPool);
    c.field("spawnObject", &objectPool::spawnObject).field("enemyPool", &objectPool::enemyPool);
    c.field("doubleStrifeEffect", &objectPool::doubleStrifeEffect).field("doubleStrifePool", &objectPool::doubleStrifePool);
    c.field("signLowSp", &objectPool::signLowSp).field("signLowSpPool", &objectPool::signLowSpPool);
    c.field("signHeal", &objectPool::signHeal).field("signHealPool", &objectPool::signHealPool);
    c.field("upgradePanel", &objectPool::upgradePanel).field("progress", &objectPool::progress);
    c.op("callForUpgragePanel", &objectPool::callForUpgragePanel);
}

// --- take ----------------------------------------------------------------------------------------

void objectPool::createRegularSlash(SceneObject& pos) { takeOrCreate(kSlash, pos); }
void objectPool::createSlimeDebris(SceneObject& pos) { takeOrCreate(kSlime, pos); }
void objectPool::createBloodDebris(SceneObject& pos) { takeOrCreate(kBlood, pos); }
void objectPool::createCoins(SceneObject& pos) { takeOrCreate(kCoins, pos); }
void objectPool::createExplosion(SceneObject& pos) { takeOrCreate(kExplosion, pos); }
void objectPool::createRegularDamageText(SceneObject& pos, std::int32_t damage) { takeOrCreate(kRegularText, pos, damage); }
void objectPool::createCriticalDamageText(SceneObject& pos, std::int32_t damage) { takeOrCreate(kCriticalText, pos, damage); }
void objectPool::createMagicDamageText(SceneObject& pos, std::int32_t damage) { takeOrCreate(kMagicText, pos, damage); }
void objectPool::createEnemyDamageText(SceneObject& pos, std::int32_t damage) { takeOrCreate(kEnemyText, pos, damage); }
void objectPool::createHealSignText(SceneObject& pos, std::int32_t damage) { takeOrCreate(kHealText, pos, damage); }
void objectPool::createSignLowSpText(SceneObject& pos) { takeOrCreate(kLowSp, pos); }
void objectPool::createDoubleStrifeEffect(SceneObject& pos) { takeOrCreate(kDoubleStrife, pos); }

SceneObject* objectPool::frontMember(std::vector<Ref>& list) {
    while (!list.empty()) {
        SceneObject* member = list.front().get();
        if (member && !member->destroyed()) return member;
        list.erase(list.begin());
    }
    return nullptr;
}

void objectPool::takeOrCreate(const PoolKind& kind, SceneObject& pos, std::int32_t damage) {
    const Vec3 origin = pos.position();
    const Vec3 spawn{origin.x, origin.y + kind.lift, origin.z};
    std::vector<Ref>& list = this->*kind.freeList;
    const std::int32_t pieces = kind.severalPieces ? random().range(1, 6) : 1;
    // One line per call is enough to point at broken scene data without flooding the log.
    bool toldNoTemplate = false;
    bool toldNoBody = false;

    for (std::int32_t i = 0; i < pieces; ++i) {
        SceneObject* member = frontMember(list);
        const bool reused = member != nullptr;
        if (reused) {
            member->setPosition(spawn);
            member->setActive(true);
            runStep(world(), kind.onReuse, *member, damage);
        } else {
            const Ref& templ = this->*kind.templ;
            if (!templ || templ->destroyed()) {
                if (!toldNoTemplate)
                    log().warning(std::string("objectPool.") + kind.operation + ": no template in \"" +
                                  kind.templateField + "\", nothing made");
                toldNoTemplate = true;
                continue;
            }
            member = world().instantiate(*templ, spawn);
            if (kind.switchOnWhenMade) member->setActive(true);
            member->setParent(&object(), true);
            runStep(world(), kind.onNew, *member, damage);
        }

        if (kind.pushed) {
            if (auto* body = member->get<Body2D>()) {
                // h is drawn and applied before v.
                body->addForce(static_cast<float>(random().range(kind.h.lo, kind.h.hi + 1)), 0);
                body->addForce(0, static_cast<float>(random().range(kind.v.lo, kind.v.hi + 1)));
            } else if (!toldNoBody) {
                log().warning(std::string("objectPool.") + kind.operation + ": \"" + member->path() +
                              "\" has no Body2D, not pushed");
                toldNoBody = true;
            }
        }

        if (reused) {
            const auto at = std::find(list.begin(), list.end(), Ref(member));
            if (at != list.end()) list.erase(at);
        }
    }
}

// --- return --------------------------------------------------------------------------------------

void objectPool::giveBack(std::vector<Ref>& list, SceneObject& target) {
    target.setActive(false);
    list.emplace_back(&target);
}

void objectPool::disableRegularSlash(SceneObject& target) { giveBack(regSlashPool, target); }
void objectPool::disableSlimeDebris(SceneObject& target) { giveBack(slimePool, target); }
void objectPool::disableBloodDebris(SceneObject& target) { giveBack(bloodPool, target); }
void objectPool::disableCoinDebris(SceneObject& target) { giveBack(coinsPool, target); }
void objectPool::disableExplosionDebris(SceneObject& target) { giveBack(explosionPool, target); }
void objectPool::disableRegularDamageText(SceneObject& target) { giveBack(regularDamagePool, target); }
void objectPool::disableCriticalDamageText(SceneObject& target) { giveBack(critDamagePool, target); }
void objectPool::disableEnemyDamageText(SceneObject& target) { giveBack(enemyDamagePool, target); }
void objectPool::disableMagicDamageText(SceneObject& target) { giveBack(magicDamagePool, target); }
void objectPool::disableHealSignText(SceneObject& target) { giveBack(signHealPool, target); }
void objectPool::disableLowSpText(SceneObject& target) { giveBack(signLowSpPool, target); }

} // namespace vigil
