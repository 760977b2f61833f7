/*
 * Takes pieces from an object pool, hands them back and takes them again, checking where they
 * land, what they are told and how hard they are pushed. A table with one row per kind of piece
 * drives a shared round trip, and separate tests cover shortages, absent templates, incomplete
 * members and destroyed ones. A recorder behaviour on the members notes the calls that reach it,
 * while pushes are read back from the velocity after a fixed step. Expected pushes come from a
 * second generator with the engine's seed, so it has to draw in the same order as the pool: piece
 * count first, then each piece's pair.
 */
#include "pools/objectPool.hpp"

#include "platform/core/random.hpp"
#include "platform/core/sceneObject.hpp"
#include "platform/core/widgets.hpp"
#include "platform/core/world.hpp"
#include "support/testEngine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vigil {
namespace {

/// Stands in for the members' own behaviours (numbers, debris, sign): records what the pool asks.
class PoolRecorder : public Behavior {
public:
    // The pool reaches a member through these operation names, so the strings must keep their
    // spelling, "lifeCicle" included. Under another name the call would not arrive and the
    // counters would stay at zero.
    static void describe(ClassBuilder<PoolRecorder>& c) {
        c.op("showDamage", &PoolRecorder::showDamage);
        c.op("lifeCicle", &PoolRecorder::lifeCicle);
        c.op("restoreSignVariables", &PoolRecorder::restoreSignVariables);
    }
    void showDamage(std::int32_t damage) { shown.push_back(damage); }
    void lifeCicle() { ++lifeCicles; }
    void restoreSignVariables() { ++restores; }

    // Keeps every number in order of arrival instead of the last one, so a reused member can be
    // told from a new one: {7, 99} means that the same object was handed out twice.
    std::vector<std::int32_t> shown;
    int lifeCicles = 0;
    int restores = 0;
};

// Requires an object that carries a PoolRecorder, because the result of the lookup is dereferenced
// unchecked. The "bare" template further down has none and must not be passed here.
PoolRecorder& rec(const SceneObject& o) { return *o.get<PoolRecorder>(); }

// The range a push component is drawn from. Twin adds 1 to `hi` when it draws, as the generator
// leaves its upper bound out: {100, 1999} becomes range(100, 2000).
struct Draw {
    std::int32_t lo, hi; // inclusive
};

// A push as whole force units. Integers allow exact comparison with the generator's draws, which
// velocities in floating point would not.
struct Push {
    std::int32_t h, v;
    friend bool operator==(const Push&, const Push&) = default;
};

// Lets a failed comparison print the two pushes as numbers instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Push& p) { return os << "(" << p.h << ", " << p.v << ")"; }

// With gravity and drag off, a force applied once over one fixed step leaves this velocity for good.
Push pushOf(const test::TestEngine& t, const SceneObject& o) {
    // Divides the velocity by the 0.02 s step to get the force back: a draw of 5000 leaves a
    // velocity of 100, and 100 / 0.02 is 5000 again. Rounding to the nearest integer removes the
    // floating-point remainder. Before a fixed step has run, the result says nothing about the
    // push.
    const Vec3 v = t.engine->physics.velocity(o);
    return {static_cast<std::int32_t>(std::lround(v.x / 0.02f)), static_cast<std::int32_t>(std::lround(v.y / 0.02f))};
}

struct PoolTest : ::testing::Test {
    // The default seed of 1 has to equal the one in Twin, or no expected push would match. A test
    // that needs a certain piece count passes its own seed, which must arrive before the engine is
    // built.
    explicit PoolTest(std::uint64_t seed = 1) : t(seed) {
        t.registry.add<PoolRecorder>("PoolRecorder");
        t.engine->physics.setGravity(0);
        pool = &t.make<objectPool>("objectPool", "ObjectPool");
        poolObject = &pool->object();
        // The pool's object stands far from the enemy, so a copy placed relative to its parent
        // instead of in world coordinates fails the position checks.
        poolObject->setPosition({1000, 1000, 0});
        origin = &t.world().create("Enemy");
        origin->setPosition({30, 40, 2});
    }

    // Builds a template or list member parked at (-500, -500), away from every expected position,
    // so a piece that was handed out without being moved shows up. It is switched off last, after
    // its components are on. Pass `body` as false for a member that cannot be pushed.
    SceneObject& member(const char* name, bool active = true, bool body = true) {
        SceneObject& o = t.world().create(name);
        o.setPosition({-500, -500, 0});
        if (body) t.world().add<Body2D>(o, "Body2D");
        t.world().add<PoolRecorder>(o, "PoolRecorder");
        o.setActive(active);
        return o;
    }
    // A member placed in a free list by the scene data: switched off, not a child of the pool.
    Ref waiting(const char* name) { return Ref(&member(name, false)); }

