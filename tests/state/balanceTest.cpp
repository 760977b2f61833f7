// The balance file: the values the game ships, a value changed in a file and seen by the rules,
// absurd values and tampered levels held at the caps, and every fault of a file named.

#include "state/balance.hpp"

#include "state/balanceFile.hpp"
#include "state/heroVariables.hpp"
#include "support/tempFolder.hpp"
#include "support/testEngine.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace vigil {
namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

const std::filesystem::path kShipped = std::filesystem::path(VIGIL_GAME_DATA_DIR) / "balance.json";

nlohmann::json shippedJson() { return nlohmann::json::parse(test::readBytes(kShipped)); }

Balance shipped() {
    std::string error;
    auto b = readBalance(kShipped, error);
    EXPECT_TRUE(b) << error;
    return b ? *b : Balance{};
}

// The balance a file of this text gives, or the error it gives.
struct Read {
    std::optional<Balance> balance;
    std::string error;
};
Read readText(const std::string& text) {
    test::TempFolder dir("balance");
    Read r;
    r.balance = readBalance(dir.write("balance.json", text), r.error);
    return r;
}
Read readEdited(const std::function<void(nlohmann::json&)>& edit) {
    nlohmann::json j = shippedJson();
    edit(j);
    return readText(j.dump(2));
}

// --- what the game ships -------------------------------------------------------------------------

