/*
 * Tests how a floating number fills its five digit positions, shortens large values, and leaves
 * the screen once its time is up. The tests build a number with makeNumber, call showDamage or let
 * the pool call it, then read the five pictures back as text, where "_" is a blank. Timed tests
 * step the engine to just before and just after one and a half seconds. The number looks for the
 * pool during its first step, so tests that need the pool create it and run a frame before showing
 * anything.
 */
#include "pools/DamageTextbar.hpp"

#include "pools/effectsFixture.hpp"
#include "state/heroVariables.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace vigil {
namespace {

using test::EffectsWorld;

struct DamageTextTest : ::testing::Test, EffectsWorld {};

TEST_F(DamageTextTest, DigitsFillThePositionsLeftAligned) {
    struct Row {
        std::int32_t damage;
        const char* shown;
    };
    // Values below zero show as 0, and without the compact glyphs anything above 99999 leaves all
    // five positions blank.
    const Row rows[] = {
        {-3, "0____"},
        {0, "0____"},
        {7, "7____"},
        {10, "10___"},
        {105, "105__"},
        {1000, "1000_"},
        {10001, "10001"},
        {99999, "99999"},
        {100000, "_____"},
        {std::numeric_limits<std::int32_t>::min(), "0____"},
        {std::numeric_limits<std::int32_t>::max(), "_____"},
    };
    DamageTextbar& n = makeNumber("lvlText");
    // One number object shows every row in turn, so a picture left from the row before would fail
    // the next: 100000 has to clear the five nines of 99999.
    for (const Row& r : rows) {
        n.showDamage(r.damage);
        EXPECT_EQ(shown(n), r.shown) << r.damage;
    }
}

// With the glyphs ".", "K", "M" and "B" after the eleven, a number past five digits is written
// short instead of blank, every 32-bit number in five positions; with the glyphs' widths given
// the positions close up on a narrow dot and open for a wide M, and go back for the next number.
TEST_F(DamageTextTest, WithTheCompactGlyphsANumberPastFiveDigitsIsWrittenShort) {
    struct Row {
        std::int32_t value;
        const char* shown;
    };
    // Short forms are cut, not rounded: 999999 gives 999K and 1234567 gives 1.2M. One decimal
    // appears where it fits in five positions, so 12345678 gives 12.3M but 999999999 gives 999M.
    const Row rows[] = {
        {7, "7____"},
        {99999, "99999"},
        {100000, "100K_"},
        {999999, "999K_"},
        {1234567, "1.2M_"},
        {12345678, "12.3M"},
        {999999999, "999M_"},
        {1000000000, "1.0B_"},
        {std::numeric_limits<std::int32_t>::max(), "2.1B_"},
        {std::numeric_limits<std::int32_t>::min(), "0____"},
    };
    DamageTextbar& n = makeNumber("lvlText");
    n.sprites = test::kGlyphs;
    // Order matters, because the glyphs are found by index: the dot lands at 11, K at 12, M at 13
    // and B at 14, right after the blank at 10.
    for (const char* more : {".", "K", "M", "B"}) n.sprites.push_back(more);
    for (const Row& r : rows) {
        n.showDamage(r.value);
        EXPECT_EQ(shown(n), r.shown) << r.value;
    }

    const std::array<SceneObject*, 5> slots{n.firstDigit.get(), n.secondDigit.get(), n.thirdDigit.get(),
                                            n.fourthDigit.get(), n.fifthDigit.get()};
    // The scene's places are four apart: -8, -4, 0, 4 and 8.
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i]->setLocalPosition({-8.0f + 4.0f * i, 2, 0});
    // Widths run parallel to the sprites: ten digits of 3, the blank 2, the dot 1, K 3, M 5 and B
    // 3.
    n.glyphWidths = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 1, 3, 5, 3};
    const auto places = [&] {
        std::vector<float> xs;
        for (SceneObject* s : slots) xs.push_back(s->localPosition().x);
        return xs;
    };
    n.showDamage(12345678);
    // Each centre is the previous one plus half of both widths plus one. From the 2 at -4 the dot
    // sits at -4 + 1.5 + 1 + 0.5 = -1, the 3 at 2, and the M at 2 + 1.5 + 1 + 2.5 = 7.
    EXPECT_EQ(places(), (std::vector<float>{-8, -4, -1, 2, 7})) << "12.3M, a pixel between glyphs";
    n.showDamage(12345);
    EXPECT_EQ(places(), (std::vector<float>{-8, -4, 0, 4, 8})) << "digits keep the scene's places";
}

