#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vigil {

/// How an autoplayer plays: a small JSON file (data/policies/NAME.json) read into this. It says
/// how fast the player taps, what it buys, when it uses skills and buffs, when it warps to the
/// demon and what it does after the final fight. A policy only decides; the autoplayer carries
/// it out through the game's own controls.
struct Policy {
    /// What the upgrade screen is used for.
    enum class Buy {
        Nothing,       // never buys a level
        Cheapest,      // the cheapest item it can afford, again and again
        DamagePerCoin, // the item that adds the most expected damage per coin
        Planner,       // the item that shortens an estimated stage the most per coin, saving up for it
    };
    enum class AfterLoss { Rebirth, Grind };
    enum class AfterVictory { Rebirth, Stop };

    std::string name;
    std::string about;
    /// Taps of the attack control per second of play (0: never taps).
    double tapsPerSecond = 0;
    Buy buy = Buy::Nothing;
    /// With the planner: once no purchase shortens its estimate by a thousandth, spend what is
    /// left on the cheapest upgrade (a player completing the collection) instead of hoarding.
    bool spendSurplus = false;
    /// Also shop during a stage, through the skills window (which pauses the game), as soon as
    /// the rule finds something to buy; otherwise only on the upgrade screen between stages.
    bool shopInStage = false;
    /// After dying in a stage, buy HP levels first until the knight could take this many strikes
    /// of the enemy that killed him (0: no such rule).
    int hpAfterDeath = 0;
    /// Use the double-damage skill whenever it is charged and an enemy is engaged.
    bool doubleDamage = false;
    /// Heal when HP falls below this share of the maximum (0: never heals).
    double healBelow = 0;
    /// Buy the 2x-speed and the auto-attack buff whenever they are off and affordable.
    bool speedBuff = false, autoBuff = false;
    /// Keep this many coins after buying a buff (so buffs do not eat the upgrades).
    int buffReserve = 0;
    /// ... or keep what the cheapest upgrade costs.
    bool buffReserveUpgrade = false;
    /// Warp to the demon from this stage number on (0: never).
    int warpAtStage = 0;
    /// Warp only when the estimate says the demon falls before the knight does.
    bool warpWhenReady = false;
    /// After losing the final fight: rebirth, or go back to the stages and try again later.
    AfterLoss afterLoss = AfterLoss::Rebirth;
    /// Stages to play after a lost final fight before warping again (with AfterLoss::Grind).
    int grindStages = 2;
    AfterVictory afterVictory = AfterVictory::Rebirth;
    /// Seconds between two looks at the screen (menus, purchases, skills): a player's reaction.
    double thinkEvery = 0.25;

    /// What a designer expects of this player; the report judges each one that is set.
    struct Targets {
        int reachStage = 0;                           // reaches this stage number (0: no target)
        double stageHoursLow = 0, stageHoursHigh = 0; // ... within these hours (median; 0, 0: any time)
        int demonWithinRebirths = -1;                 // beats the demon before this many rebirths are over (-1: none)
        int deathsInARowAtMost = -1;                  // never dies more often in a row in one stage (-1: none)
        bool buysEveryUpgrade = false;                // buys every one of the seven upgrades at some point
    } targets;

    /// Reads a policy from its JSON text; on a bad file returns nothing and says why in `error`
    /// ("taps_per_second: expects a number from 0 to 20").
    static std::optional<Policy> parse(std::string_view text, std::string& error);
};

/// The policies shipped in `dataDir/policies/`, by name.
std::vector<std::string> shippedPolicies(const std::filesystem::path& dataDir);

/// A policy by the name of a shipped one, or else by the path of a file; nothing (and a line in
/// `error`) when neither reads.
std::optional<Policy> loadPolicy(const std::filesystem::path& dataDir, const std::string& nameOrFile,
                                 std::string& error);

} // namespace vigil