// The one place that holds the design's own figures: the shipped file must give them. A designer
// who retunes the game changes this table with the file; every other test reads its values from
// the balance.
TEST(ShippedBalance, GivesTheDesignsFigures) {
    const Balance b = shipped();
    struct Row {
        const char* what;
        std::function<std::int64_t(std::int32_t)> rule;
        std::int32_t level;
        std::int64_t expected;
    };
    const Row rows[] = {
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 0, 20},
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 1, 36},
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 2, 60},
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 10, 540},
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 98, 39612},
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 15809, 999887652}, // under the cap
        {"attribute price", [&](std::int32_t l) { return b.attributePrice(l); }, 15810, 999999999}, // over it
        {"skill unlock", [&](std::int32_t l) { return b.skillUnlockPrice(l); }, 1, 1440},
        {"skill level", [&](std::int32_t l) { return b.skillLevelPrice(l); }, 1, 450},
        {"skill level", [&](std::int32_t l) { return b.skillLevelPrice(l); }, 2, 720},
        {"skill level", [&](std::int32_t l) { return b.skillLevelPrice(l); }, 10, 6120},
        {"skill level", [&](std::int32_t l) { return b.skillLevelPrice(l); }, 98, 445680},
        {"sword price", [&](std::int32_t l) { return b.swordPrice(l); }, 0, 1080},
        {"sword price", [&](std::int32_t l) { return b.swordPrice(l); }, 1, 1440},
        {"sword price", [&](std::int32_t l) { return b.swordPrice(l); }, 8, 9000},
        {"buff price", [&](std::int32_t l) { return b.buffPrice(l); }, 0, 10},
        {"buff price", [&](std::int32_t l) { return b.buffPrice(l); }, 1, 18},
        {"buff price", [&](std::int32_t l) { return b.buffPrice(l); }, 2, 30},
        {"buff price", [&](std::int32_t l) { return b.buffPrice(l); }, 10, 270},
        {"buff price", [&](std::int32_t l) { return b.buffPrice(l); }, 99, 20206},
        {"heal", [&](std::int32_t l) { return b.healAmount(l); }, 1, 2},
        {"heal", [&](std::int32_t l) { return b.healAmount(l); }, 3, 10},
        {"double damage SP", [&](std::int32_t l) { return b.doubleDamageSp(l); }, 1, 2},
        {"double damage SP", [&](std::int32_t l) { return b.doubleDamageSp(l); }, 10, 101},
        {"double damage hit", [&](std::int32_t l) { return b.doubleDamageHit(l); }, 1, 27},
        {"double damage hit", [&](std::int32_t l) { return b.doubleDamageHit(l); }, 10, 999},
        {"critical bonus", [&](std::int32_t l) { return b.criticalBonus(l); }, 99, 9802},
        {"knight HP at base 100", [&](std::int32_t l) { return b.knightMaxHp(100, l); }, 3, 110},
        {"knight SP at base 2", [&](std::int32_t l) { return b.knightMaxSp(2, l); }, 0, 3},
        {"enemy HP at base 10", [&](std::int32_t l) { return b.enemyMaxHp(10, l); }, 10, 110},
        {"enemy SP at base 2", [&](std::int32_t l) { return b.enemyMaxSp(2, l); }, 0, 2},
        {"enemy damage at base 3", [&](std::int32_t l) { return b.enemyDamage(3, l); }, 0, 4},
        {"enemy damage at base 0", [&](std::int32_t l) { return b.enemyDamage(0, l); }, 50, 101},
        {"enemy coins", [&](std::int32_t l) { return b.enemyCoins(l); }, 0, 1},
        {"enemy coins", [&](std::int32_t l) { return b.enemyCoins(l); }, 10, 8},
        {"enemy coins", [&](std::int32_t l) { return b.enemyCoins(l); }, 50, 48},
        {"enemy SP", [&](std::int32_t l) { return b.enemySpReward(l); }, 10, 2},
        {"enemy SP", [&](std::int32_t l) { return b.enemySpReward(l); }, 30, 42},
        {"enemy SP", [&](std::int32_t l) { return b.enemySpReward(l); }, 50, 82},
    };
    for (const Row& r : rows) EXPECT_EQ(r.rule(r.level), r.expected) << r.what << " at level " << r.level;

    // The hero's damage and critical bonus, with the caps and the 32-bit limits.
    struct Damage {
        std::int32_t str, agi, sword, base, damage, crit;
    };
    const Damage damages[] = {
        {0, 0, 0, 0, 1, 1},
        {10, 0, 1, 0, 121, 1},
        {99, 0, 9, 0, 10174, 1},
        {0, 99, 0, 0, 1, 9802},
        {0, 0, 200, 0, 99999, 1},
        {0, 0, -5, 0, 1, 1},
        {0, 0, 0, 5, 6, 1},
        {0, 0, 0, 99997, 99998, 1},
        {316, 0, 0, 0, 99857, 1},
        {317, 0, 0, 0, 99999, 1},
        {0, 46340, 0, 0, 1, 2147395601},
        {0, 46341, 0, 0, 1, kMax},
        {kMax, kMax, kMax, 0, 99999, kMax},
        {kMax, 0, kMax, kMin, 99999, 1}, // the sum stays huge even after the most negative base
        {0, 0, 0, -100, -99, 1},
    };
    for (const Damage& d : damages) {
        EXPECT_EQ(b.damage(d.str, d.sword, d.base), d.damage) << d.str << " " << d.sword << " " << d.base;
        EXPECT_EQ(b.criticalBonus(d.agi), d.crit) << d.agi;
    }

    // An enemy with a template of 10 HP, 2 SP and 3 damage, and what its kill pays.
    struct Enemy {
        std::int32_t lvl, maxHp, maxSp, damage, coins, sp;
    };
    const Enemy enemies[] = {
        {0, 10, 2, 4, 1, 1},
        {3, 19, 11, 10, 1, 1}, // 1 coin is the floor, so L - 2 = 1 still pays 1
        {4, 26, 18, 12, 2, 1},
        {10, 110, 102, 24, 8, 2},
        {50, 2510, 2502, 104, 48, 82},
        {-3, 19, 11, -2, 1, 1},
        {kMax, kMax, kMax, kMax, kMax - 2, kMax},
        {kMin, kMax, kMax, kMin, 1, 1},
    };
    for (const Enemy& e : enemies) {
        EXPECT_EQ(b.enemyMaxHp(10, e.lvl), e.maxHp) << e.lvl;
        EXPECT_EQ(b.enemyMaxSp(2, e.lvl), e.maxSp) << e.lvl;
        EXPECT_EQ(b.enemyDamage(3, e.lvl), e.damage) << e.lvl;
        EXPECT_EQ(b.enemyCoins(e.lvl), e.coins) << e.lvl;
        EXPECT_EQ(b.enemySpReward(e.lvl), e.sp) << e.lvl;
    }

    struct Quota {
        std::int32_t m, step, quota;
    };
    for (const Quota& q : {Quota{0, 8, 20},
                           {1, 11, 16},
                           {2, 16, 24},
                           {3, 23, 34},
                           {4, 32, 48},
                           {5, 43, 57},
                           {10, 128, 170},
                           {-1, 7, 10},
                           {kMax, kMax, kMax}}) {
        EXPECT_EQ(b.levelStep(q.m), q.step) << q.m;
        EXPECT_EQ(b.stageQuota(q.m, q.step), q.quota) << q.m;
    }

    EXPECT_EQ(b.knight.criticalOneIn, 6);
    EXPECT_EQ(b.skills.doubleDamageTargets, 3);
    EXPECT_EQ(b.buffs.speedSeconds, 299);
    EXPECT_EQ(b.buffs.autoSeconds, 299);
    EXPECT_EQ(b.buffs.autoAttackEvery, 0.15);
    EXPECT_EQ(b.enemies.levelsPerSecondFaster, 50.0f);
    EXPECT_EQ(b.rewards.rebirthCoins, 5000);
    EXPECT_EQ(b.rewards.rebirthEnemyLevel, 3);
    EXPECT_EQ(b.rewards.addRewardCoins, 1000);
}

