#include "pools/objectPool.hpp"

#include "platform/core/describe.hpp"
#include "platform/core/log.hpp"
#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"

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

/// How one pooled kind behaves: the fields scene data names it by, where it appears, how many
/// pieces a call makes, what is done to a new copy and to a reused member, and how it is thrown.
struct PoolKind {
    PoolKey key;
    const char* operation;
    const char* templateField;
    const char* listField;
    const char* reserveField; // how many copies the scene makes ahead
    float lift;               // added to y of the spawn origin
    bool severalPieces;       // 1 to 5 pieces per call
    bool switchOnWhenMade;    // before parenting, for templates kept switched off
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

using K = PoolKey;

// In the order of PoolKey. Numbers hit on an enemy fly up and right, the hero's own damage and
// heal up and left; debris and coins scatter both ways with a stronger lift. A new debris piece
// starts its own life cycle before its first step; a reused one has had that step already, so
// the pool restarts it. A number starts its life cycle inside showDamage, new or reused alike. An
// explosion hands itself back from its animation, so neither kind of member needs a restart.
const PoolKind kKinds[] = {
    {K::RegularSlash, "createRegularSlash", "regularSlash", "regSlashPool", "regularSlashReserve", 0, false, false,
     Step::None, Step::None, false, kNoDraw, kNoDraw},
    {K::Slime, "createSlimeDebris", "slime", "slimePool", "slimeReserve", 16, true, false, Step::None, Step::LifeCicle,
     true, kScatterH, kScatterV},
    {K::Blood, "createBloodDebris", "blood", "bloodPool", "bloodReserve", 16, true, false, Step::None, Step::LifeCicle,
     true, kScatterH, kScatterV},
    {K::RegularDamage, "createRegularDamageText", "regularDamage", "regularDamagePool", "regularDamageReserve", 16,
     false, false, Step::ShowDamage, Step::ShowDamage, true, kRightH, kTextV},
    {K::CritDamage, "createCriticalDamageText", "critDamage", "critDamagePool", "critDamageReserve", 16, false, false,
     Step::ShowDamage, Step::ShowDamage, true, kRightH, kTextV},
    {K::EnemyDamage, "createEnemyDamageText", "enemyDamage", "enemyDamagePool", "enemyDamageReserve", 16, false, false,
     Step::ShowDamage, Step::ShowDamage, true, kLeftH, kTextV},
    {K::MagicDamage, "createMagicDamageText", "magicDamage", "magicDamagePool", "magicDamageReserve", 16, false, false,
     Step::ShowDamage, Step::ShowDamage, true, kRightH, kTextV},
    {K::Explosion, "createExplosion", "explosion", "explosionPool", "explosionReserve", 0, false, true, Step::None,
     Step::None, false, kNoDraw, kNoDraw},
    {K::Coin, "createCoins", "coin", "coinsPool", "coinReserve", 0, true, true, Step::None, Step::LifeCicle, true,
     kScatterH, kScatterV},
    {K::DoubleStrife, "createDoubleStrifeEffect", "doubleStrifeEffect", "doubleStrifePool", "doubleStrifeEffectReserve",
     0, false, false, Step::None, Step::None, false, kNoDraw, kNoDraw},
    {K::SignLowSp, "createSignLowSpText", "signLowSp", "signLowSpPool", "signLowSpReserve", 16, false, false,
     Step::None, Step::RestoreSign, false, kNoDraw, kNoDraw},
    {K::SignHeal, "createHealSignText", "signHeal", "signHealPool", "signHealReserve", 16, false, false,
     Step::ShowDamage, Step::ShowDamage, true, kLeftH, kTextV},
};
static_assert(std::size(kKinds) == KeyedPool<PoolKey>::kKinds, "one row per pooled kind");

const PoolKind& kindOf(PoolKey key) { return kKinds[static_cast<std::size_t>(key)]; }

void runStep(World& world, Step step, SceneObject& member, std::int32_t damage) {
    switch (step) {
    case Step::None:
        break;
    case Step::ShowDamage:
        world.invoke(member, "showDamage", Arg{damage});
        break;
    case Step::LifeCicle:
        world.invoke(member, "lifeCicle");
        break;
    case Step::RestoreSign:
        world.invoke(member, "restoreSignVariables");
        break;
    }
}

} // namespace

std::string_view poolKindName(PoolKey key) { return kindOf(key).templateField; }

void objectPool::describe(ClassBuilder<objectPool>& c) {
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        const PoolKey key = kKinds[i].key;
        c.fieldAt<Ref>(
            kKinds[i].templateField, [key](auto& p) -> auto& { return p.pools[key].original; });
        c.fieldAt<Ring<Ref>>(
            kKinds[i].listField, [key](auto& p) -> auto& { return p.pools[key].waiting; });
        c.fieldAt<std::int32_t>(
            kKinds[i].reserveField, [key](auto& p) -> auto& { return p.pools[key].reserve; });
    }
    c.field("spawnObject", &objectPool::spawnObject).field("enemyPool", &objectPool::enemyPool);
    c.field("upgradePanel", &objectPool::upgradePanel).field("progress", &objectPool::progress);
    c.op("callForUpgragePanel", &objectPool::callForUpgragePanel);
}

