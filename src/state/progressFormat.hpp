#pragma once

// What a save of this game may hold, for the loader and `vigil save`: apart from the keys, which
// every behaviour that reads the progress includes.

#include "platform/store/saveFormat.hpp"
#include "state/progressKeys.hpp"

#include <string_view>

namespace vigil {

/// Every key of the save with its kind, and the initial record, for telling a damaged save.
inline const SaveFormat& progressFormat() {
    namespace k = progressKey;
    static const SaveFormat format = [] {
        using Kind = SaveFormat::Kind;
        SaveFormat f;
        for (std::string_view key : {k::tag,
                                     k::currentCoins,
                                     k::defaultDamage,
                                     k::critDamage,
                                     k::strLvl,
                                     k::agiLvl,
                                     k::hpLvl,
                                     k::spLvl,
                                     k::swordLvl,
                                     k::mobLvl,
                                     k::skillDoubleDamageActive,
                                     k::skillHealActive,
                                     k::skillHealLvl,
                                     k::skillDoubleDamageLvl,
                                     k::firstTime,
                                     k::currentStage,
                                     k::stageNum,
                                     k::sp,
                                     k::speedTimer,
                                     k::autoTimer,
                                     k::cutscene,
                                     k::killCount,
                                     k::deathCount,
                                     k::rebirthCount,
                                     k::gametime}) {
            f.keys.emplace(key, key == k::currentStage ? Kind::Text : Kind::Int);
            f.record.emplace_back(key);
        }
        for (std::string_view key : {k::knightSp, k::archerSp, k::mageSp, k::dungeonLvl})
            f.keys.emplace(key, Kind::Int);
        // Only the initial record writes these; any other key may also come from play before it.
        for (std::string_view key : {k::tag, k::defaultDamage, k::critDamage, k::firstTime})
            f.recordMarkers.emplace_back(key);
        f.stageKey = k::stageNum;
        return f;
    }();
    return format;
}

} // namespace vigil