// --- a changed value -----------------------------------------------------------------------------

// Each rule is read from the file: a coefficient changed there is a different rule, with no
// rebuild. The strength price from 4T + 12 to 3T + 12 is the first row.
TEST(Balance, AValueChangedInTheFileChangesItsRule) {
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> edit;
        std::function<std::int64_t(const Balance&)> rule;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"strength price 3T+12",
         [](auto& j) {
             j["prices"]["attribute"] = {{"t", 3}, {"plus", 12}};
         },
         [](const Balance& b) { return b.attributePrice(0); }, 3 * 2 + 12},
        {"sword price with a square",
         [](auto& j) {
             j["prices"]["sword"] = {{"t", 90}, {"square", 1}, {"plus", 900}};
         },
         [](const Balance& b) { return b.swordPrice(1); }, 90 * 6 + 4 + 900},
        {"buff price linear",
         [](auto& j) {
             j["prices"]["buff"] = {{"linear", 5}};
         },
         [](const Balance& b) { return b.buffPrice(2); }, 15},
        {"damage by strength",
         [](auto& j) {
             j["knight"]["damage_by_strength"] = {{"square", 1}, {"plus", 5}};
         },
         [](const Balance& b) { return b.damage(2, 0, 0); }, 9},
        {"heal",
         [](auto& j) {
             j["skills"]["heal"] = {{"square", 2}, {"plus", 1}};
         },
         [](const Balance& b) { return b.healAmount(3); }, 19},
        {"enemy coins",
         [](auto& j) {
             j["enemies"]["coins_by_level"] = {{"linear", 3}, {"plus", -2}};
         },
         [](const Balance& b) { return b.enemyCoins(10); }, 28},
        {"quota at level 0", [](auto& j) { j["stages"]["quota_at_level_0"] = 7; },
         [](const Balance& b) { return b.stageQuota(0, b.levelStep(0)); }, 7},
        {"buff length", [](auto& j) { j["buffs"]["speed_seconds"] = 60; },
         [](const Balance& b) { return b.buffs.speedSeconds; }, 60},
        {"rebirth reward", [](auto& j) { j["rewards"]["rebirth_coins"] = 1; },
         [](const Balance& b) { return b.rewards.rebirthCoins; }, 1},
    };
    for (const Case& c : cases) {
        const Read r = readEdited(c.edit);
        ASSERT_TRUE(r.balance) << c.what << ": " << r.error;
        EXPECT_EQ(c.rule(*r.balance), c.expected) << c.what;
    }
}