    // Children the pool has made since `before` children existed.
    std::vector<SceneObject*> madeSince(std::size_t before) const {
        // Counts on new children being appended and on returned copies staying children, so
        // `before` is also the index of the first new one. It must not exceed the current number
        // of children.
        const auto& c = poolObject->children();
        return {c.begin() + static_cast<std::ptrdiff_t>(before), c.end()};
    }
    // Enough frames for at least one fixed step.
    void step() { t.frames(2); }

    // Owns the world in which the pool and the two scene objects live. The raw pointers below it
    // are valid only as long as this engine is.
    test::TestEngine t;
    objectPool* pool = nullptr;
    SceneObject* poolObject = nullptr;
    SceneObject* origin = nullptr;
};

// --- every kind through its whole round: made, returned, reused ------------------------------------

enum class Seen { Nothing, Number, LifeCicle, Restore };

// One row of the round trip. The fields are filled by position, so a new field must be added to
// every row at the same place. `operation` is the text that the pool's warning has to contain.
struct Kind {
    const char* name;
    const char* operation;
    PoolKey key;
    // Gives all kinds one signature: the text kinds need a number as well as a place, and their
    // lambdas supply kShown.
    void (*take)(objectPool&, SceneObject&);
    void (objectPool::*giveBack)(SceneObject&);
    // Height added to the origin's y. With the enemy at y 40, a lift of 16 puts the piece at 56.
    float lift;
    bool severalPieces;
    bool templateOff; // explosion and coin templates may be kept off: the pool switches copies on
    // What the recorder should hear when a piece is made and when it is reused. Debris is
    // restarted only on reuse, while numbers are shown both times.
    Seen onNew, onReuse;
    // Left empty for kinds that get no push. Fill both or neither: Twin::push tests only `h`
    // before it reads both.
    std::optional<Draw> h, v;
};

// Names the parameter in test output, where the struct would otherwise appear as bytes.
std::ostream& operator<<(std::ostream& os, const Kind& k) { return os << k.name; }

constexpr std::int32_t kShown = 42;
// Bounds are inclusive. kRight and kLeft never contain zero, so those texts always drift to their
// own side, whereas scattered debris may go either way. No vertical range goes below 5000, so
// every push is upward.
constexpr Draw kScatterH{-2000, 1999}, kScatterV{5000, 9999}, kRight{100, 1999}, kLeft{-2000, -101}, kTextV{5000, 5999};

using P = objectPool;
// The double strike has no row and is tested on its own further down. The names become parts of
// test names, so they have to be unique and free of spaces and punctuation.
const Kind kKinds[] = {
    {"slash",
     "createRegularSlash",
     PoolKey::RegularSlash,
     [](P& p, SceneObject& o) { p.createRegularSlash(o); },
     &P::disableRegularSlash,
     0,
     false,
     false,
     Seen::Nothing,
     Seen::Nothing,
     {},
     {}},
    {"explosion",
     "createExplosion",
     PoolKey::Explosion,
     [](P& p, SceneObject& o) { p.createExplosion(o); },
     &P::disableExplosionDebris,
     0,
     false,
     true,
     Seen::Nothing,
     Seen::Nothing,
     {},
     {}},
    {"lowSpSign",
     "createSignLowSpText",
     PoolKey::SignLowSp,
     [](P& p, SceneObject& o) { p.createSignLowSpText(o); },
     &P::disableLowSpText,
     16,
     false,
     false,
     Seen::Nothing,
     Seen::Restore,
     {},
     {}},
    {"slime", "createSlimeDebris", PoolKey::Slime, [](P& p, SceneObject& o) { p.createSlimeDebris(o); },
     &P::disableSlimeDebris, 16, true, false, Seen::Nothing, Seen::LifeCicle, kScatterH, kScatterV},
    {"blood", "createBloodDebris", PoolKey::Blood, [](P& p, SceneObject& o) { p.createBloodDebris(o); },
     &P::disableBloodDebris, 16, true, false, Seen::Nothing, Seen::LifeCicle, kScatterH, kScatterV},
    {"coins", "createCoins", PoolKey::Coin, [](P& p, SceneObject& o) { p.createCoins(o); }, &P::disableCoinDebris, 0,
     true, true, Seen::Nothing, Seen::LifeCicle, kScatterH, kScatterV},
    {"regularText", "createRegularDamageText", PoolKey::RegularDamage,
     [](P& p, SceneObject& o) { p.createRegularDamageText(o, kShown); }, &P::disableRegularDamageText, 16, false, false,
     Seen::Number, Seen::Number, kRight, kTextV},
    {"criticalText", "createCriticalDamageText", PoolKey::CritDamage,
     [](P& p, SceneObject& o) { p.createCriticalDamageText(o, kShown); }, &P::disableCriticalDamageText, 16, false,
     false, Seen::Number, Seen::Number, kRight, kTextV},
    {"magicText", "createMagicDamageText", PoolKey::MagicDamage,
     [](P& p, SceneObject& o) { p.createMagicDamageText(o, kShown); }, &P::disableMagicDamageText, 16, false, false,
     Seen::Number, Seen::Number, kRight, kTextV},
    {"enemyText", "createEnemyDamageText", PoolKey::EnemyDamage,
     [](P& p, SceneObject& o) { p.createEnemyDamageText(o, kShown); }, &P::disableEnemyDamageText, 16, false, false,
     Seen::Number, Seen::Number, kLeft, kTextV},
    {"healText", "createHealSignText", PoolKey::SignHeal, [](P& p, SceneObject& o) { p.createHealSignText(o, kShown); },
     &P::disableHealSignText, 16, false, false, Seen::Number, Seen::Number, kLeft, kTextV},
};

// Replays the pool's draws on a twin of the engine's generator: the piece count once per call,
// then h before v for each piece.
struct Twin {
    // Same seed as the fixture's default. A single extra or missing draw on either side shifts all
    // later values.
    Random random{1};
    // Gives 1 to 5 pieces, since the upper bound 6 is left out. Kinds with one piece must not
    // touch the generator at all, or the pushes that follow would be off by one draw.
    std::int32_t pieces(const Kind& k) { return k.severalPieces ? random.range(1, 6) : 1; }
    // An unpushed kind returns before drawing anything, which keeps the two generators level. For
    // kLeft the horizontal draw is range(-2000, -100), giving -2000 to -101.
    std::optional<Push> push(const Kind& k) {
        if (!k.h) return std::nullopt;
        const std::int32_t h = random.range(k.h->lo, k.h->hi + 1);
        const std::int32_t v = random.range(k.v->lo, k.v->hi + 1);
        return Push{h, v};
    }
};

// Checks all three records whatever the kind, so a call that should not have come fails as surely
// as a missing one. `times` is the total since the member was made: two numbers mean {42, 42}.
void expectSeen(const Kind& k, const SceneObject& o, Seen seen, std::size_t times) {
    const PoolRecorder& r = rec(o);
    EXPECT_EQ(r.shown, seen == Seen::Number ? std::vector<std::int32_t>(times, kShown) : std::vector<std::int32_t>{})
        << k.name;
    EXPECT_EQ(r.lifeCicles, seen == Seen::LifeCicle ? static_cast<int>(times) : 0) << k.name;
    EXPECT_EQ(r.restores, seen == Seen::Restore ? static_cast<int>(times) : 0) << k.name;
}

// Adds the table row to the plain fixture, which keeps its default seed here.
struct KindTest : PoolTest, ::testing::WithParamInterface<Kind> {};

TEST_P(KindTest, EmptyListMakesChildCopiesThatJoinOnlyWhenReturnedAndComeBackFirstInFirstOut) {
    const Kind& k = GetParam();
    SceneObject& templ = member("template", !k.templateOff);
    pool->pools[k.key].original = Ref(&templ);
    // A reference to the pool's own list, so the checks below see it change with each call.
    Ring<Ref>& list = pool->pools[k.key].waiting;
    Twin twin;

    // Round 1: nothing waits, so every piece is a new copy, and none joins the list yet.
    const std::int32_t made = twin.pieces(k);
    k.take(*pool, *origin);
    const std::vector<SceneObject*> copies = madeSince(0);
    ASSERT_EQ(copies.size(), static_cast<std::size_t>(made));
    EXPECT_TRUE(list.empty());
    std::vector<std::optional<Push>> expected;
    // Children are visited in the order they were made, which is also the order of the pool's
    // draws, so each expected push belongs to the copy at the same index.
    for (SceneObject* c : copies) {
        EXPECT_EQ(c->parent(), poolObject);
        EXPECT_EQ(c->position(), (Vec3{30, 40 + k.lift, 2}));
        EXPECT_TRUE(c->activeInHierarchy());
        expectSeen(k, *c, k.onNew, 1);
        expected.push_back(twin.push(k));
    }
    // A force becomes velocity only when a fixed step runs, so the pushes cannot be read right
    // after the take.
    step();
    // Kinds without a push are compared with (0, 0): they must stay still instead of merely going
    // unchecked.
    for (std::size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ(pushOf(t, *copies[i]), expected[i].value_or(Push{0, 0})) << "piece " << i;

    // Returns switch members off and queue them in return order, last piece first here.
    // Through a local: GCC 12's UBSan checks a member-function pointer called on a fixture member
    // against the wrong object and reports a misaligned access that is not there.
    objectPool* const returner = pool;
    // Handing back in reverse makes the queue differ from the order of creation. Copies c0, c1, c2
    // wait as c2, c1, c0, so a pool that picked by child order would be caught.
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) (returner->*k.giveBack)(**it);
    ASSERT_EQ(list.size(), copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(list[i].get(), copies[copies.size() - 1 - i]);
        EXPECT_FALSE(copies[i]->activeSelf());
    }

    // Round 2, elsewhere: the longest-waiting members come out first, moved, on, restarted, pushed.
    origin->setPosition({-50, 0, 0});
    // A copy, not a reference, because the next take removes entries from `list` while the checks
    // still need the old order.
    const Ring<Ref> queue = list;
    const std::int32_t pieces = twin.pieces(k);
    k.take(*pool, *origin);
    // The waiting members are used up before anything is made. If five pieces are drawn and two
    // wait, two are reused and three are new; if one is drawn, one member stays behind.
    const std::size_t reused = std::min<std::size_t>(static_cast<std::size_t>(pieces), queue.size());
    std::vector<std::optional<Push>> again;
    EXPECT_EQ(list.size(), queue.size() - reused);
    EXPECT_EQ(madeSince(copies.size()).size(), static_cast<std::size_t>(pieces) - reused)
        << "only the shortfall is made";
    for (std::size_t i = 0; i < reused; ++i) {
        SceneObject& m = *queue[i];
        EXPECT_TRUE(m.activeSelf());
        EXPECT_EQ(m.position(), (Vec3{-50, k.lift, 0}));
        EXPECT_EQ(m.parent(), poolObject) << "a copy stays the pool's child while it is reused";
        // A number kind has been shown once when made and once now, hence 2. The others heard
        // nothing when made, so this is their first call.
        expectSeen(k, m, k.onReuse, k.onNew == Seen::Number ? 2 : 1);
        again.push_back(twin.push(k));
    }
    // Members that were not needed keep their order and move up: with two reused, queue[2] is now
    // list[0].
    for (std::size_t i = reused; i < queue.size(); ++i) EXPECT_EQ(list[i - reused], queue[i]);
    step();
    // Reused pieces take the first draws of the round, so they match `again` by index. Comparing
    // with the new push alone also proves that no speed from round 1 is left over.
    for (std::size_t i = 0; i < reused; ++i)
        EXPECT_EQ(pushOf(t, *queue[i]), again[i].value_or(Push{0, 0})) << "reused piece " << i;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, KindTest, ::testing::ValuesIn(kKinds),
                         [](const auto& p) { return std::string(p.param.name); });

// --- the edge cases worth their own fixture --------------------------------------------------------

TEST_F(PoolTest, NumbersReturnedAThenBComeBackAThenBShowingTheNewNumber) {
    pool->pools[PoolKey::RegularDamage].original = Ref(&member("template"));
    pool->createRegularDamageText(*origin, 7);
    pool->createRegularDamageText(*origin, 8);
    // Must stop the test here, since the next lines index two children.
    ASSERT_EQ(poolObject->children().size(), 2u);
    SceneObject& a = *poolObject->children()[0];
    SceneObject& b = *poolObject->children()[1];
    pool->disableRegularDamageText(a);
    pool->disableRegularDamageText(b);

    // One member is taken per call, so `a`, which was returned first, comes out while `b` goes on
    // waiting.
    pool->createRegularDamageText(*origin, 99);
    EXPECT_TRUE(a.activeSelf());
    EXPECT_FALSE(b.activeSelf());
    EXPECT_EQ(rec(a).shown, (std::vector<std::int32_t>{7, 99}));
    pool->createRegularDamageText(*origin, 100);
    EXPECT_TRUE(b.activeSelf());
    EXPECT_EQ(rec(b).shown, (std::vector<std::int32_t>{8, 100}));
    EXPECT_TRUE(pool->pools[PoolKey::RegularDamage].waiting.empty());
    EXPECT_EQ(poolObject->children().size(), 2u) << "nothing new while members wait";
}

// The first seed whose first piece count is `n`, so a call is known to make that many pieces.
std::uint64_t seedForPieces(std::int32_t n) {
    // `n` must lie between 1 and 5, otherwise the loop never ends. The result holds only for the
    // generator's first draw, so nothing may draw before the pool's call.
    for (std::uint64_t s = 1;; ++s)
        if (Random(s).range(1, 6) == n) return s;
}

struct FivePieces : PoolTest {
    FivePieces() : PoolTest(seedForPieces(5)) {}
};

TEST_F(FivePieces, FivePiecesWithTwoWaitingReuseBothMakeThreeAndPushAll) {
    pool->pools[PoolKey::Slime].original = Ref(&member("template"));
    const Ref a = waiting("A"), b = waiting("B");
    pool->pools[PoolKey::Slime].waiting = {a, b};
    // Starts at the same point as the engine's generator. The assertion below uses up the piece
    // count, which leaves the next draw at the first piece's horizontal push.
    Random twin(seedForPieces(5));
    ASSERT_EQ(twin.range(1, 6), 5);

    pool->createSlimeDebris(*origin);
    EXPECT_TRUE(pool->pools[PoolKey::Slime].waiting.empty());
    const std::vector<SceneObject*> made = madeSince(0);
    ASSERT_EQ(made.size(), 3u);
    // The order in which the pool draws pushes: waiting members from the front of the list, then
    // the new copies as they were made.
    const std::vector<SceneObject*> pieces{a.get(), b.get(), made[0], made[1], made[2]};
    std::vector<Push> expected;
    for (SceneObject* p : pieces) {
        EXPECT_TRUE(p->activeInHierarchy());
        EXPECT_EQ(p->position(), (Vec3{30, 56, 2}));
        // The horizontal value is drawn in a statement of its own, before the vertical one, to
        // follow the pool's order.
        const std::int32_t h = twin.range(-2000, 2000);
        expected.push_back({h, twin.range(5000, 10000)});
    }
    EXPECT_EQ(rec(*a).lifeCicles, 1);
    EXPECT_EQ(rec(*b).lifeCicles, 1);
    for (SceneObject* m : made) EXPECT_EQ(rec(*m).lifeCicles, 0) << "a new piece starts its own life cycle";
    EXPECT_EQ(a->parent(), nullptr) << "scene-data members are not re-parented";
    step();
    for (std::size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(pushOf(t, *pieces[i]), expected[i]) << "piece " << i;
}

TEST_F(PoolTest, DoubleStrikeUsesPlacedMembersOnceAndNeverTouchesOtherLists) {
    pool->pools[PoolKey::DoubleStrife].original = Ref(&member("template"));
    const Ref placed = waiting("placed");
    pool->pools[PoolKey::DoubleStrife].waiting = {placed};
    pool->pools[PoolKey::RegularSlash].waiting = {waiting("slash")};
    pool->pools[PoolKey::Explosion].waiting = {waiting("explosion")};
    pool->pools[PoolKey::RegularDamage].waiting = {waiting("number")};

    pool->createDoubleStrifeEffect(*origin);
    EXPECT_TRUE(placed->activeSelf());
    EXPECT_EQ(placed->position(), (Vec3{30, 40, 2}));
    EXPECT_TRUE(pool->pools[PoolKey::DoubleStrife].waiting.empty());
    // With the list used up, each further call makes one copy. None of them joins the list, since
    // nothing has returned them.
    for (int i = 0; i < 3; ++i) pool->createDoubleStrifeEffect(*origin);
    EXPECT_EQ(poolObject->children().size(), 3u);
    EXPECT_TRUE(pool->pools[PoolKey::DoubleStrife].waiting.empty());
    EXPECT_EQ(pool->pools[PoolKey::RegularSlash].waiting.size(), 1u);
    EXPECT_EQ(pool->pools[PoolKey::Explosion].waiting.size(), 1u);
    EXPECT_EQ(pool->pools[PoolKey::RegularDamage].waiting.size(), 1u);
    step();
    EXPECT_EQ(pushOf(t, *placed), (Push{0, 0}));
}

TEST_F(PoolTest, MissingTemplateWarnsNamingTheOperationAndMakesNothing) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.name);
        // Counting all objects in the world, not just the pool's children, also catches a copy
        // left without a parent.
        const std::size_t objects = t.world().objects().size();
        const std::size_t lines = t.log.lines().size();
        k.take(*pool, *origin);
        EXPECT_EQ(t.world().objects().size(), objects);
        EXPECT_TRUE(pool->pools[k.key].waiting.empty());
        ASSERT_EQ(t.log.lines().size(), lines + 1) << "one line per call, however many pieces";
        EXPECT_NE(t.log.lines().back().find("warning"), std::string::npos);
        EXPECT_NE(t.log.lines().back().find(k.operation), std::string::npos);
    }
    // Only a new copy needs the template: a waiting member still comes out.
    const Ref w = waiting("w");
    pool->pools[PoolKey::CritDamage].waiting = {w};
    const std::size_t lines = t.log.lines().size();
    pool->createCriticalDamageText(*origin, 5);
    EXPECT_TRUE(w->activeSelf());
    EXPECT_EQ(rec(*w).shown, (std::vector<std::int32_t>{5}));
    EXPECT_EQ(t.log.lines().size(), lines);
}

