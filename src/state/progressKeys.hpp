#pragma once

// The save format: every key the game reads or writes in the progress store, spelled once here,
// and the initial record that new game and the first continue lay down. A key the game starts to
// write must be added to `progressFormat` (progressFormat.hpp) too, or the loader takes a save
// holding it for damaged.

#include "platform/store/store.hpp"

#include <cstdint>
#include <string_view>

namespace vigil {

namespace progressKey {

inline constexpr std::string_view tag = "tag";
inline constexpr std::string_view currentCoins = "currentCoins";
inline constexpr std::string_view defaultDamage = "defaultDamage";
inline constexpr std::string_view critDamage = "critDamage";
inline constexpr std::string_view strLvl = "strLvl";
inline constexpr std::string_view agiLvl = "agiLvl";
inline constexpr std::string_view hpLvl = "hpLvl";
inline constexpr std::string_view spLvl = "spLvl";
inline constexpr std::string_view swordLvl = "swordLvl";
inline constexpr std::string_view mobLvl = "mobLvl";
inline constexpr std::string_view skillDoubleDamageActive = "skillDoubleDamageActive";
inline constexpr std::string_view skillHealActive = "skillHealActive";
inline constexpr std::string_view skillHealLvl = "skillHealLvl";
inline constexpr std::string_view skillDoubleDamageLvl = "skillDoubleDamageLvl";
inline constexpr std::string_view firstTime = "firstTime";
inline constexpr std::string_view currentStage = "currentStage";
inline constexpr std::string_view stageNum = "stageNum";
inline constexpr std::string_view sp = "sp";
inline constexpr std::string_view speedTimer = "speedTimer";
inline constexpr std::string_view autoTimer = "autoTimer";
inline constexpr std::string_view cutscene = "cutscene";
inline constexpr std::string_view killCount = "kill_count";
inline constexpr std::string_view deathCount = "death_count";
inline constexpr std::string_view rebirthCount = "rebirth_count";
inline constexpr std::string_view gametime = "gametime";

// Written by continue after death and never read back, but still part of the format.
inline constexpr std::string_view knightSp = "knightSp";
inline constexpr std::string_view archerSp = "archerSp";
inline constexpr std::string_view mageSp = "mageSp";
inline constexpr std::string_view dungeonLvl = "dungeonLvl";

} // namespace progressKey

/// "tag" as new game leaves it: the save was cleared and no continue has finished the reset.
inline constexpr std::int32_t kTagCleared = 0;
/// "tag" of a save that continue has accepted.
inline constexpr std::int32_t kTagValid = 1;

/// The stage a fresh save starts in.
inline constexpr std::string_view kFirstStage = "scene_1";

/// Lays down the whole initial record, "tag" first, in the order of the save format, as one group:
/// a kill part-way leaves the save as it was before, never half a record.
inline void writeInitialRecord(Store& store, std::int32_t tagValue) {
    namespace k = progressKey;
    Store::Group whole(store);
    store.setInt(k::tag, tagValue);
    store.setInt(k::currentCoins, 0);
    store.setInt(k::defaultDamage, 0);
    store.setInt(k::critDamage, 0);
    store.setInt(k::strLvl, 0);
    store.setInt(k::agiLvl, 0);
    store.setInt(k::hpLvl, 0);
    store.setInt(k::spLvl, 0);
    store.setInt(k::swordLvl, 0);
    store.setInt(k::mobLvl, 0);
    store.setInt(k::skillDoubleDamageActive, 0);
    store.setInt(k::skillHealActive, 0);
    store.setInt(k::skillHealLvl, 1);
    store.setInt(k::skillDoubleDamageLvl, 1);
    store.setInt(k::firstTime, 1);
    store.setString(k::currentStage, kFirstStage);
    store.setInt(k::stageNum, 1);
    store.setInt(k::sp, 0);
    store.setInt(k::speedTimer, 0);
    store.setInt(k::autoTimer, 0);
    store.setInt(k::cutscene, 0);
    store.setInt(k::killCount, 0);
    store.setInt(k::deathCount, 0);
    store.setInt(k::rebirthCount, 0);
    store.setInt(k::gametime, 0);
}

} // namespace vigil