// The largest coefficients a file may hold and the levels only a tampered save holds: every value
// is capped or saturated, never wrapped, and no price or effect goes below 0.
TEST(Balance, AbsurdValuesAndTamperedLevelsStayCappedAndNeverNegative) {
    const Balance b = shipped();
    for (const std::int32_t level : {kMax, kMin, kMax - 1, kMin + 1}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(b.attributePrice(level), 999999999);
        EXPECT_EQ(b.skillLevelPrice(level), 999999999);
        EXPECT_EQ(b.swordPrice(level), 999999999);
        EXPECT_EQ(b.buffPrice(level), 999999999);
        EXPECT_EQ(b.skillUnlockPrice(level), kMax) << "the unlock has no cap but the 32-bit limit";
        EXPECT_GT(b.buffPriceUncapped(level), kMax) << "must not wrap into a price someone can pay";
        EXPECT_EQ(b.healAmount(level), 99999);
        EXPECT_EQ(b.doubleDamageSp(level), 99999);
        EXPECT_EQ(b.doubleDamageHit(level), kMax);
        EXPECT_EQ(b.doubleDamageShown(level), 99999);
        EXPECT_EQ(b.damage(level, level, 0), 99999);
        EXPECT_EQ(b.enemyMaxHp(kMax, level), kMax);
    }
    EXPECT_EQ(b.attributePrice(-1), 12) << "T(0) = 0";
    EXPECT_EQ(b.enemyCoins(kMin), 1) << "a kill pays at least 1";
    EXPECT_EQ(b.enemyDamage(0, kMin), kMin) << "saturated, not wrapped";
    EXPECT_EQ(b.stageQuota(kMax, b.levelStep(kMax)), kMax);

    const Read r = readEdited([](nlohmann::json& j) {
        for (const char* price : {"attribute", "skill_unlock", "skill_level", "sword", "buff"})
            j["prices"][price] = {{"t", kMax}, {"square", kMax}, {"linear", kMax}, {"plus", kMax}};
        j["skills"]["heal"] = {{"t", kMax}, {"square", kMax}};
        j["enemies"]["coins_by_level"] = {{"linear", kMin}, {"plus", kMin}};
        j["stages"]["level_step"] = {{"square", kMin}};
    });
    ASSERT_TRUE(r.balance) << r.error;
    const Balance& absurd = *r.balance;
    for (const std::int32_t level : {0, 1, 99, kMax, kMin, -1}) {
        SCOPED_TRACE(level);
        for (const std::int32_t price : {absurd.attributePrice(level), absurd.skillLevelPrice(level),
                                         absurd.swordPrice(level), absurd.buffPrice(level)}) {
            EXPECT_GE(price, 0);
            EXPECT_LE(price, 999999999);
        }
        EXPECT_GE(absurd.skillUnlockPrice(level), 0);
        EXPECT_GE(absurd.healAmount(level), 0);
        EXPECT_LE(absurd.healAmount(level), 99999);
        EXPECT_GE(absurd.enemyCoins(level), 1);
        EXPECT_GE(absurd.stageQuota(level, absurd.levelStep(level)), 1) << "the progress bar divides by it";
    }
    EXPECT_EQ(absurd.attributePrice(0), 999999999);
}

// A curve's value is exact where 64 bits hold it and saturates past, with the largest
// coefficients a file can give, on both sides of the levels worked out the short way.
TEST(Balance, ACurveIsExactUpToItsSaturation) {
    __extension__ using Wide = __int128;
    const auto exact = [](const Formula& f, std::int64_t n) {
        const Wide x = n;
        const Wide v = Wide{f.t} * (x * x + x) + Wide{f.square} * (x * x) + Wide{f.linear} * x + Wide{f.plus};
        constexpr Wide lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(v < lo ? lo : v > hi ? hi : v);
    };
    const Formula curves[] = {
        {kMax, kMax, kMax, kMax}, {kMin, kMin, kMin, kMin}, {kMax, kMin, kMax, kMin}, {1, 1, 2, 8}};
    for (const Formula& f : curves)
        for (const std::int64_t n : std::initializer_list<std::int64_t>{0, 1, -1, 32767, 32768, 32769, -32767, -32768,
                                                                        -32769, 3037000499, -3037000499}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(f.at(n), exact(f, n));
        }
}

// --- faults --------------------------------------------------------------------------------------

