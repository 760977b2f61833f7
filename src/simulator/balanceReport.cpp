// The report of simulated runs: the summary over runs, the timeline as CSV, and the files that
// hold them; the charts and the page are drawn by their own files.

#include "simulator/balanceReport.hpp"

#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

namespace vigil {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The columns of a timeline row, as the simulation writes them.
constexpr const char* kTimelineColumns[] = {"seconds",     "stage",  "rebirths", "coins",  "coins_earned",
                                            "coins_spent", "damage", "crit",     "max_hp", "mob_lvl",
                                            "deaths",      "kills",  "victories"};
// Each value is the position of its cell in a timeline row, counted from 0, so Seconds is 0 and
// Victories is 12. The order must stay that of kTimelineColumns and of the rows themselves; a name
// moved in one place alone would read another column's numbers without any error.
enum Column { Seconds, Stage, Rebirths, Coins, Earned, Spent, Damage, Crit, MaxHp, MobLvl, Deaths, Kills, Victories };

// Rounds to three decimals for the written summary: 1.23456 becomes 1.235. Sums and percentiles
// are worked out on the full values and rounded only at the end.
double round3(double v) { return std::round(v * 1000) / 1000; }

// An empty sample gives null rather than zeros, so "nobody got there" stays apart from "it took
// 0". "runs" is the size of the sample, which can be smaller than the number of runs, and counts
// purchases where the caller passes one value per purchase.
json spread(const std::vector<double>& v) {
    if (v.empty()) return nullptr;
    return {{"p10", round3(percentile(v, 0.1))},
            {"median", round3(percentile(v, 0.5))},
            {"p90", round3(percentile(v, 0.9))},
            {"runs", v.size()}};
}

// With F this makes a missing key count as 0. Where absent and 0 mean different things, callers
// test is_number() or is_null() first.
double number(const json& j, double otherwise = 0) { return j.is_number() ? j.get<double>() : otherwise; }

// A run's record is read as a summary is: a part's folder may hold one damaged, edited or of
// another version, and a key that is missing or of another kind reads as null, never as a crash
// (a record of "{}" took `--merge` down with it).
const json& F(const json& j, const char* key) { return report::field(j, key); }
const json& I(const json& j, std::size_t i) { return report::item(j, i); }

// A run's values of a timeline column at the given times (rising): its last row at or before
// each (a run that stopped early keeps its last value). One pass over the rows.
std::vector<double> valuesAt(const json& timeline, const std::vector<double>& times, Column c) {
    std::vector<double> out;
    out.reserve(times.size());
    std::size_t i = 0;
    // A time before the first row gives 0, and so does a timeline that is not an array, as rows is
    // then 0.
    double v = 0;
    const std::size_t rows = timeline.is_array() ? timeline.size() : 0;
    // The index i carries on from one time to the next and never goes back, which is why the times
    // must rise. With rows at 0, 60 and 120 seconds, the times 0, 90 and 180 take the rows at 0,
    // 60 and 120. The 1e-9 lets a row that falls on the asked time count despite floating-point
    // error.
    for (double t : times) {
        while (i < rows && number(I(I(timeline, i), Seconds)) <= t + 1e-9) v = number(I(I(timeline, i++), c));
        out.push_back(v);
    }
    return out;
}

// The stage a run was in at the given times, from the stage changes themselves (a timeline row
// a minute would show a stage reached between two rows only at the next).
std::vector<double> stagesAt(const json& run, const std::vector<double>& times) {
    const json& changes = F(run, "stage_changes");
    // A record without the list of changes falls back to the timeline's stage column, which is
    // only as fine as its rows.
    if (!changes.is_array()) return valuesAt(F(run, "timeline"), times, Stage);
    std::vector<double> out;
    out.reserve(times.size());
    std::size_t i = 0;
    double v = 0;
    // The same walk as in valuesAt, over entries that hold the time at 0 and the stage at 1. The
    // result has one value per time, so both functions can feed the same curves.
    for (double t : times) {
        while (i < changes.size() && number(I(I(changes, i), 0)) <= t + 1e-9) v = number(I(I(changes, i++), 1));
        out.push_back(v);
    }
    return out;
}

// The order the purchase table lists its items in: the upgrade screen's, then the buffs.
constexpr const char* kPurchaseItems[] = {"str", "agi", "hp", "sp", "sword", "heal", "double_damage", "speed", "auto"};

// What each purchase earned: by item over all runs, by item and level, and by stage.
json purchasesOf(const std::vector<json>& runs) {
    // runs holds the indices of the runs that bought the item, as a set, so a run that bought it
    // five times adds five to bought but one to the run count.
    struct Totals {
        std::int64_t bought = 0;
        double spent = 0, earned = 0;
        std::set<std::size_t> runs;
    };
    std::map<std::string, Totals> items;
    // The groups by level and by stage keep pointers to the purchases, not copies, so the records
    // must stay in place until the tables below are built.
    std::map<std::pair<std::string, int>, std::vector<const json*>> levels;
    std::map<std::pair<int, std::string>, std::vector<const json*>> stages;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        for (const auto& p : report::items(F(runs[r], "purchases"))) {
            const std::string item = report::textOf(p, "item", "?");
            Totals& t = items[item];
            ++t.bought;
            t.spent += number(F(p, "price"));
            t.earned += number(F(p, "earned_back"));
            t.runs.insert(r);
            levels[{item, static_cast<int>(number(F(p, "level")))}].push_back(&p);
            stages[{static_cast<int>(number(F(p, "stage"))), item}].push_back(&p);
        }
    }
    // A missing value counts as 0 here, so each spread covers every purchase of its group. The
    // pick in summarize leaves such rows out instead.
    auto pick = [](const std::vector<const json*>& rows, const char* key) {
        std::vector<double> v;
        for (const json* p : rows) v.push_back(number(F(*p, key)));
        return spread(v);
    };
    auto sum = [](const std::vector<const json*>& rows, const char* key) {
        double v = 0;
        for (const json* p : rows) v += number(F(*p, key));
        return v;
    };
    // The place of an item in kPurchaseItems. A name not in the list gets 9, the length of the
    // list, and so sorts after all the known ones.
    auto rank = [](const std::string& item) {
        int i = 0;
        for (const char* name : kPurchaseItems) {
            if (item == name) return i;
            ++i;
        }
        return i;
    };
    // The averages per run divide by all runs, also those that never bought the item: 300 coins
    // spent by one run of four is 75 per run. The floor of 1 keeps an empty list of runs from
    // dividing by zero.
    const double n = std::max<double>(1, static_cast<double>(runs.size()));
    json byItem = json::array();
    std::vector<std::string> order;
    for (const auto& [item, t] : items) order.push_back(item);
    // The names come out of the map in alphabetical order, and the stable sort keeps that order
    // among unlisted names, which share one rank.
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    for (const auto& item : order) {
        const Totals& t = items[item];
        // With 200 spent and 250 earned, earned_per_coin is 1.25 and pays is true. When nothing
        // was spent the ratio is null instead of a division by zero, and the second test of pays
        // keeps an item with 0 spent and 0 earned from counting as paying.
        byItem.push_back({{"item", item},
                          {"bought", t.bought},
                          {"runs", t.runs.size()},
                          {"spent_per_run", round3(t.spent / n)},
                          {"earned_back_per_run", round3(t.earned / n)},
                          {"earned_per_coin", t.spent > 0 ? json(round3(t.earned / t.spent)) : json()},
                          {"pays", t.earned >= t.spent && t.earned > 0}});
    }
    std::vector<std::pair<std::string, int>> levelOrder;
    for (const auto& [key, rows] : levels) levelOrder.push_back(key);
    // Sorts by the item's rank, then by level, so all levels of "str" come before level 1 of
    // "agi", although the map had "agi" first.
    std::stable_sort(levelOrder.begin(), levelOrder.end(), [&](const auto& a, const auto& b) {
        return std::pair(rank(a.first), a.second) < std::pair(rank(b.first), b.second);
    });
    json byLevel = json::array();
    for (const auto& key : levelOrder) {
        const auto& rows = levels[key];
        // Counts the purchases that each earned back their own price, so one very good purchase
        // cannot hide several poor ones as it can in a total. Three of four gives a paid_back of
        // 0.75. A group exists only once a purchase was put in it, so rows.size() is never 0 in
        // that division.
        std::size_t paid = 0;
        for (const json* p : rows)
            paid += number(F(*p, "earned_back")) >= number(F(*p, "price")) && number(F(*p, "earned_back")) > 0;
        byLevel.push_back({{"item", key.first},
                           {"level", key.second},
                           {"bought", rows.size()},
                           {"spent", sum(rows, "price")},
                           {"stage", pick(rows, "stage")},
                           {"price", pick(rows, "price")},
                           {"stage_seconds_gained", pick(rows, "stage_seconds_gained")},
                           {"coins_per_minute_gained", pick(rows, "coins_per_minute_gained")},
                           {"earned_back", pick(rows, "earned_back")},
                           {"paid_back", round3(static_cast<double>(paid) / static_cast<double>(rows.size()))}});
    }
    json byStage = json::array();
    std::vector<std::pair<int, std::string>> stageOrder;
    for (const auto& [key, rows] : stages) stageOrder.push_back(key);
    // Here the stage leads and the item's rank breaks ties, so each stage lists its items in the
    // same order as the other tables.
    std::stable_sort(stageOrder.begin(), stageOrder.end(), [&](const auto& a, const auto& b) {
        return std::pair(a.first, rank(a.second)) < std::pair(b.first, rank(b.second));
    });
    for (const auto& key : stageOrder) {
        const auto& rows = stages[key];
        byStage.push_back({{"stage", key.first},
                           {"item", key.second},
                           {"bought", rows.size()},
                           {"spent", sum(rows, "price")},
                           {"earned_back", sum(rows, "earned_back")},
                           {"stage_seconds_gained", pick(rows, "stage_seconds_gained")},
                           {"coins_per_minute_gained", pick(rows, "coins_per_minute_gained")}});
    }
    return {{"by_item", byItem}, {"by_level", byLevel}, {"by_stage", byStage}};
}