TEST_F(PoolTest, MemberWithoutBodyOrBehaviourIsPlacedUnpushedWithOneWarningPerCall) {
    SceneObject& bare = t.world().create("bare");
    pool->pools[PoolKey::Blood].original = Ref(&bare);
    pool->pools[PoolKey::Blood].waiting = {Ref(&member("noBody", false, false))};
    const std::size_t lines = t.log.lines().size();
    pool->createBloodDebris(*origin);
    // Nothing was handed back, so this second call works only with copies of `bare`, while the
    // first also used the member that was waiting. Both have to warn once, however many pieces
    // they drew.
    pool->createBloodDebris(*origin);
    ASSERT_EQ(t.log.lines().size(), lines + 2);
    EXPECT_NE(t.log.lines().back().find("createBloodDebris"), std::string::npos);
    EXPECT_NE(t.log.lines().back().find("Body2D"), std::string::npos);
    for (SceneObject* c : poolObject->children()) EXPECT_EQ(c->position(), (Vec3{30, 56, 2}));
}

TEST_F(PoolTest, DestroyedMembersAreDroppedNotHandedOut) {
    pool->pools[PoolKey::Coin].original = Ref(&member("template", false));
    SceneObject& gone = member("gone", false);
    const Ref kept = waiting("kept");
    // The destroyed member stands first, so the pool has to pass over it to reach `kept`. It may
    // not count as a piece: with a draw of 1, `kept` must still come out.
    pool->pools[PoolKey::Coin].waiting = {Ref(&gone), kept};
    t.world().destroy(gone);
    t.frames(1);

    pool->createCoins(*origin); // seed 1 draws at least one piece
    EXPECT_TRUE(kept->activeSelf());
    EXPECT_TRUE(pool->pools[PoolKey::Coin].waiting.empty());
}