// A file that does not give a whole balance is one line naming the file and the value, and no
// balance: the game does not start on half of one.
TEST(BalanceFile, AFaultIsOneLineNamingTheFileAndTheValue) {
    struct Case {
        const char* what;
        std::string text;
        const char* named;
    };
    const std::string good = shippedJson().dump(2);
    auto edited = [](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = shippedJson();
        edit(j);
        return j.dump(2);
    };
    const Case cases[] = {
        {"syntax", good.substr(0, good.size() / 2), "balance.json"},
        {"not an object", "[1, 2]", "JSON object"},
        {"a text", edited([](auto& j) { j["buffs"]["speed_seconds"] = "299"; }), "buffs.speed_seconds"},
        {"a list", edited([](auto& j) { j["prices"]["sword"]["t"] = {90}; }), "prices.sword.t"},
        {"unknown value", edited([](auto& j) {
             j["prices"]["atribute"] = {{"t", 4}};
         }),
         "prices.atribute.t"},
        {"unknown coefficient", edited([](auto& j) { j["prices"]["attribute"]["cube"] = 1; }), "prices.attribute.cube"},
        {"missing curve", edited([](auto& j) { j["prices"].erase("sword"); }), "prices.sword"},
        {"missing value", edited([](auto& j) { j["buffs"].erase("auto_seconds"); }), "buffs.auto_seconds"},
        {"a fraction", edited([](auto& j) { j["prices"]["attribute"]["t"] = 4.5; }), "prices.attribute.t"},
        {"a negative price", edited([](auto& j) { j["prices"]["attribute"]["plus"] = -12; }), "prices.attribute.plus"},
        {"past 32 bits", edited([](auto& j) { j["prices"]["attribute"]["t"] = 4294967296LL; }), "prices.attribute.t"},
        {"past 64 bits", edited([](auto& j) { j["prices"]["attribute"]["t"] = 18446744073709551615ULL; }),
         "prices.attribute.t"},
        {"no die", edited([](auto& j) { j["knight"]["critical_one_in"] = 0; }), "knight.critical_one_in"},
        {"no wait", edited([](auto& j) { j["buffs"]["auto_attack_every"] = 0; }), "buffs.auto_attack_every"},
        {"no quota", edited([](auto& j) { j["stages"]["quota_at_level_0"] = 0; }), "stages.quota_at_level_0"},
        {"a divisor of 0", edited([](auto& j) { j["stages"]["quota_late_divisor"] = 0; }), "stages.quota_late_divisor"},
        {"twice", "{\"buffs\": {\"speed_seconds\": 299, \"speed_seconds\": 1}}", "speed_seconds"},
        {"deep", std::string(200, '[') + std::string(200, ']'), "nests deeper"},
        // A whole number written with a fraction is shown as written, not as the 4 it is not.
        {"a whole number written 4.0", edited([](auto& j) { j["prices"]["attribute"]["t"] = 4.0; }), "found 4.0"},
        // The same value spelt twice, once through a dotted key: one of the two would go unread.
        {"a dotted key beside its group", edited([](auto& j) { j["prices.attribute.t"] = 99; }), "prices.attribute.t"},
        {"a dotted key in a group", edited([](auto& j) {
             j["prices"].erase("attribute");
             j["prices"]["attribute.t"] = 4;
         }),
         "attribute.t"},
        // Its clock reads MM:SS: past 99:59 it would outgrow the room the windows and the HUD give it.
        {"a buff past 99:59", edited([](auto& j) { j["buffs"]["auto_seconds"] = 6000; }), "buffs.auto_seconds"},
        // Above 0 as a double, 0 as the float it is kept in: a division by nothing.
        {"a float's underflow", edited([](auto& j) { j["enemies"]["levels_per_second_faster"] = 1e-50; }),
         "enemies.levels_per_second_faster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = readText(c.text);
        EXPECT_FALSE(r.balance);
        EXPECT_EQ(r.error.rfind("balance.json: ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
    std::string error;
    EXPECT_FALSE(readBalance(std::filesystem::path(VIGIL_TEST_DATA_DIR) / "no-such-balance.json", error));
    EXPECT_NE(error.find("no-such-balance.json"), std::string::npos) << error;
}

// --- reading it into a running game --------------------------------------------------------------

// A balance put in over the running one (a reload) is the one every behaviour reads from its next
// look: the hero state's damage follows on the next frame, through the reference it already held.
TEST(Balance, ABalancePutInOverTheRunningOneIsSeenOnTheNextFrame) {
    test::TestEngine t;
    auto& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    const Balance& running = t.balance();
    hv.strLvl = 2;
    t.frames(1);
    EXPECT_EQ(hv.damage, running.damage(2, 0, 0));

    const Read r = readEdited([](nlohmann::json& j) {
        j["knight"]["damage_by_strength"] = {{"square", 1}, {"plus", 100}};
    });
    ASSERT_TRUE(r.balance) << r.error;
    t.engine->gameData.put(*r.balance);
    t.frames(1);
    EXPECT_EQ(hv.damage, 4 + 100);
    EXPECT_EQ(&t.balance(), &running) << "the same place, so a reference kept across the reload stays good";
}

} // namespace
} // namespace vigil
