#pragma once

// The hero-state fixture: a test engine with the "HeroVariables" object made, and what the
// state tests check the save against.

#include "platform/core/mediaWidgets.hpp"
#include "platform/core/world.hpp"
#include "state/heroVariables.hpp"
#include "support/testEngine.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vigil::test {

inline constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Stands in for the stage's progress bar: only counts the coin-text refreshes it is asked for.
class FakeProgressBar : public Behavior {
public:
    static void describe(ClassBuilder<FakeProgressBar>& c) {
        // Registers the method under its text name, so a call made by name reaches the counter.
        c.op("updateCashManually", &FakeProgressBar::updateCashManually);
    }
    void updateCashManually() { ++refreshes; }
    int refreshes = 0;
};

struct HeroTest : ::testing::Test {
    // Must stay declared before the two references: members initialise in declaration order, and
    // both initialisers use the engine.
    TestEngine t;
    HeroVariables& hv = t.make<HeroVariables>("HeroVariables", "HeroVariables");
    Store& store = t.store;

    SoundSource& makeSource(const char* name) {
        return t.world().add<SoundSource>(t.world().create(name), "SoundSource");
    }
    FakeProgressBar& makeProgressBar() {
        // The type is registered before it is made, under the name that make then asks for.
        t.registry.add<FakeProgressBar>("ProgressbarBehavior");
        return t.make<FakeProgressBar>("ProgressbarBehavior", "ProgressBar");
    }
    // Sets the two coin fields separately, so a test can start with them different, for example a
    // readout of 5 against a balance of 20.
    void setBalance(std::int32_t readout, std::int32_t balance) {
        hv.coins = readout;
        hv.current_coins = balance;
    }
};

/// Puts every key of `from` into `to`, as a restarted application would find the save.
inline void copyStore(Store& from, Store& to) {
    // Keys already in the target but absent from the source are left there, so an exact copy needs
    // an empty target.
    for (const auto& entry : from.entries()) {
        if (const auto* i = std::get_if<std::int32_t>(&entry.value))
            to.setInt(entry.key, *i);
        else
            to.setString(entry.key, std::get<std::string>(entry.value));
    }
}

struct IntKey {
    // A view that owns no text; the table below fills it from literals, which live for the whole
    // run.
    std::string_view key;
    std::int32_t value;
};
// Literal keys on purpose: a misspelt constant in the game must not pass by agreeing with itself.
inline const std::vector<IntKey> kInitialInts = {{"currentCoins", 0},
                                                 {"defaultDamage", 0},
                                                 {"critDamage", 0},
                                                 {"strLvl", 0},
                                                 {"agiLvl", 0},
                                                 {"hpLvl", 0},
                                                 {"spLvl", 0},
                                                 {"swordLvl", 0},
                                                 {"mobLvl", 0},
                                                 {"skillDoubleDamageActive", 0},
                                                 {"skillHealActive", 0},
                                                 {"skillHealLvl", 1},
                                                 {"skillDoubleDamageLvl", 1},
                                                 {"firstTime", 1},
                                                 {"stageNum", 1},
                                                 {"sp", 0},
                                                 {"speedTimer", 0},
                                                 {"autoTimer", 0},
                                                 {"cutscene", 0},
                                                 {"kill_count", 0},
                                                 {"death_count", 0},
                                                 {"rebirth_count", 0},
                                                 {"gametime", 0}};

// The tag comes from the caller and so is not in the table.
inline void expectInitialRecord(Store& store, std::int32_t tag) {
    EXPECT_EQ(store.getInt("tag"), tag);
    for (const auto& [key, value] : kInitialInts) EXPECT_EQ(store.getInt(key), value) << key;
    EXPECT_EQ(store.getString("currentStage"), "scene_1");
    // 23 integer keys plus the tag and currentStage make 25, so a stray extra key fails here even
    // when each listed value matches.
    EXPECT_EQ(store.entries().size(), kInitialInts.size() + 2) << "only the 25 keys of the record";
}

inline void expectFreshHero(const HeroVariables& hv) {
    EXPECT_EQ(hv.coins, 0);
    EXPECT_EQ(hv.current_coins, 0);
    EXPECT_EQ(hv.strLvl + hv.agiLvl + hv.hpLvl + hv.spLvl + hv.swordLvl, 0);
    EXPECT_FALSE(hv.skillDoubleDamageActive);
    EXPECT_FALSE(hv.skillHealActive);
    EXPECT_EQ(hv.skillHealLvl, 1);
    EXPECT_EQ(hv.skillDoubleDamageLvl, 1);
    // Derived from the balance at level 0 rather than read from the record: the shipped figures
    // give 1 here, while the record's defaultDamage starts at 0.
    EXPECT_EQ(hv.damage, balanceOf(hv).damage(0, 0, 0));
    EXPECT_EQ(hv.critDamage, balanceOf(hv).criticalBonus(0));
    EXPECT_EQ(hv.mobLvl, 0);
    EXPECT_EQ(hv.currentLvl, 1);
    EXPECT_EQ(hv.speedTimer, 0);
    EXPECT_EQ(hv.autoTimer, 0);
    EXPECT_TRUE(hv.firstTime);
}

} // namespace vigil::test