// Gives one row per target that the policy sets, with whether it was met and a text of what was
// found. A target that is switched off leaves no row: reachStage at 0 or below, the two limits
// below 0, buysEveryUpgrade when false.
json targetsOf(const Policy& p, const std::vector<json>& runs) {
    const Policy::Targets& t = p.targets;
    json out = json::array();
    auto add = [&](std::string what, bool met, std::string found) {
        out.push_back({{"target", std::move(what)}, {"met", met}, {"found", std::move(found)}});
    };
    // Prints a fixed number of decimals, so 2.5 with two digits reads "2.50"; std::to_string would
    // give six.
    auto fixed = [](double v, int digits) {
        std::ostringstream s;
        s.setf(std::ios::fixed);
        s.precision(digits);
        s << v;
        return s.str();
    };
    if (t.reachStage > 0) {
        // Holds only the runs that reached the stage, so its size is also their number. The stage
        // is looked up as text because JSON keys are strings: for stage 12 the key is "12", and
        // 5400 seconds there become 1.5 hours.
        std::vector<double> hours;
        for (const auto& r : runs) {
            const json& ts = F(r, "time_to_stage");
            const std::string key = std::to_string(t.reachStage);
            if (ts.is_object() && ts.contains(key)) hours.push_back(number(F(ts, key.c_str())) / 3600);
        }
        // True only if every run got there, and false when there are no runs at all.
        const bool all = hours.size() == runs.size() && !runs.empty();
        std::string found = std::to_string(hours.size()) + " of " + std::to_string(runs.size()) + " runs";
        // With an upper bound on the hours, the median must lie within the range as well; without
        // one, it is enough that all runs reach the stage.
        if (t.stageHoursHigh > 0) {
            // The median decides only when all runs arrived. Taken over the arrivals alone it
            // would leave out the slowest runs, those that never came, and could meet the target
            // wrongly. The found text still shows the median of those that did arrive.
            const double med = all ? percentile(hours, 0.5) : 0;
            const bool met = all && med >= t.stageHoursLow && med <= t.stageHoursHigh;
            if (!hours.empty())
                found += ", median " + fixed(percentile(hours, 0.5), 2) + " h (" + fixed(percentile(hours, 0.1), 2) +
                         " to " + fixed(percentile(hours, 0.9), 2) + ")";
            add("reaches stage " + std::to_string(t.reachStage) + " in " + fixed(t.stageHoursLow, 1) + " to " +
                    fixed(t.stageHoursHigh, 1) + " h of play",
                met, found);
        } else {
            add("reaches stage " + std::to_string(t.reachStage) + " (no hard wall before it)", all, found);
        }
    }
    // 0 is a real target here, the demon beaten before any rebirth, so only a negative value
    // switches it off.
    if (t.demonWithinRebirths >= 0) {
        // The is_number() test below is needed because number() reads a missing value as 0, which
        // would count a run that never beat the demon as one that did so without a rebirth.
        std::size_t met = 0;
        for (const auto& r : runs)
            if (F(r, "demon_defeated_after_rebirths").is_number() &&
                number(F(r, "demon_defeated_after_rebirths")) <= t.demonWithinRebirths)
                ++met;
        add("beats the demon with at most " + std::to_string(t.demonWithinRebirths) + " rebirth" +
                (t.demonWithinRebirths == 1 ? "" : "s") + " before",
            met == runs.size() && !runs.empty(), std::to_string(met) + " of " + std::to_string(runs.size()) + " runs");
    }
    if (t.deathsInARowAtMost >= 0) {
        // Looks for the longest row of deaths in any run. The comparison is strict, so on a tie
        // the first run's place is named, and where stays empty while the worst is 0.
        double worst = 0;
        std::string where;
        for (const auto& r : runs) {
            const json& most = F(r, "most_deaths_in_a_row");
            const double n = number(F(most, "count"));
            if (n > worst) {
                worst = n;
                where = report::flagOf(most, "final_fight")
                            ? std::string("the final fight")
                            : "stage " + std::to_string(static_cast<int>(number(F(most, "stage"))));
            }
        }
        add("dies at most " + std::to_string(t.deathsInARowAtMost) + " times in a row in any stage or the final fight",
            worst <= t.deathsInARowAtMost,
            "at most " + fixed(worst, 0) + (worst > 0 ? " (" + where + ")" : std::string()));
    }
    if (t.buysEveryUpgrade) {
        // These are the names that each run's levels_bought is checked for. An upgrade counts as
        // bought if its key holds anything but null; one run without it is enough to put it in
        // missing.
        std::set<std::string> never = {"str", "agi", "hp", "sp", "heal", "double_damage", "sword"};
        // A set, so an upgrade that several runs lack is named once in the text, in alphabetical
        // order.
        std::set<std::string> missing;
        for (const auto& r : runs)
            for (const auto& item : never)
                if (F(F(r, "levels_bought"), item.c_str()).is_null()) missing.insert(item);
        std::string found = missing.empty() ? "all seven in every run" : "never in some run:";
        for (const auto& m : missing) found += " " + m;
        add("buys every upgrade at some point", missing.empty() && !runs.empty(), found);
    }
    return out;
}

} // namespace

