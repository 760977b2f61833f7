/*
 * Turns the JSON text of a policy into a Policy and refuses whatever it does not understand.
 * loadPolicy finds the text, by shipped name first and then as a path, and hands it to
 * Policy::parse, which runs read over the parsed JSON. The small readers each check one value's
 * kind and range and throw Bad with a message that starts with the key. Nothing but parse catches
 * Bad, so callers see an empty optional and a line of text, never that exception. Keys that are
 * left out keep the defaults declared in Policy.
 */
#include "simulator/policy.hpp"

#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/text.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace vigil {

namespace {

using nlohmann::json;

// Carries a reader's complaint up to Policy::parse. The message names the key but not the file,
// since the readers do not know where the text came from; loadPolicy puts the path in front.
struct Bad {
    std::string message;
};

// Both bounds are allowed values. The kind is checked before get, so a text such as "5" is refused
// rather than converted.
double number(const json& j, const char* key, double lo, double hi) {
    if (!j.is_number()) throw Bad{std::string(key) + ": expects a number"};
    const double v = j.get<double>();
    // The finite check stands on its own because NaN compares false with both bounds and would
    // otherwise pass as in range.
    if (!std::isfinite(v) || v < lo || v > hi) {
        std::ostringstream s;
        s << key << ": expects a number from " << lo << " to " << hi << ", not " << jsonPrefix(j);
        throw Bad{s.str()};
    }
    return v;
}

// Goes through number first, so the value is already within two int bounds when it is cast and the
// cast cannot overflow. 3.0 is accepted as 3; 3.5 is refused.
int whole(const json& j, const char* key, int lo, int hi) {
    const double v = number(j, key, lo, hi);
    if (v != std::floor(v)) throw Bad{std::string(key) + ": expects a whole number, not " + jsonPrefix(j)};
    return static_cast<int>(v);
}

bool flag(const json& j, const char* key) {
    if (!j.is_boolean()) throw Bad{std::string(key) + ": expects true or false, not " + jsonPrefix(j)};
    return j.get<bool>();
}

std::string text(const json& j, const char* key) {
    if (!j.is_string()) throw Bad{std::string(key) + ": expects a text, not " + jsonPrefix(j)};
    return j.get<std::string>();
}

// Maps a text to its value by walking the options in order. The names passed over are gathered on
// the way, so when none matches the message can list them all: for "shop" it reads "shop: expects
// one of between_stages, any_time, not ...".
template <class E> E choice(const json& j, const char* key, std::initializer_list<std::pair<const char*, E>> options) {
    const std::string v = text(j, key);
    std::string names;
    for (const auto& [n, e] : options) {
        if (v == n) return e;
        names += names.empty() ? "" : ", ";
        names += n;
    }
    throw Bad{std::string(key) + ": expects one of " + names + ", not " + jsonPrefix(j)};
}

// Every key of an object must be one this reader knows: a misspelt rule would otherwise be
// silently ignored and the run would measure a different player.
void onlyKeys(const json& o, const char* where, std::initializer_list<const char*> keys) {
    // Once onlyKeys returns, the caller knows the value is an object and can look keys up in it.
    if (!o.is_object()) throw Bad{std::string(where) + ": expects an object"};
    const std::set<std::string> known(keys.begin(), keys.end());
    for (const auto& [k, v] : o.items()) {
        (void)v;
        // The list of known keys is built only on failure and follows the order the caller wrote
        // them in, not the sorted order of the set.
        if (!known.count(k)) {
            std::string list;
            for (const char* n : keys) list += list.empty() ? n : std::string(", ") + n;
            throw Bad{std::string(where) + ": unknown key \"" + printable(k, 40) + "\" (known: " + list + ")"};
        }
    }
}

// Fills a Policy key by key. Each lookup is guarded by contains because j is const: [] on a const
// object cannot add a missing key, so the key must be there. A new rule needs its key in the
// onlyKeys list as well as a branch here, or files that use it are refused.
Policy read(const json& j) {
    onlyKeys(j, "policy",
             {"name", "about", "taps_per_second", "buy", "surplus", "shop", "hp_after_death", "skills", "buffs", "warp",
              "after_loss", "after_victory", "think_every", "targets"});
    Policy p;
    if (!j.contains("name")) throw Bad{"name: every policy needs one"};
    p.name = text(j["name"], "name");
    // The name is the one key a policy cannot leave out, and an empty text counts as leaving it
    // out.
    if (p.name.empty()) throw Bad{"name: must not be empty"};
    if (j.contains("about")) p.about = text(j["about"], "about");
    if (j.contains("taps_per_second")) p.tapsPerSecond = number(j["taps_per_second"], "taps_per_second", 0, 20);
    if (j.contains("buy"))
        p.buy = choice<Policy::Buy>(j["buy"], "buy",
                                    {{"nothing", Policy::Buy::Nothing},
                                     {"cheapest", Policy::Buy::Cheapest},
                                     {"damage_per_coin", Policy::Buy::DamagePerCoin},
                                     {"planner", Policy::Buy::Planner}});
    if (j.contains("surplus"))
        p.spendSurplus = choice<bool>(j["surplus"], "surplus", {{"keep", false}, {"cheapest", true}});
    if (j.contains("shop"))
        p.shopInStage = choice<bool>(j["shop"], "shop", {{"between_stages", false}, {"any_time", true}});
    if (j.contains("hp_after_death")) p.hpAfterDeath = whole(j["hp_after_death"], "hp_after_death", 0, 100);
    if (j.contains("skills")) {
        const json& s = j["skills"];
        onlyKeys(s, "skills", {"double_damage", "heal_below"});
        if (s.contains("double_damage")) p.doubleDamage = flag(s["double_damage"], "skills.double_damage");
        if (s.contains("heal_below")) p.healBelow = number(s["heal_below"], "skills.heal_below", 0, 1);
    }
    if (j.contains("buffs")) {
        const json& b = j["buffs"];
        onlyKeys(b, "buffs", {"speed", "auto", "reserve"});
        if (b.contains("speed")) p.speedBuff = flag(b["speed"], "buffs.speed");
        if (b.contains("auto")) p.autoBuff = flag(b["auto"], "buffs.auto");
        if (b.contains("reserve")) {
            // Takes either the word "upgrade" or a number of coins. Only one of the two fields is
            // set, so the other keeps its default (false, or 0 coins).
            if (b["reserve"] == "upgrade")
                p.buffReserveUpgrade = true;
            else if (b["reserve"].is_number())
                p.buffReserve = whole(b["reserve"], "buffs.reserve", 0, 99999999);
            else
                throw Bad{"buffs.reserve: expects a number of coins or \"upgrade\", not " + jsonPrefix(b["reserve"])};
        }
    }
    if (j.contains("warp")) {
        const json& w = j["warp"];
        // Three cases: null means never warp (0), an object without at_stage means from stage 20
        // on, and at_stage gives the stage itself. Leaving out the whole key also means never,
        // through the default of 0. Since at_stage starts at 1, null is the explicit way to say
        // never.
        if (w.is_null()) {
            p.warpAtStage = 0;
        } else {
            onlyKeys(w, "warp", {"at_stage", "when"});
            if (w.contains("at_stage"))
                p.warpAtStage = whole(w["at_stage"], "warp.at_stage", 1, 1000000);
            else
                p.warpAtStage = 20;
            if (w.contains("when"))
                p.warpWhenReady = choice<bool>(w["when"], "warp.when", {{"at_once", false}, {"ready", true}});
        }
    }
    if (j.contains("after_loss")) {
        const json& a = j["after_loss"];
        // An object chooses Grind and must say for how many stages; a text can only be "rebirth".
        // So {"grind": 3} plays three stages before the next try, while the bare text "grind" is
        // refused because it lacks the count.
        if (a.is_object()) {
            onlyKeys(a, "after_loss", {"grind"});
            if (!a.contains("grind")) throw Bad{"after_loss: expects \"rebirth\" or {\"grind\": STAGES}"};
            p.afterLoss = Policy::AfterLoss::Grind;
            p.grindStages = whole(a["grind"], "after_loss.grind", 1, 1000);
        } else {
            p.afterLoss = choice<Policy::AfterLoss>(a, "after_loss", {{"rebirth", Policy::AfterLoss::Rebirth}});
        }
    }
    if (j.contains("after_victory"))
        p.afterVictory = choice<Policy::AfterVictory>(
            j["after_victory"], "after_victory",
            {{"rebirth", Policy::AfterVictory::Rebirth}, {"stop", Policy::AfterVictory::Stop}});
    if (j.contains("think_every")) p.thinkEvery = number(j["think_every"], "think_every", 0.02, 5);
    if (j.contains("targets")) {
        const json& t = j["targets"];
        onlyKeys(t, "targets",
                 {"reach_stage", "in_hours", "demon_within_rebirths", "deaths_in_a_row_at_most", "buys_every_upgrade"});
        // Must be read before in_hours, which checks that a stage was set.
        if (t.contains("reach_stage"))
            p.targets.reachStage = whole(t["reach_stage"], "targets.reach_stage", 1, 1000000);
        if (t.contains("in_hours")) {
            const json& h = t["in_hours"];
            if (!h.is_array() || h.size() != 2) throw Bad{"targets.in_hours: expects [LOW, HIGH]"};
            p.targets.stageHoursLow = number(h[0], "targets.in_hours", 0, 1000);
            // The low end serves as the lower bound of the high end, so the pair is always in
            // order: [2, 1] fails with "expects a number from 2 to 1000", while [2, 2] is
            // accepted.
            p.targets.stageHoursHigh = number(h[1], "targets.in_hours", p.targets.stageHoursLow, 1000);
            // Hours alone say nothing without a stage to reach in them. 0 can only mean that
            // reach_stage was left out, as a given one is at least 1.
            if (p.targets.reachStage == 0) throw Bad{"targets.in_hours: needs reach_stage"};
        }
        if (t.contains("demon_within_rebirths"))
            p.targets.demonWithinRebirths = whole(t["demon_within_rebirths"], "targets.demon_within_rebirths", 0, 1000);
        if (t.contains("deaths_in_a_row_at_most"))
            p.targets.deathsInARowAtMost =
                whole(t["deaths_in_a_row_at_most"], "targets.deaths_in_a_row_at_most", 0, 100000);
        if (t.contains("buys_every_upgrade"))
            p.targets.buysEveryUpgrade = flag(t["buys_every_upgrade"], "targets.buys_every_upgrade");
    }
    return p;
}

// A policy is a few hundred bytes; anything past this is the wrong file.
constexpr std::size_t kLargestPolicy = std::size_t{1} << 20;

} // namespace