TEST_F(DamageTextTest, ShowingSwitchesEveryPositionOn) {
    DamageTextbar& n = makeNumber("lvlText");
    n.hideDamage();
    EXPECT_EQ(shown(n), "_____");
    EXPECT_FALSE(n.firstDigit->activeSelf());
    EXPECT_FALSE(n.fifthDigit->activeSelf());

    n.showDamage(42);
    // 42 needs only two digits, yet all five objects are switched on; the unused ones carry the
    // blank picture.
    for (const Ref* d : {&n.firstDigit, &n.secondDigit, &n.thirdDigit, &n.fourthDigit, &n.fifthDigit})
        EXPECT_TRUE((*d)->activeSelf());
    EXPECT_EQ(shown(n), "42___");
}

TEST_F(DamageTextTest, EachKindGoesBackToItsOwnListAfterOneAndAHalfSeconds) {
    makePool();
    struct Kind {
        const char* tag;
        PoolKey key;
    };
    // The tag alone decides which waiting list a number returns to, and the heal tag and its key
    // are spelled differently.
    const Kind kinds[] = {{"regularDamage", PoolKey::RegularDamage},
                          {"critDamage", PoolKey::CritDamage},
                          {"enemyDamage", PoolKey::EnemyDamage},
                          {"magicDamage", PoolKey::MagicDamage},
                          {"healSign", PoolKey::SignHeal}};
    std::vector<DamageTextbar*> numbers;
    for (const Kind& k : kinds) numbers.push_back(&makeNumber(k.tag, k.tag));
    t.frames(1); // before their first step they find the pool by name
    for (DamageTextbar* n : numbers) n->showDamage(12);

    // At 1.4 seconds nothing may have returned yet; the further 0.2 passes the limit of 1.5.
    t.seconds(1.4);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(kinds[i].tag);
        EXPECT_TRUE(numbers[i]->object().activeSelf());
        EXPECT_TRUE(pool->pools[kinds[i].key].waiting.empty());
    }
    t.seconds(0.2);
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(kinds[i].tag);
        EXPECT_FALSE(numbers[i]->object().activeSelf());
        EXPECT_TRUE(listed(pool->pools[kinds[i].key].waiting, numbers[i]->object()));
        EXPECT_TRUE(numbers[i]->firstDigit->activeSelf()) << "the digits stay on while the number waits";
    }
}

TEST_F(DamageTextTest, NumbersThatCannotGoBackAreDestroyedButTheLevelSignStays) {
    DamageTextbar& noPool = makeNumber("critDamage", "noPool"); // no "ObjectPool" in the scene
    // This frame is the first step of noPool and has to run before makePool. Its tag does have a
    // list, so its destruction later shows that the pool was not searched for a second time.
    t.frames(1);
    makePool();
    // No list belongs to this tag, so the number has nowhere to return even though it found the
    // pool.
    DamageTextbar& unlisted = makeNumber("bigDamage", "unlisted");
    DamageTextbar& sign = makeNumber("lvlText", "sign");
    t.frames(1);
    // Refs are kept because they turn false once their object is destroyed, while the plain
    // references would dangle.
    Ref a = &noPool.object(), b = &unlisted.object(), c = &sign.object();
    noPool.showDamage(5);
    unlisted.showDamage(5);
    sign.showDamage(5);

    t.seconds(1.4);
    EXPECT_TRUE(a && b);
    t.seconds(0.2);
    EXPECT_FALSE(a) << "an empty pool is not looked up again";
    EXPECT_FALSE(b);
    t.seconds(5);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->activeSelf());
    EXPECT_EQ(shown(sign), "5____");
}

