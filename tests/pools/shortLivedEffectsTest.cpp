/*
 * Runs the timed effects in a test world and checks them by the clock: debris and a sign that
 * return to the pool, a shade that fades, a coin that spins and objects that bob. Durations are
 * bracketed by looking shortly before and shortly after the expected moment. Control goes both
 * ways between pieces and pool: a piece hands itself back when its time is up, and the pool
 * restarts it when it is reused. Tests that need a pool make it themselves, and its absence is a
 * case of its own.
 */
#include "platform/core/animator.hpp"
#include "platform/core/clock.hpp"
#include "pools/SpinningCoin.hpp"
#include "pools/debrisBehavior.hpp"
#include "pools/effectsFixture.hpp"
#include "pools/floatEffect.hpp"
#include "pools/signLifeCicleBehavior.hpp"
#include "pools/specialEffectBehavior.hpp"
#include "state/heroVariables.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace vigil {
namespace {

using test::EffectsWorld;

struct EffectsTest : ::testing::Test, EffectsWorld {
    // `tag` decides which list the piece returns to, so it is set before any frame runs. The same
    // text also names the object.
    debrisBehavior& debris(const char* tag) {
        auto& d = t.make<debrisBehavior>("debrisBehavior", tag);
        d.tag = tag;
        return d;
    }
};

// --- debris, coins, explosions -------------------------------------------------------------------

TEST_F(EffectsTest, PiecesGoBackToTheirListsOneAndAHalfSecondsAfterTheirFirstFrame) {
    makePool();
    struct Kind {
        const char* tag;
        PoolKey key;
    };
    const Kind kinds[] = {{"slime", PoolKey::Slime}, {"blood", PoolKey::Blood}, {"coin", PoolKey::Coin}};
    std::vector<debrisBehavior*> pieces;
    for (const Kind& k : kinds) pieces.push_back(&debris(k.tag));

    // The time counts from the first frame, so that frame is run before measuring.
    t.frames(1);
    t.seconds(1.4);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_TRUE(pool->pools[kinds[i].key].waiting.empty()) << kinds[i].tag;
    // 1.4 s was too early and 1.6 s is past the limit, which pins the 1.5 s to within a tenth on
    // either side.
    t.seconds(0.2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(kinds[i].tag);
        EXPECT_TRUE(listed(pool->pools[kinds[i].key].waiting, pieces[i]->object()));
        EXPECT_FALSE(pieces[i]->object().activeSelf());
    }
}

TEST_F(EffectsTest, AReusedCoinIsRestartedByThePoolByName) {
    makePool();
    debrisBehavior& coin = debris("coin");
    SceneObject& enemy = t.world().create("Enemy");
    t.frames(1);
    t.seconds(1.6);
    ASSERT_TRUE(listed(pool->pools[PoolKey::Coin].waiting, coin.object()));
    // The coin waits, switched off, for longer than a whole life. If its time kept counting from
    // the first run, it would vanish at once when reused.
    t.seconds(3);

    pool->createCoins(enemy); // the waiting coin, and no template for any further ones
    EXPECT_TRUE(coin.object().activeSelf());
    EXPECT_FALSE(listed(pool->pools[PoolKey::Coin].waiting, coin.object()));
    t.seconds(1.4);
    EXPECT_TRUE(coin.object().activeSelf());
    t.seconds(0.2);
    // Counts entries instead of asking whether there is one: a life cycle running twice would
    // queue the same coin two times, and the pool could then hand it out twice.
    EXPECT_EQ(std::count(pool->pools[PoolKey::Coin].waiting.begin(), pool->pools[PoolKey::Coin].waiting.end(),
                         Ref(&coin.object())),
              1);
}

TEST_F(EffectsTest, AnExplosionOnlyGoesBackWhenItsAnimationSaysSo) {
    makePool();
    debrisBehavior& boom = debris("explosion");
    debrisBehavior& coin = debris("coin");
    // Twice the 1.5 s after which the other pieces leave, so an explosion on the same timer would
    // be gone by now.
    t.seconds(3);
    EXPECT_TRUE(boom.object().activeSelf()) << "its life cycle leaves it where it is";
    EXPECT_TRUE(pool->pools[PoolKey::Explosion].waiting.empty());

    t.world().invoke(coin.object(), "addToPoolImmediate"); // not an explosion: nothing
    EXPECT_TRUE(pool->pools[PoolKey::Explosion].waiting.empty());
    EXPECT_TRUE(t.world().invoke(boom.object(), "addToPoolImmediate"));
    EXPECT_TRUE(listed(pool->pools[PoolKey::Explosion].waiting, boom.object()));
    EXPECT_FALSE(boom.object().activeSelf());
}

TEST_F(EffectsTest, APieceWithoutAPoolIsDestroyedUnlessThePoolTurnsUpInTime) {
    // The reference turns empty once the object is destroyed, which a plain pointer could not
    // show.
    Ref lost = &debris("blood").object();
    t.frames(1);
    t.seconds(1.6);
    EXPECT_FALSE(lost);

    debrisBehavior& late = debris("slime");
    // The piece lives 1.0 s without a pool and 0.6 s with one, so the pool is there by the time it
    // is needed at 1.5 s.
    t.seconds(1.0);
    makePool(); // looked up again each frame while missing
    t.seconds(0.6);
    EXPECT_TRUE(listed(pool->pools[PoolKey::Slime].waiting, late.object()));
}

// --- the low-SP sign -----------------------------------------------------------------------------

TEST_F(EffectsTest, TheLowSpSignGoesBackAfterOneAndAHalfSecondsEachTimeItIsRestored) {
    makePool();
    auto& sign = t.make<signLifeCicleBehavior>("signLifeCicleBehavior", "SignLowSp");
    t.frames(1);
    t.seconds(1.6);
    ASSERT_TRUE(listed(pool->pools[PoolKey::SignLowSp].waiting, sign.object()));

    SceneObject& knight = t.world().create("Hero");
    pool->createSignLowSpText(knight); // reuses it and restores it by name
    EXPECT_TRUE(sign.object().activeSelf());
    // The full 1.5 s applies again after the restore, with nothing carried over from the first
    // showing.
    t.seconds(1.4);
    EXPECT_TRUE(sign.object().activeSelf());
    t.seconds(0.2);
    EXPECT_FALSE(sign.object().activeSelf());
}

TEST_F(EffectsTest, TheLowSpSignWithoutAPoolStaysAndWarns) {
    // No pool is made here. Unlike debris, which is destroyed in that case, the sign has to
    // remain.
    auto& sign = t.make<signLifeCicleBehavior>("signLifeCicleBehavior", "SignLowSp");
    t.seconds(2);
    EXPECT_TRUE(sign.object().activeSelf());
    EXPECT_TRUE(warned());
}

// --- the double-damage shade ---------------------------------------------------------------------

struct ShadeTest : EffectsTest {
    Sprite* sprite = nullptr;
    specialEffectBehavior* fx = nullptr;
    // An alpha below 1 reveals a fade that aims at full opacity instead of at the sprite's own
    // value.
    const Color full{0.2f, 0.1f, 0.3f, 0.8f};