// Sets `error` only on failure and leaves it untouched when a policy is returned. Exceptions of
// the three kinds below end here.
std::optional<Policy> Policy::parse(std::string_view textIn, std::string& error) {
    try {
        return read(parseJson(textIn, "policy"));
    } catch (const JsonError& e) {
        error = e.detail; // the caller names the file
    } catch (const Bad& b) {
        error = b.message;
    } catch (const json::exception& e) {
        // The readers check types first; this is the net under anything they missed.
        error = printable(e.what(), 200);
    }
    return std::nullopt;
}

// Names are file names without ".json". A folder that cannot be opened gives an empty list,
// because the error code overload does not throw on opening.
std::vector<std::string> shippedPolicies(const std::filesystem::path& dataDir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dataDir / "policies", ec))
        if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
    // Directory order is unspecified, so sorting keeps the list in messages the same from one call
    // to the next.
    std::sort(names.begin(), names.end());
    return names;
}

// A shipped name wins over a file of the same name in the current folder; "./steady" would still
// reach that file, since it equals no shipped name.
std::optional<Policy> loadPolicy(const std::filesystem::path& dataDir, const std::string& nameOrFile,
                                 std::string& error) {
    // A shipped name is looked up in the catalogue of names, never joined onto the folder as typed.
    std::filesystem::path file;
    for (const auto& n : shippedPolicies(dataDir))
        if (n == nameOrFile) file = dataDir / "policies" / (n + ".json");
    if (file.empty()) file = nameOrFile;
    std::error_code ec;
    // Looks at the link itself and not its target, so a link that leads nowhere counts as present
    // and gets the reading error, not "no policy".
    const bool named = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    std::string why;
    const auto body = named ? readFile(file, kLargestPolicy, why) : std::nullopt;
    if (named && !body) {
        error = shownPath(file) + " " + why;
        return std::nullopt;
    }
    // Reached only when nothing exists under that name, most likely a misspelt one, so the message
    // lists what could have been typed.
    if (!body) {
        std::string names;
        for (const auto& n : shippedPolicies(dataDir)) names += (names.empty() ? "" : ", ") + n;
        error = "no policy \"" + nameOrFile + "\" (shipped: " + names + "; or give the path of a policy file)";
        return std::nullopt;
    }
    auto p = Policy::parse(*body, error);
    // parse names only the key; here the path goes in front, as in "FILE: name: must not be
    // empty".
    if (!p) error = shownPath(file) + ": " + error;
    return p;
}

} // namespace vigil