// Copies made ahead: the most a stage has out at once, so the pools grow mid-fight without new
// memory (the copies are made, in order and with their hooks, when the pool would make them).
void objectPool::start() {
    for (const PoolKind& kind : kKinds) {
        PoolEntry& entry = pools[kind.key];
        if (entry.reserve <= 0 || !entry.original || entry.original->destroyed()) continue;
        const auto count = static_cast<std::size_t>(entry.reserve);
        world().reserveCopies(*entry.original, count);
        entry.waiting.reserve(entry.waiting.size() + count);
    }
}

// --- take ----------------------------------------------------------------------------------------

void objectPool::createRegularSlash(SceneObject& pos) { takeOrCreate(kindOf(K::RegularSlash), pos); }
void objectPool::createSlimeDebris(SceneObject& pos) { takeOrCreate(kindOf(K::Slime), pos); }
void objectPool::createBloodDebris(SceneObject& pos) { takeOrCreate(kindOf(K::Blood), pos); }
void objectPool::createCoins(SceneObject& pos) { takeOrCreate(kindOf(K::Coin), pos); }
void objectPool::createExplosion(SceneObject& pos) { takeOrCreate(kindOf(K::Explosion), pos); }
void objectPool::createRegularDamageText(SceneObject& pos, std::int32_t damage) {
    takeOrCreate(kindOf(K::RegularDamage), pos, damage);
}
void objectPool::createCriticalDamageText(SceneObject& pos, std::int32_t damage) {
    takeOrCreate(kindOf(K::CritDamage), pos, damage);
}
void objectPool::createMagicDamageText(SceneObject& pos, std::int32_t damage) {
    takeOrCreate(kindOf(K::MagicDamage), pos, damage);
}
void objectPool::createEnemyDamageText(SceneObject& pos, std::int32_t damage) {
    takeOrCreate(kindOf(K::EnemyDamage), pos, damage);
}
void objectPool::createHealSignText(SceneObject& pos, std::int32_t damage) {
    takeOrCreate(kindOf(K::SignHeal), pos, damage);
}
void objectPool::createSignLowSpText(SceneObject& pos) { takeOrCreate(kindOf(K::SignLowSp), pos); }
void objectPool::createDoubleStrifeEffect(SceneObject& pos) { takeOrCreate(kindOf(K::DoubleStrife), pos); }

void objectPool::takeOrCreate(const PoolKind& kind, SceneObject& pos, std::int32_t damage) {
    const Vec3 origin = pos.position();
    const Vec3 spawn{origin.x, origin.y + kind.lift, origin.z};
    const std::int32_t pieces = kind.severalPieces ? random().range(1, 6) : 1;
    // One line per call is enough to point at broken scene data without flooding the log.
    bool toldNoTemplate = false;
    bool toldNoBody = false;

    for (std::int32_t i = 0; i < pieces; ++i) {
        SceneObject* member = pools.take(kind.key);
        const bool reused = member != nullptr;
        if (reused) {
            member->setPosition(spawn);
            member->setActive(true);
            runStep(world(), kind.onReuse, *member, damage);
        } else {
            const Ref& templ = pools[kind.key].original;
            if (!templ || templ->destroyed()) {
                if (!toldNoTemplate)
                    log().warning(std::string("objectPool.") + kind.operation + ": no template in \"" +
                                  kind.templateField + "\", nothing made");
                toldNoTemplate = true;
                continue;
            }
            member = instantiate(*templ, spawn);
            if (!member) continue; // refused by the engine's copy limits, which said why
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
    }
}

// --- return --------------------------------------------------------------------------------------

void objectPool::disableRegularSlash(SceneObject& target) { pools.giveBack(K::RegularSlash, target); }
void objectPool::disableSlimeDebris(SceneObject& target) { pools.giveBack(K::Slime, target); }
void objectPool::disableBloodDebris(SceneObject& target) { pools.giveBack(K::Blood, target); }
void objectPool::disableCoinDebris(SceneObject& target) { pools.giveBack(K::Coin, target); }
void objectPool::disableExplosionDebris(SceneObject& target) { pools.giveBack(K::Explosion, target); }
void objectPool::disableRegularDamageText(SceneObject& target) { pools.giveBack(K::RegularDamage, target); }
void objectPool::disableCriticalDamageText(SceneObject& target) { pools.giveBack(K::CritDamage, target); }
void objectPool::disableEnemyDamageText(SceneObject& target) { pools.giveBack(K::EnemyDamage, target); }
void objectPool::disableMagicDamageText(SceneObject& target) { pools.giveBack(K::MagicDamage, target); }
void objectPool::disableHealSignText(SceneObject& target) { pools.giveBack(K::SignHeal, target); }
void objectPool::disableLowSpText(SceneObject& target) { pools.giveBack(K::SignLowSp, target); }

} // namespace vigil