    // The behaviour sits on one object and the sprite it fades on another, joined by `shade`. Both
    // the colour and the link are set before the first frame.
    ShadeTest() {
        SceneObject& shade = t.world().create("Shade");
        sprite = &t.world().add<Sprite>(shade, "Sprite");
        sprite->color = full;
        fx = &t.make<specialEffectBehavior>("specialEffectBehavior", "Hero");
        fx->shade = &shade;
    }
    // Reads the material's alpha, where the fade takes place; the sprite's own colour holds the
    // value to fade back to.
    float alpha() const { return sprite->materialColor.a; }
};

TEST_F(ShadeTest, AtTheStartTheShadeShowsNearlyFullAndFadesOutAtOnce) {
    t.frames(1);
    // One frame into the fade, alpha is still above 0.9 * 0.8 = 0.72.
    EXPECT_GT(alpha(), 0.9f * full.a) << "the set-up made it transparent, the first fade-out step undoes that";
    EXPECT_LT(alpha(), full.a);
    EXPECT_FLOAT_EQ(sprite->materialColor.r, full.r);
    t.seconds(0.2);
    EXPECT_NEAR(alpha(), 0.0f, 1e-6f);
    EXPECT_EQ(sprite->color, full) << "the sprite colour is only read";
}

TEST_F(ShadeTest, FadeInHoldsUntilHalfASecondAndIsGoneByPointSeven) {
    // Lets the fade-out from the start finish, so that only the one started next is measured.
    t.seconds(1);
    fx->fadeIn();
    t.seconds(0.1);
    EXPECT_GT(alpha(), 0.0f);
    EXPECT_LT(alpha(), full.a);
    t.seconds(0.1);
    EXPECT_FLOAT_EQ(alpha(), full.a);
    // Now 0.1 + 0.1 + 0.28 = 0.48 s after the call, just short of the end of the hold at 0.5 s.
    t.seconds(0.28);
    EXPECT_FLOAT_EQ(alpha(), full.a);
    EXPECT_TRUE(fx->fade_in);
    // Reaches 0.70 s: the hold ended at 0.5 s and the fade-out takes 0.2 s.
    t.seconds(0.22);
    EXPECT_FALSE(fx->fade_in);
    EXPECT_NEAR(alpha(), 0.0f, 1e-6f) << "frame times add up to 0.2 s only within rounding";
    EXPECT_FLOAT_EQ(sprite->materialColor.g, full.g);
}

TEST_F(ShadeTest, ReducedFlashesDimTheShade) {
    t.engine->settings.reducedFlashes = true;
    t.seconds(1);
    fx->fadeIn();
    // Falls inside the hold, between 0.2 s and 0.5 s, so the alpha read is the peak and not a
    // point on the way up.
    t.seconds(0.3);
    EXPECT_FLOAT_EQ(alpha(), full.a * specialEffectBehavior::kReducedShade);
    EXPECT_FLOAT_EQ(sprite->materialColor.r, full.r);
}

TEST_F(ShadeTest, EachFadeInEndsItsOwnHoldSoASecondOneFadesOutTwice) {
    t.seconds(1);
    fx->fadeIn();
    t.seconds(0.3);
    // Comes 0.3 s after the first call, so its own hold ends at about 0.8 s. The alpha is still
    // full right after it and drops only with the next frame.
    EXPECT_TRUE(t.world().invoke(fx->object(), "fadeIn")); // the fade clock starts over
    EXPECT_FLOAT_EQ(alpha(), full.a);
    t.frames(1);
    EXPECT_LT(alpha(), 0.5f * full.a);
    t.seconds(0.45); // 0.75 s: the first call's hold ended at 0.5 s and the shade faded out
    EXPECT_FALSE(fx->fade_in);
    EXPECT_NEAR(alpha(), 0.0f, 1e-6f);
    t.seconds(0.1); // 0.85 s: the second call's end puts it back to full and fades it again
    EXPECT_GT(alpha(), 0.5f * full.a);
    t.seconds(0.2);
    EXPECT_NEAR(alpha(), 0.0f, 1e-6f);
}

// --- spinning coin and floating objects ----------------------------------------------------------

TEST_F(EffectsTest, TheCoinLabelFollowsTheReadoutAndTheCoinSpinsEveryFiveSeconds) {
    auto& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    SceneObject& label = t.world().create("totalCoins");
    auto& text = t.world().add<TextLabel>(label, "TextLabel");
    auto& coin = t.make<SpinningCoin>("SpinningCoin", "Coin");
    auto& animator = t.world().add<Animator>(coin.object(), "Animator");
    coin.totalCoins = &label;

    t.frames(1);
    EXPECT_EQ(text.text, "0");
    // Both fields get the same value, so this does not tell which of them the label follows.
    hv.coins = hv.current_coins = 1234;
    t.seconds(4.9);
    EXPECT_EQ(text.text, "1234");
    EXPECT_EQ(animator.getInteger("AnimState"), 0);
    // Passes the five-second mark, which 4.9 s and one frame had not reached.
    t.seconds(0.2);
    EXPECT_EQ(animator.getInteger("AnimState"), 1);
    animator.setInteger("AnimState", 0); // its controller's return to rest
    // Goes from about 5.1 s to 10.1 s, past the second mark.
    t.seconds(5);
    EXPECT_EQ(animator.getInteger("AnimState"), 1) << "and again";
}

TEST_F(EffectsTest, FloatingObjectsBobTogetherAroundTheirStartingHeight) {
    auto& a = t.make<floatEffect>("floatEffect", "A");
    auto& b = t.make<floatEffect>("floatEffect", "B");
    // Placed before the first frame, so these are the heights the objects swing around.
    a.object().setPosition({3, 10, 7});
    b.object().setPosition({-4, -20, 0});
    for (int i = 0; i < 100; ++i) {
        t.frames(1);
        // The swing is 1 / 0.6, about 1.67 units, to either side, and repeats every 2π / 4, about
        // 1.57 s. It depends on the engine's clock alone, so both objects are at the same point of
        // it whatever their height.
        const double swing = std::cos(4.0 * t.engine->clock.time()) / 0.6;
        ASSERT_NEAR(a.object().position().y, 10 + swing, 1e-3);
        ASSERT_NEAR(b.object().position().y, -20 + swing, 1e-3);
        ASSERT_EQ(a.object().position().x, 3);
        ASSERT_EQ(a.object().position().z, 0) << "depth set to 0 from the first frame";
    }
}

} // namespace
} // namespace vigil