// Interpolates between the two nearest sorted values. For 10, 20, 30, 40 and p of 0.1 the position
// is 0.1 * 3 = 0.3, which gives 10 + 10 * 0.3 = 13; the median sits at 1.5 and gives 25. The
// vector is taken by value because it is sorted here. An empty one gives 0, so callers that must
// tell the two apart check first, as spread does.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const double pos = std::clamp(p, 0.0, 1.0) * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(std::floor(pos));
    // At p = 1, or with a single value, lo is already the last index; the min keeps hi inside the
    // vector.
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (pos - static_cast<double>(lo));
}

// Builds the whole summary from the run records without changing them. The page, the charts and a
// later comparison all work from this object, so a renamed key also breaks the reading of
// summaries already on disk.
json summarize(const ReportInput& in, const std::vector<json>& runs) {
    json summary;
    summary["policy"] = {
        {"name", in.policy.name}, {"about", in.policy.about}, {"taps_per_second", in.policy.tapsPerSecond}};
    summary["hours"] = in.hours;
    summary["goal"] = in.goal;
    summary["fps"] = in.fps;
    summary["first_seed"] = in.firstSeed;
    summary["start"] = in.startSave;

    // Every run without its timeline (that is the CSV).
    json perRun = json::array();
    for (const auto& r : runs) {
        // The keys are erased from a copy because the originals are still needed further down: the
        // purchases for their tables, the timeline and the stage changes for the curves.
        json copy = r;
        // The timeline is the CSV; the stage changes and each purchase stay in runs/.
        copy.erase("timeline");
        copy.erase("stage_changes");
        copy.erase("purchases");
        perRun.push_back(std::move(copy));
    }
    summary["runs"] = perRun;

    // Calls get on each run and leaves out those that return nullopt, so the "runs" of the
    // resulting spread tells how many had a value.
    auto collect = [&](auto get) {
        std::vector<double> v;
        for (const auto& r : runs)
            if (const auto x = get(r)) v.push_back(*x);
        return v;
    };
    // A key that is missing or not a number leaves the run out, whereas the getters below that go
    // through number() alone count it as 0.
    auto field = [&](const char* key) {
        return collect([&](const json& r) -> std::optional<double> {
            if (!F(r, key).is_number()) return std::nullopt;
            return F(r, key).get<double>();
        });
    };
    json over;
    over["stage_reached"] = spread(field("stage_reached"));
    over["deaths"] = spread(field("deaths"));
    over["final_fight_deaths"] = spread(field("final_fight_deaths"));
    // The deaths outside the final fight, by subtraction within each run: 12 deaths with 3 in the
    // final fight give 9. The spread must be taken of these differences, as percentiles of the two
    // totals cannot be subtracted.
    over["stage_deaths"] = spread(collect([](const json& r) -> std::optional<double> {
        return number(F(r, "deaths")) - number(F(r, "final_fight_deaths"));
    }));
    over["final_fights"] = spread(collect(
        [](const json& r) -> std::optional<double> { return double(report::items(F(r, "final_fights")).size()); }));
    over["kills"] = spread(field("kills"));
    over["rebirths"] = spread(
        collect([](const json& r) -> std::optional<double> { return double(report::items(F(r, "rebirths")).size()); }));
    over["victories"] = spread(field("victories"));
    over["most_deaths_in_a_row"] = spread(collect(
        [](const json& r) -> std::optional<double> { return number(F(F(r, "most_deaths_in_a_row"), "count")); }));
    over["coins_earned"] =
        spread(collect([](const json& r) -> std::optional<double> { return number(F(F(r, "coins"), "earned")); }));
    over["coins_spent"] =
        spread(collect([](const json& r) -> std::optional<double> { return number(F(F(r, "coins"), "spent")); }));
    for (const char* b : {"speed", "auto"})
        over["buff_uptime"][b] =
            spread(collect([&](const json& r) -> std::optional<double> { return number(F(F(r, "buff_uptime"), b)); }));
    // An item a run never bought counts as level 0, so the spread covers all runs and not just the
    // buyers.
    for (const char* item : {"str", "agi", "hp", "sp", "heal", "double_damage", "sword"})
        over["levels_bought"][item] = spread(
            collect([&](const json& r) -> std::optional<double> { return number(F(F(r, "levels_bought"), item)); }));
    // Runs without a warp are left out, not counted as 0 hours, which would read as an instant
    // warp. The spread is null when no run had one. The demon's time below is treated the same
    // way.
    over["first_warp_hours"] = spread(collect([](const json& r) -> std::optional<double> {
        if (F(r, "first_warp").is_null()) return std::nullopt;
        return number(F(F(r, "first_warp"), "at")) / 3600;
    }));
    over["demon_defeated_hours"] = spread(collect([](const json& r) -> std::optional<double> {
        if (F(r, "demon_defeated_at").is_null()) return std::nullopt;
        return number(F(r, "demon_defeated_at")) / 3600;
    }));
    // The highest stage any run reached; it bounds both the hours to each stage and the deaths by
    // stage further down.
    int topStage = 0;
    for (const auto& r : runs) topStage = std::max(topStage, static_cast<int>(number(F(r, "stage_reached"))));
    json toStage = json::object();
    for (int s = 2; s <= topStage; ++s) {
        const std::string key = std::to_string(s);
        // Covers only the runs that have a time for this stage, so late stages may rest on few of
        // them; compare "runs" before reading a trend from stage to stage.
        toStage[key] = spread(collect([&](const json& r) -> std::optional<double> {
            if (F(F(r, "time_to_stage"), key.c_str()).is_null()) return std::nullopt;
            return number(F(F(r, "time_to_stage"), key.c_str())) / 3600;
        }));
    }
    over["hours_to_stage"] = toStage;
    // Who brings the knight down in the stages, over all runs.
    json killers = json::object();
    // These are plain totals, not spreads: 3 deaths to one kind in the first run and 2 in the
    // second give 5. A kind not seen before starts from 0.
    for (const auto& r : runs)
        if (F(r, "killed_by").is_object())
            for (const auto& [kind, n] : F(r, "killed_by").items())
                killers[kind] = killers.value(kind, 0) + static_cast<int>(number(n));
    over["killed_by"] = killers;
    summary["over_runs"] = over;

    // The first cycle's stages, one by one.
    std::map<int, std::vector<const json*>> stages;
    for (const auto& r : runs)
        for (const auto& s : report::items(F(r, "stages")))
            stages[static_cast<int>(number(F(s, "stage")))].push_back(&s);
    json byStage = json::array();
    for (const auto& [stage, stageRows] : stages) {
        const auto& rows = stageRows; // clang 14 cannot capture a structured binding
        // Rows without a number for the key are left out, so a spread's own "runs" can be below
        // the row's "runs", which counts every row of the stage. The scale turns seconds into
        // hours.
        auto pick = [&](const char* key, double scale = 1) {
            std::vector<double> v;
            for (const json* s : rows)
                if (F(*s, key).is_number()) v.push_back(F(*s, key).get<double>() * scale);
            return spread(v);
        };
        byStage.push_back({{"stage", stage},
                           {"runs", rows.size()},
                           {"hours_in_stage", pick("seconds", 1.0 / 3600)},
                           {"deaths", pick("deaths")},
                           {"kills", pick("kills")},
                           {"mob_lvl", pick("mob_lvl")},
                           {"knight_dps", pick("knight_dps")},
                           {"enemy_hp", pick("enemy_hp")},
                           {"boss_hp", pick("boss_hp")}});
    }
    summary["by_stage"] = byStage;

    // Every death, in every cycle, by the stage it happened in, and the final fight's own.
    json deathsByStage = json::object();
    for (int st = 1; st <= topStage; ++st) {
        const std::string key = std::to_string(st);
        // A run without an entry for the stage counts as 0 deaths there, also if it never came
        // that far, so late stages look milder than they were for the runs that reached them.
        deathsByStage[key] = spread(collect(
            [&](const json& r) -> std::optional<double> { return number(F(F(r, "deaths_per_stage"), key.c_str())); }));
    }
    // The "final" key is written only if some run fought the final fight; otherwise it is absent,
    // not a spread of zeros.
    bool anyFinal = false;
    for (const auto& r : runs) anyFinal = anyFinal || !report::items(F(r, "final_fights")).empty();
    if (anyFinal)
        deathsByStage["final"] = spread(collect(
            [](const json& r) -> std::optional<double> { return number(F(F(r, "deaths_per_stage"), "final")); }));
    summary["deaths_by_stage"] = deathsByStage;

    // The final fight on a line of its own: how often it was fought, lost and won.
    {
        // Each run adds one value to each list, 0 if it never fought, so the three spreads cover
        // the same runs. A fight whose result is neither "loss" nor "victory" counts as a fight
        // only, so losses and victories need not add up to fights.
        std::vector<double> fights, losses, wins;
        for (const auto& r : runs) {
            double f = 0, l = 0, w = 0;
            for (const auto& fight : report::items(F(r, "final_fights"))) {
                ++f;
                const std::string result = report::textOf(fight, "result", "");
                l += result == "loss";
                w += result == "victory";
            }
            fights.push_back(f), losses.push_back(l), wins.push_back(w);
        }
        summary["final_fight"] = {{"fights", spread(fights)},
                                  {"losses", spread(losses)},
                                  {"victories", spread(wins)},
                                  {"deaths", over["final_fight_deaths"]}};
    }
    summary["purchases"] = purchasesOf(runs);

    // Curves over play time, a point a minute (at most some 600 points), for the charts and for
    // comparisons; the stage from the stage changes themselves.
    double longest = 0;
    for (const auto& r : runs) longest = std::max(longest, number(F(r, "game_seconds")));
    // The step is a whole number of minutes. Ten hours are 36000 seconds, which gives 60 seconds
    // and 601 points; fifteen hours give 1.5, rounded up to 2, so a point every 120 seconds and
    // 451 of them. The floor of 1 keeps the step from being 0, which would make the loop below
    // endless.
    const double step = 60 * std::max(1.0, std::ceil(longest / 600 / 60));
    std::vector<double> times;
    // The times start at 0 and rise, as valuesAt and stagesAt need. There is at least one point
    // even without any play time, and the last is the last full step: 100 seconds give 0 and 60.
    for (double t = 0; t <= longest + 1e-9; t += step) times.push_back(t);
    json curves;
    curves["hours"] = json::array();
    for (double t : times) curves["hours"].push_back(round3(t / 3600));
    const std::pair<const char*, Column> series[] = {{"stage", Stage},   {"coins", Coins},   {"coins_earned", Earned},
                                                     {"damage", Damage}, {"deaths", Deaths}, {"rebirths", Rebirths}};
    for (const auto& [name, col] : series) {
        // One list per run, each as long as times, so values[i] below is in range for every run.
        std::vector<std::vector<double>> byRun;
        for (const auto& r : runs)
            byRun.push_back(col == Stage ? stagesAt(r, times) : valuesAt(F(r, "timeline"), times, col));
        json p10 = json::array(), median = json::array(), p90 = json::array();
        for (std::size_t i = 0; i < times.size(); ++i) {
            // The percentiles are taken across the runs at each time on its own, so the p10 line
            // is not one run's path but may pass from run to run. A run that ended early still
            // takes part with its last value.
            std::vector<double> v;
            v.reserve(byRun.size());
            for (const auto& values : byRun) v.push_back(values[i]);
            p10.push_back(round3(percentile(v, 0.1)));
            median.push_back(round3(percentile(v, 0.5)));
            p90.push_back(round3(percentile(v, 0.9)));
        }
        curves[name] = {{"p10", p10}, {"median", median}, {"p90", p90}};
    }
    summary["curves"] = curves;
    summary["targets"] = targetsOf(in.policy, runs);
    return summary;
}