TEST_F(PoolTest, SceneDataFillsTheFieldsAndPrefabCopiesComeOutSwitchedOn) {
    ASSERT_TRUE(t.world().loadSceneNow("poolScene"));
    SceneObject* poolObj = t.world().find("ObjectPool");
    ASSERT_NE(poolObj, nullptr);
    auto& scenePool = *poolObj->get<objectPool>();
    ASSERT_EQ(scenePool.pools[PoolKey::Coin].waiting.size(), 1u);
    // Holds on to the coin itself, because the list gives up its entry on the first call.
    const Ref waitingCoin = scenePool.pools[PoolKey::Coin].waiting[0];
    ASSERT_TRUE(scenePool.pools[PoolKey::Coin].original);

    // Each call draws at least one coin, and the first of them takes the only waiting one.
    for (int i = 0; i < 3; ++i) scenePool.createCoins(*t.world().find("Enemy"));
    EXPECT_TRUE(waitingCoin->activeSelf());
    EXPECT_EQ(rec(*waitingCoin).lifeCicles, 1);
    ASSERT_GE(poolObj->children().size(), 3u);
    for (SceneObject* c : poolObj->children()) {
        EXPECT_TRUE(c->activeInHierarchy()) << c->name();
        // Coins have no lift, so they appear exactly at the position of the enemy.
        EXPECT_EQ(c->position(), (Vec3{40, 8, 0})) << c->name();
    }
}

} // namespace
} // namespace vigil
