// The HTML page of a balance report: the charts, the targets, and the figures over runs, stage by
// stage and run by run; for a comparison, the two reports side by side.

#include "simulator/balanceReport.hpp"

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>

namespace vigil::report {

namespace {

using nlohmann::json;

// Builds the report page as one string, section by section from top to bottom, out of the JSON
// summaries. page() is the entry; it fills a single string stream and hands it to purchaseTables
// for the purchase sections. Values are read through field, item, items, num, textOf and flagOf,
// which answer a missing or mistyped value with a null, an empty list, 0, false or a fallback, so
// an incomplete summary still gives a page. Labels and text out of the JSON go through this
// function before they enter the HTML. Summaries and labels are matched by position, and a second
// summary turns the page into a comparison.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Fixed notation, rounded to the given number of decimals: 2.6 with 0 digits gives 3. The buffer
// bounds the length, and snprintf cuts anything longer.
std::string fmt(double v, int digits) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

// "median (p10 to p90)" of a spread, or a dash when no run had the value.
std::string cell(const json& s, int digits, double scale = 1, const char* unit = "") {
    // A missing spread has to be caught here, since num would turn it into a believable 0.
    if (!s.is_object()) return "&ndash;";
    const double median = num(field(s, "median")), p10 = num(field(s, "p10")), p90 = num(field(s, "p90"));
    std::string out = fmt(median * scale, digits) + unit;
    // When both percentiles are equal, as with a single run, the range says nothing and is left
    // out. Example: median 0.42, p10 0.3 and p90 0.5 with scale 100 and unit % give 42% (30 to
    // 50).
    if (p10 != p90) out += " <small>(" + fmt(p10 * scale, digits) + " to " + fmt(p90 * scale, digits) + ")</small>";
    return out;
}

// One line of the table over the runs. The same getter is applied to each summary's over_runs
// object, and digits, scale and unit go on to cell.
struct Row {
    std::string label;
    // Returns a reference into the summary, not a copy. The lambdas stored here must spell out
    // their const json& return type: without it they would return a temporary, and the reference
    // would dangle.
    std::function<const json&(const json& over)> get;
    int digits;
    double scale = 1;
    const char* unit = "";
};

// Looks up one key or two nested ones. A missing first key is harmless, because field accepts the
// null it gets back.
const json& at(const json& j, const char* a, const char* b = nullptr) {
    return b ? field(field(j, a), b) : field(j, a);
}

// The met and missed classes at the end are named in the spans that page and purchaseTables write,
// so a rename has to be made in both places.
constexpr const char* kStyle = R"(
body { font: 15px/1.45 "DejaVu Sans", sans-serif; margin: 0; color: #1f2430; background: #f4f5f7; }
header { background: #140f1e; color: #f8cc4a; padding: 18px 32px; }
header h1 { margin: 0; font-size: 24px; letter-spacing: 1px; }
header p { margin: 4px 0 0; color: #c2c4d0; }
main { padding: 8px 32px 40px; max-width: 1900px; }
h2 { margin: 28px 0 10px; font-size: 18px; color: #32384a; }
.charts { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 14px; }
.charts img { width: 100%; background: white; border: 1px solid #d6d9df; border-radius: 4px; }
.note { background: #fff4d6; border: 1px solid #e8c76a; padding: 10px 14px; border-radius: 4px; }
table { border-collapse: collapse; background: white; border: 1px solid #d6d9df; }
th, td { padding: 5px 12px; border-bottom: 1px solid #e6e8ec; text-align: right; white-space: nowrap; }
th { background: #eceef2; font-weight: 600; }
td:first-child, th:first-child { text-align: left; }
small { color: #6b7280; }
.met { color: #1d7a3a; font-weight: 600; } .missed { color: #b3261e; font-weight: 600; }
)";

// "stage:20" as a designer reads it.
std::string goalText(const std::string& goal) {
    if (goal == "demon") return "the demon is beaten";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The 6 and the 9 below are the prefix lengths: rebirths:3 becomes "3 rebirths".
    if (goal.rfind("stage:", 0) == 0) return "stage " + goal.substr(6) + " is reached";
    if (goal.rfind("rebirths:", 0) == 0) return goal.substr(9) + " rebirths";
    return goal;
}

// "str" as the upgrade screen names it.
std::string itemLabel(const std::string& item) {
    if (item == "str") return "strength";
    if (item == "agi") return "agility";
    if (item == "hp") return "HP";
    if (item == "sp") return "SP";
    if (item == "sword") return "sword";
    if (item == "heal") return "heal skill";
    if (item == "double_damage") return "double-damage skill";
    if (item == "speed") return "2x speed buff";
    if (item == "auto") return "auto-attack buff";
    // An unknown item keeps its raw name, so a new kind of purchase still shows up in the tables.
    return item;
}

std::string levelLabel(const json& row) {
    const std::string item = textOf(row, "item", "?");
    const int level = static_cast<int>(num(field(row, "level")));
    // The buffs are tested before the level, because a row without a level reads as 0 and would
    // otherwise be called an unlock.
    if (item == "speed" || item == "auto") return "each";
    if (level == 0) return "unlock";
    return "level " + std::to_string(level);
}

// The table of what each purchase earned, for one summary.
void purchaseTables(std::ostringstream& h, const json& summary, const std::string& label) {
    const json& p = field(summary, "purchases");
    h << "<h2>What each purchase earns" << (label.empty() ? std::string() : ": " + escape(label)) << "</h2>\n";
    // Covers a summary without purchases as well as one with an empty list; the tables below are
    // then skipped.
    if (items(field(p, "by_item")).empty()) {
        h << "<p>Nothing was bought.</p>\n";
        return;
    }
    h << "<p><small>Each purchase is judged by the game's own formulas against the enemies met when it was bought (the "
         "planner's model of a stage): the seconds a stage takes with it and without it (a stage "
         "the knight would not get through counts as an hour). Kills come that much sooner, so that share of the coins "
         "after it came through it: of the five minutes after it for its coins a minute, and of its 299 s for a buff "
         "or the rest of the run for a lasting purchase for the coins it earned back. It pays when it earns back at "
         "least what it cost.</small></p>\n"
         "<table><tr><th>purchase</th><th>bought</th><th>coins spent a run</th><th>coins earned back a run</th>"
         "<th>earned per coin spent</th><th></th></tr>\n";
    for (const auto& row : items(field(p, "by_item"))) {
        // Kept as JSON, so that a missing ratio can be shown as a dash and not as 0.00.
        const json& per = field(row, "earned_per_coin");
        const bool pays = flagOf(row, "pays");
        h << "<tr><td>" << escape(itemLabel(textOf(row, "item", "?"))) << "</td><td>" << num(field(row, "bought"))
          << "</td><td>" << fmt(num(field(row, "spent_per_run")), 0) << "</td><td>"
          << fmt(num(field(row, "earned_back_per_run")), 0) << "</td><td>"
          << (per.is_number() ? fmt(num(per), 2) : "&ndash;") << "</td><td><span class=\""
          << (pays ? "met\">pays" : "missed\">never pays") << "</span></td></tr>\n";
    }
    h << "</table>\n<h2>Level by level" << (label.empty() ? std::string() : ": " + escape(label))
      << "</h2>\n<table><tr><th>purchase</th><th></th><th>bought</th><th>in stage</th><th>price</th>"
         "<th>stage time gained (s)</th><th>coins a minute gained</th><th>earned back</th><th>paid back</th></tr>\n";
    for (const auto& row : items(field(p, "by_level"))) {
        // A share from 0 to 1, shown as a percentage. Half or more is marked as met: 0.5 gives 50%
        // in green, 0.49 gives 49% in red.
        const double paid = num(field(row, "paid_back"));
        h << "<tr><td>" << escape(itemLabel(textOf(row, "item", "?"))) << "</td><td>" << escape(levelLabel(row))
          << "</td><td>" << num(field(row, "bought")) << "</td><td>" << cell(field(row, "stage"), 0) << "</td><td>"
          << cell(field(row, "price"), 0) << "</td><td>" << cell(field(row, "stage_seconds_gained"), 1) << "</td><td>"
          << cell(field(row, "coins_per_minute_gained"), 1) << "</td><td>" << cell(field(row, "earned_back"), 0)
          << "</td><td><span class=\"" << (paid >= 0.5 ? "met" : "missed") << "\">" << fmt(paid * 100, 0)
          << "%</span></td></tr>\n";
    }
    h << "</table>\n<h2>Stage by stage" << (label.empty() ? std::string() : ": " + escape(label))
      << "</h2>\n<table><tr><th>stage</th><th>purchase</th><th>bought</th><th>coins spent</th><th>coins earned "
         "back</th>"
         "<th>stage time gained (s)</th><th>coins a minute gained</th></tr>\n";
    for (const auto& row : items(field(p, "by_stage"))) {
        // Single totals here, unlike the spreads beside them, so they are printed with fmt and not
        // with cell.
        const double spent = num(field(row, "spent")), earned = num(field(row, "earned_back"));
        h << "<tr><td>" << num(field(row, "stage")) << "</td><td>" << escape(itemLabel(textOf(row, "item", "?")))
          << "</td><td>" << num(field(row, "bought")) << "</td><td>" << fmt(spent, 0) << "</td><td><span class=\""
          << (earned >= spent && earned > 0 ? "met" : "missed") << "\">" << fmt(earned, 0) << "</span></td><td>"
          << cell(field(row, "stage_seconds_gained"), 1) << "</td><td>"
          << cell(field(row, "coins_per_minute_gained"), 1) << "</td></tr>\n";
    }
    h << "</table>\n";
}

// A seed as the whole number it is (a double would print 2^64 - 1 as 1.84467e+19).
std::string seedText(const json& j) {
    // Unsigned has to be tested first: the JSON library also calls an unsigned number an integer,
    // and 2^64 - 1 read as a signed 64-bit value would come out as -1.
    if (j.is_number_unsigned()) return std::to_string(j.get<std::uint64_t>());
    if (j.is_number_integer()) return std::to_string(j.get<std::int64_t>());
    return fmt(num(j), 0);
}

} // namespace

// Gives a reference into j, or to a shared null when j is no object or lacks the key. That lets
// lookups be nested without checks in between. The reference lives only as long as j, so do not
// pass a temporary and keep the result.
const json& field(const json& j, const char* key) {
    static const json none;
    if (!j.is_object()) return none;
    // Uses find because operator[] on a const JSON object requires the key to exist.
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
}

// The array counterpart of field: an index past the end gives the shared null, so lists of unequal
// length can be walked with one index.
const json& item(const json& j, std::size_t i) {
    static const json none;
    return j.is_array() && i < j.size() ? j[i] : none;
}

// Makes a value fit to loop over. Anything but an array becomes an empty list; without this, a
// loop over an object would visit its values, and one over a plain number would run once.
const json& items(const json& j) {
    static const json none = json::array();
    return j.is_array() ? j : none;
}

// Missing and zero look the same in the result. Where the difference matters, the caller has to
// test is_number or is_object first, as cell does.
double num(const json& j) { return j.is_number() ? j.get<double>() : 0; }

// A value of another type also yields the fallback; asking the library for a string there would
// throw.
std::string textOf(const json& j, const char* key, const std::string& fallback) {
    const json& v = field(j, key);
    return v.is_string() ? v.get<std::string>() : fallback;
}

// Only a real JSON true counts; a number 1 or the text "true" gives false.
bool flagOf(const json& j, const char* key) {
    const json& v = field(j, key);
    return v.is_boolean() && v.get<bool>();
}

// Needs at least one summary, as the first is read without a check, and a label for each. A
// comparison takes its title and its change column from the first two. The text in chartsMissing
// is used only when the chart list is empty.
std::string page(const std::vector<json>& summaries, const std::vector<std::string>& labels,
                 const std::vector<std::string>& charts, const std::string& chartsMissing) {
    const bool comparing = summaries.size() > 1;
    const json& first = summaries.front();
    std::ostringstream h;
    h << "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>Vigil balance: "
      << escape(comparing ? labels[0] + " against " + labels[1] : labels[0]) << "</title>\n<style>" << kStyle
      << "</style></head>\n<body>\n<header><h1>VIGIL &middot; BALANCE</h1><p>";
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        const json& s = summaries[i];
        if (i) h << "<br>";
        h << (comparing ? "<b>" + escape(labels[i]) + "</b>: " : std::string()) << "policy <b>"
          << escape(textOf(field(s, "policy"), "name", "?")) << "</b> ("
          << escape(textOf(field(s, "policy"), "about", "")) << "), " << items(field(s, "runs")).size() << " run"
          << (items(field(s, "runs")).size() == 1 ? "" : "s") << " of " << fmt(num(field(s, "hours")), 1)
          << " h of play";
        // A run ends early only when a goal was set.
        const std::string goal = textOf(s, "goal", "none");
        if (goal != "none" && !goal.empty()) h << " or until " << escape(goalText(goal));
        h << " from a " << escape(textOf(s, "start", "fresh")) << " save, seeds from "
          << seedText(field(s, "first_seed")) << ", " << fmt(num(field(s, "fps")), 0) << " frames a second";
    }
    h << "</p></header>\n<main>\n";

    h << "<h2>Targets</h2>\n";
    bool anyTarget = false;
    // One summary with targets is enough to get the table.
    for (const auto& s : summaries) anyTarget = anyTarget || !items(field(s, "targets")).empty();
    if (!anyTarget) {
        h << "<p>The policy sets no targets.</p>\n";
    } else {
        h << "<table><tr><th>target</th>";
        for (const auto& l : labels) h << "<th>" << escape(l) << "</th>";
        h << "</tr>\n";
        // The rows follow the first summary's list, and the others are matched by position, not by
        // name. The summaries are therefore expected to list the same targets in the same order; a
        // shorter list shows dashes.
        const json& targets = items(field(first, "targets"));
        for (std::size_t t = 0; t < targets.size(); ++t) {
            h << "<tr><td>" << escape(textOf(targets[t], "target", "")) << "</td>";
            for (const auto& s : summaries) {
                const json& row = item(field(s, "targets"), t);
                if (!row.is_object()) {
                    h << "<td>&ndash;</td>";
                    continue;
                }
                const bool met = flagOf(row, "met");
                h << "<td><span class=\"" << (met ? "met\">met" : "missed\">missed") << "</span> <small>"
                  << escape(textOf(row, "found", "")) << "</small></td>";
            }
            h << "</tr>\n";
        }
        h << "</table>\n";
    }

    h << "<h2>Charts</h2>\n";
    if (charts.empty())
        h << "<p class=\"note\">No charts: " << escape(chartsMissing) << "</p>\n";
    else {
        h << "<div class=\"charts\">";
        // The pictures are linked by the bare names drawCharts returns, so the page has to lie in
        // the same folder.
        for (const auto& c : charts) h << "<img src=\"" << escape(c) << "\" alt=\"" << escape(c) << "\">";
        h << "</div>\n";
    }

    // Each entry names a spread under over_runs and the number of decimals. The two uptimes are
    // shares, so a scale of 100 turns 0.42 into 42%.
    std::vector<Row> rows = {
        {"stage reached", [](const json& o) -> const json& { return at(o, "stage_reached"); }, 0},
        {"deaths, all", [](const json& o) -> const json& { return at(o, "deaths"); }, 0},
        {"deaths in the stages", [](const json& o) -> const json& { return at(o, "stage_deaths"); }, 0},
        {"deaths in the final fight", [](const json& o) -> const json& { return at(o, "final_fight_deaths"); }, 0},
        {"most deaths in a row", [](const json& o) -> const json& { return at(o, "most_deaths_in_a_row"); }, 0},
        {"final fights", [](const json& o) -> const json& { return at(o, "final_fights"); }, 0},
        {"kills", [](const json& o) -> const json& { return at(o, "kills"); }, 0},
        {"coins earned", [](const json& o) -> const json& { return at(o, "coins_earned"); }, 0},
        {"coins spent", [](const json& o) -> const json& { return at(o, "coins_spent"); }, 0},
        {"first warp to the demon (h)", [](const json& o) -> const json& { return at(o, "first_warp_hours"); }, 2},
        {"demon beaten (h)", [](const json& o) -> const json& { return at(o, "demon_defeated_hours"); }, 2},
        {"rebirths", [](const json& o) -> const json& { return at(o, "rebirths"); }, 0},
        {"victories", [](const json& o) -> const json& { return at(o, "victories"); }, 0},
        {"2x speed uptime", [](const json& o) -> const json& { return at(o, "buff_uptime", "speed"); }, 0, 100, "%"},
        {"auto attack uptime", [](const json& o) -> const json& { return at(o, "buff_uptime", "auto"); }, 0, 100, "%"},
    };
    // The pointer is captured by value. It points to a string literal, which outlives the loop,
    // whereas a reference to the loop variable would be dead by the time the row is printed.
    for (const char* item : {"str", "agi", "hp", "sp", "heal", "double_damage", "sword"})
        rows.push_back({std::string("levels bought: ") + item,
                        [item](const json& o) -> const json& { return at(o, "levels_bought", item); }, 0});
    // The stages are text because they are keys of a JSON object.
    for (const char* stage : {"5", "10", "15", "20"})
        rows.push_back({std::string("hours to stage ") + stage,
                        [stage](const json& o) -> const json& { return at(o, "hours_to_stage", stage); }, 2});

    h << "<h2>Over the runs: median (10th to 90th percentile)</h2>\n<table><tr><th></th>";
    for (const auto& l : labels) h << "<th>" << escape(l) << "</th>";
    if (comparing) h << "<th>change of the median</th>";
    h << "</tr>\n";
    for (const auto& r : rows) {
        h << "<tr><td>" << escape(r.label) << "</td>";
        for (const auto& s : summaries)
            h << "<td>" << cell(r.get(field(s, "over_runs")), r.digits, r.scale, r.unit) << "</td>";
        if (comparing) {
            const json& a = r.get(field(summaries[0], "over_runs"));
            const json& b = r.get(field(summaries[1], "over_runs"));
            // A change needs both medians; if one is missing, its 0 would show up as a large rise
            // or fall.
            if (a.is_object() && b.is_object()) {
                // Scaled after subtracting, so uptimes differ in percentage points: 0.42 against
                // 0.50 gives +8%. Only the plus is added by hand, as a negative number prints its
                // own sign.
                const double d = (num(field(b, "median")) - num(field(a, "median"))) * r.scale;
                h << "<td>" << (d > 0 ? "+" : "") << fmt(d, r.digits) << r.unit << "</td>";
            } else {
                h << "<td>&ndash;</td>";
            }
        }
        h << "</tr>\n";
    }
    h << "</table>\n";

    // Each summary gets a table of its own here, since the two may have reached different stages.
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        h << "<h2>Stage by stage, first cycle" << (comparing ? ": " + escape(labels[i]) : std::string())
          << "</h2>\n<table><tr><th>stage</th><th>runs</th><th>enemy level at entry</th><th>hours in "
             "it</th><th>deaths</th>"
             "<th>knight DPS</th><th>enemy HP</th><th>boss HP</th></tr>\n";
        for (const auto& s : items(field(summaries[i], "by_stage"))) {
            h << "<tr><td>" << num(field(s, "stage")) << "</td><td>" << num(field(s, "runs")) << "</td><td>"
              << cell(field(s, "mob_lvl"), 0) << "</td><td>" << cell(field(s, "hours_in_stage"), 2) << "</td><td>"
              << cell(field(s, "deaths"), 0) << "</td><td>" << cell(field(s, "knight_dps"), 0) << "</td><td>"
              << cell(field(s, "enemy_hp"), 0) << "</td><td>" << cell(field(s, "boss_hp"), 0) << "</td></tr>\n";
        }
        const json& final = field(summaries[i], "final_fight");
        // The row appears only if the 90th percentile of fights is above 0. A summary without a
        // final_fight entry reads as 0 and gets no row.
        if (num(field(field(final, "fights"), "p90")) > 0)
            h << "<tr><td>final fight</td><td>" << num(field(field(final, "fights"), "runs"))
              << "</td><td>&ndash;</td><td>" << cell(field(final, "fights"), 0) << " fought, "
              << cell(field(final, "victories"), 0) << " won</td><td>" << cell(field(final, "deaths"), 0)
              << "</td><td>&ndash;</td><td>&ndash;</td><td>&ndash;</td></tr>\n";
        h << "</table>\n";
    }
    // An empty label makes purchaseTables leave the name out of its headings when there is just
    // one report.
    for (std::size_t i = 0; i < summaries.size(); ++i)
        purchaseTables(h, summaries[i], comparing ? labels[i] : std::string());

    // Single runs are listed only for a lone report; a comparison stays with the figures over all
    // runs.
    if (!comparing) {
        h << "<h2>Run by run</h2>\n<table><tr><th>run</th><th>seed</th><th>ended by</th><th>stage reached</th>"
             "<th>hours to stage 20</th><th>deaths</th><th>in the final fight</th><th>most in a "
             "row</th><th>rebirths</th><th>demon beaten (h)</th>"
             "<th>coins earned</th></tr>\n";
        int n = 0;
        for (const auto& r : items(field(first, "runs"))) {
            // Kept as JSON until it is printed: a run that has no such time gets a dash, while a
            // number is turned from seconds to hours, so 5400 gives 1.50. The demon's time below
            // works the same way.
            const json& t20 = at(r, "time_to_stage", "20");
            const json& beaten = field(r, "demon_defeated_at");
            // The run number is the position in the list counted from 1; the seed beside it is
            // printed as a whole number.
            h << "<tr><td>" << ++n << "</td><td>" << seedText(field(r, "seed")) << "</td><td>"
              << escape(textOf(r, "end", "?")) << "</td><td>" << num(field(r, "stage_reached")) << "</td><td>"
              << (t20.is_number() ? fmt(num(t20) / 3600, 2) : "&ndash;") << "</td><td>" << num(field(r, "deaths"))
              << "</td><td>" << num(field(r, "final_fight_deaths")) << "</td><td>"
              << num(at(r, "most_deaths_in_a_row", "count")) << "</td><td>" << items(field(r, "rebirths")).size()
              << "</td><td>" << (beaten.is_number() ? fmt(num(beaten) / 3600, 2) : "&ndash;") << "</td><td>"
              << num(at(r, "coins", "earned")) << "</td></tr>\n";
        }
        h << "</table>\n<p><small>The figures behind this page: summary.json, timeline.csv, runs/; the charts: "
             "charts.gp "
             "with its .dat files.</small></p>\n";
    }
    h << "</main>\n</body></html>\n";
    return h.str();
}

} // namespace vigil::report