namespace {

// A summary is tens of kilobytes; far past that it is not one.
constexpr std::size_t kLargestSummary = std::size_t{64} << 20;

// Opened as binary so that line ends are written as they are on Windows too. The folder must exist
// already, as an ofstream does not make it.
bool writeText(const fs::path& file, const std::string& text, std::ostream& err) {
    std::ofstream f(file, std::ios::binary);
    f << text;
    // Closing before the check flushes the buffer, so a full disk shows up here as well. A failed
    // open is caught by the same check, as the stream stays in its failed state.
    f.close();
    if (!f) {
        err << "vigil: cannot write " << shownPath(file) << "\n";
        return false;
    }
    return true;
}

// Writes one line per timeline row, with the cells in the order the run holds them; the header
// fits only as long as kTimelineColumns has that same order.
std::string timelineCsv(const std::vector<json>& runs) {
    std::ostringstream csv;
    csv << "run,seed";
    for (const char* c : kTimelineColumns) csv << "," << c;
    csv << "\n";
    int index = 0;
    for (const auto& r : runs) {
        // Runs are numbered from 1 by their place in the list, and one without rows still uses up
        // its number, so the numbers match the order of "runs" in the summary.
        ++index;
        for (const auto& row : report::items(F(r, "timeline"))) {
            // The seed is read as a 64-bit integer and not through number(), since a double cannot
            // hold every whole number above 2^53. Anything but an unsigned number is written as 0.
            csv << index << "," << (F(r, "seed").is_number_unsigned() ? F(r, "seed").get<std::uint64_t>() : 0);
            for (const auto& v : report::items(row)) csv << "," << v.dump();
            csv << "\n";
        }
    }
    return csv.str();
}

// The last step of both a report and a comparison. What the charts report goes to err and also
// into the page, and does not change the code; only a page that cannot be written sets it to 1.
ReportFiles finishPage(const fs::path& dir, const std::vector<json>& summaries, const std::vector<std::string>& labels,
                       const std::vector<json>& runs, std::ostream& err) {
    ReportFiles files;
    files.page = dir / "index.html";
    std::ostringstream chartErr;
    const auto charts = report::drawCharts(dir, summaries, labels, runs, chartErr);
    const std::string missing = chartErr.str();
    if (!missing.empty()) err << missing;
    if (!writeText(files.page, report::page(summaries, labels, charts, missing), err)) files.code = 1;
    return files;
}

} // namespace