TEST_F(DamageTextTest, AReusedCriticalNumberShowsOnlyItsNewDigits) {
    makePool();
    DamageTextbar& templ = makeNumber("critDamage", "critTemplate");
    // The pool makes its critical numbers from this original, so it must be set before the first
    // request.
    pool->pools[PoolKey::CritDamage].original = &templ.object();
    SceneObject& enemy = t.world().create("Enemy");
    t.frames(1);

    pool->createCriticalDamageText(enemy, 12345);
    ASSERT_EQ(pool->object().children().size(), 1u);
    SceneObject* made = pool->object().children()[0];
    auto* number = made->get<DamageTextbar>();
    EXPECT_EQ(shown(*number), "12345");
    t.seconds(1.6);
    ASSERT_TRUE(listed(pool->pools[PoolKey::CritDamage].waiting, *made));

    // Going from five digits to three means the last two positions must be blanked, or the old 45
    // would remain after 250.
    pool->createCriticalDamageText(enemy, 250);
    EXPECT_TRUE(made->activeSelf()) << "the same number, reused";
    EXPECT_EQ(shown(*number), "250__");
    t.seconds(1.6);
    EXPECT_TRUE(listed(pool->pools[PoolKey::CritDamage].waiting, *made)) << "a reused number returns again";
}

TEST_F(DamageTextTest, AShortGlyphListWarnsAndStillReturnsTheNumber) {
    makePool();
    DamageTextbar& n = makeNumber("regularDamage");
    // The ten digits stay and only index 10 goes, so showing 8 fails on the four positions that
    // need a blank.
    n.sprites.resize(10); // the blank glyph is missing
    t.frames(1);

    n.showDamage(8);
    EXPECT_TRUE(warned());
    EXPECT_EQ(shown(n), "scenescenescenescenescene") << "pictures left as they were";
    n.hideDamage();
    EXPECT_FALSE(n.firstDigit->activeSelf());
    // The failed drawing must not stop the return: the number still joins its list after 1.5
    // seconds.
    n.showDamage(8);
    t.seconds(1.6);
    EXPECT_TRUE(listed(pool->pools[PoolKey::RegularDamage].waiting, n.object()));
}

TEST_F(DamageTextTest, ThePoolShowsANumberByName) {
    DamageTextbar& n = makeNumber("lvlText");
    // The call goes through the method's name and a packed 32-bit argument, so renaming showDamage
    // or changing its parameter type breaks it.
    EXPECT_TRUE(t.world().invoke(n.object(), "showDamage", Arg{std::int32_t{31}}));
    EXPECT_EQ(shown(n), "31___");
}

TEST_F(DamageTextTest, TheLevelSignShowsTheStageNumberAsTheSceneBegan) {
    auto& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    hv.currentLvl = 12;
    DamageTextbar& n = makeNumber("lvlText", "lvlNumber");
    // The sign refers to the number's object and passes it the level during the first frame, so
    // currentLvl has to be set before that.
    t.make<lvlSignBehavior>("lvlSignBehavior", "LevelSign").text = &n.object();
    t.frames(1);
    EXPECT_EQ(shown(n), "12___");

    // The level is read once, so a later change is not shown. Three seconds also exceed the
    // lifetime of a damage number, which the lvlText tag is exempt from.
    hv.currentLvl = 13;
    t.seconds(3);
    EXPECT_EQ(shown(n), "12___");
    EXPECT_TRUE(n.object().activeSelf());
}

} // namespace
} // namespace vigil
