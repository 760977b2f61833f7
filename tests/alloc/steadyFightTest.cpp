// A fight in its steady state takes nothing from the heap: the pools' copies are made ahead,
// their free lists and the world's lists have room, the clocks write over their own texts. The
// counting operator new below is this executable's own, so it sees every allocation.

#include "app/game.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/store.hpp"
#include "state/progressKeys.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<std::uint64_t> allocations{0};
}

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
// The library sorts with nothrow buffers: they must come from the same pair, or a sanitizer
// build sees its own operator new freed by ours.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace vigil {
namespace {

struct Fight {
    const char* name;
    bool late; // a save far into the game: stage 9, high levels, both skills and buffs used
};

// Names the case in test listings and failures rather than its bytes.
[[maybe_unused]] void PrintTo(const Fight& f, std::ostream* out) { *out << f.name; }

class SteadyFight : public ::testing::TestWithParam<Fight> {};

TEST_P(SteadyFight, TheSecondMinuteTakesNothingFromTheHeap) {
    const Fight& fight = GetParam();
    GameOptions o;
    o.dataDir = VIGIL_GAME_DATA_DIR;
    o.memoryStore = true;
    o.quietLog = true;
    o.startScene = fight.late ? "scene_9" : "scene_1";
    Game game(o);
    if (fight.late) {
        Store& s = game.store();
        writeInitialRecord(s, kTagValid);
        namespace k = progressKey;
        for (const auto& [key, value] : {std::pair{k::strLvl, 40},
                                         {k::agiLvl, 30},
                                         {k::hpLvl, 40},
                                         {k::spLvl, 40},
                                         {k::swordLvl, 9},
                                         {k::mobLvl, 40},
                                         {k::skillHealLvl, 5},
                                         {k::skillDoubleDamageLvl, 5},
                                         {k::stageNum, 9},
                                         {k::firstTime, 0},
                                         {k::currentCoins, 100000}})
            s.setInt(key, value);
        s.setString(k::currentStage, "scene_9");
    }
    game.boot();
    World& world = game.engine().world;
    if (auto* hv = world.find("HeroVariables")) world.invoke(*hv, "ContinueGame");

    constexpr int kMinute = 60 * 60;
    std::uint64_t steady = 0;
    for (int f = 0; f < 2 * kMinute; ++f) {
        const auto before = allocations.load(std::memory_order_relaxed);
        if (SceneObject* hero = world.find("Hero")) {
            if (f % 9 == 0) world.invoke(*hero, "regularAttack");
            if (fight.late) {
                world.invoke(*hero, "specialAttack");
                world.invoke(*hero, "specialHeal");
            }
        }
        if (fight.late && f % kMinute == 0)
            if (auto* hv = world.find("HeroVariables")) {
                world.invoke(*hv, "startSpeedBuffTime");
                world.invoke(*hv, "startAutoBuffTime");
            }
        world.frame(1.0 / 60.0);
        if (f >= kMinute) steady += allocations.load(std::memory_order_relaxed) - before;
    }
    EXPECT_EQ(world.sceneName(), o.startScene) << "still fighting";
    EXPECT_EQ(steady, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fights, SteadyFight, ::testing::Values(Fight{"stage1", false}, Fight{"late", true}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace vigil