ReportFiles writeReport(const fs::path& dir, const ReportInput& in, const std::vector<json>& runs, std::ostream& err) {
    const json summary = summarize(in, runs);
    ReportFiles files;
    // If the summary cannot be written, the || skips the CSV, and the early return leaves the
    // charts and the page undrawn.
    if (!writeText(dir / "summary.json", summary.dump(2) + "\n", err) ||
        !writeText(dir / "timeline.csv", timelineCsv(runs), err)) {
        files.code = 1;
        return files;
    }
    return finishPage(dir, {summary}, {in.policy.name}, runs, err);
}

// Reads both summaries before it creates anything, so a bad input leaves the output folder
// untouched. The code is 2 when an input cannot be used and 1 when the output cannot be written.
ReportFiles writeComparison(const fs::path& a, const fs::path& b, const fs::path& out, std::ostream& err) {
    std::vector<json> summaries;
    for (const fs::path& dir : {a, b}) {
        std::string unread;
        auto s = tryReadJsonFile(dir / "summary.json", kLargestSummary, unread);
        // The curves key is what marks a file as a report's summary. With s empty the message is
        // the reader's own from unread; otherwise the file was read but is something else.
        if (!s || !s->is_object() || !s->contains("curves")) {
            err << "vigil simulate: "
                << (s ? shownPath(dir / "summary.json") + " is not the summary of a simulate report" : unread) << "\n";
            ReportFiles bad;
            bad.code = 2;
            return bad;
        }
        summaries.push_back(std::move(*s));
    }
    std::error_code ec;
    // With the error code passed in, a failure comes back in ec instead of as an exception. A
    // folder that already exists is not an error.
    fs::create_directories(out, ec);
    if (ec) {
        err << "vigil simulate: cannot make " << shownPath(out) << ": " << ec.message() << "\n";
        ReportFiles bad;
        bad.code = 1;
        return bad;
    }
    // Labelled by folder name; two folders of the same name are told apart as A and B.
    std::vector<std::string> labels = {a.filename().string(), b.filename().string()};
    // The filename of a path that ends in a slash is empty, hence the first test. runs/old and
    // runs/new are labelled "old" and "new", while x/report and y/report become "A: x/report" and
    // "B: y/report".
    if (labels[0].empty() || labels[0] == labels[1]) labels = {"A: " + a.string(), "B: " + b.string()};
    // The list of runs is empty because a comparison has only the two summaries to draw from.
    return finishPage(out, summaries, labels, {}, err);
}

} // namespace vigil
