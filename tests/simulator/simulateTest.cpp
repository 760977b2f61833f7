#include "app/runSupport.hpp"
#include "simulator/balanceReport.hpp"
#include "simulator/policy.hpp"
#include "simulator/simulation.hpp"
#include "simulator/upgradeChoice.hpp"
#include "state/balance.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace vigil::test {

namespace {

const std::filesystem::path kData = VIGIL_GAME_DATA_DIR;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of a report folder, by its path inside the folder, with its bytes.
std::map<std::string, std::string> filesOf(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files[std::filesystem::relative(e.path(), dir).string()] = slurp(e.path());
    return files;
}

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((std::filesystem::path(d) / program).c_str(), X_OK) == 0) return true;
    return false;
}

Policy shipped(const std::string& name) {
    std::string error;
    auto p = loadPolicy(kData, name, error);
    EXPECT_TRUE(p) << error;
    return p ? *p : Policy{};
}

} // namespace

// The whole command: two runs in two processes, the report written, and the same again gives
// the same summary to the byte.
TEST(Simulate, TheSameSeedsGiveTheSameSummaryTwice) {
    TempDir dir;
    auto run = [&](const std::string& out) {
        return vigilRun({"simulate", "--data", kData.string(), "--policy", "steady", "--hours", "0.06", "--runs", "2",
                         "--jobs", "2", "--seed", "5", "--out", (dir / out).string()});
    };
    const auto a = run("a"), b = run("b");
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string summary = slurp(dir / "a" / "summary.json");
    EXPECT_EQ(summary, slurp(dir / "b" / "summary.json"));
    EXPECT_EQ(slurp(dir / "a" / "timeline.csv"), slurp(dir / "b" / "timeline.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / "index.html"));

    const auto s = nlohmann::json::parse(summary);
    ASSERT_EQ(s["runs"].size(), 2u);
    EXPECT_EQ(s["runs"][0]["seed"], 5);
    EXPECT_EQ(s["runs"][1]["seed"], 6);
    // Three and a half minutes are enough to clear the first stage through the game's controls:
    // the upgrade screen's strength button was tapped and the way out taken.
    for (const auto& r : s["runs"]) {
        EXPECT_GE(r["stage_reached"].get<int>(), 2) << r.dump();
        EXPECT_GE(r["levels_bought"].value("str", 0), 1) << r.dump();
        EXPECT_EQ(r["log_errors"], 0);
    }
    EXPECT_EQ(s["over_runs"]["stage_reached"]["runs"], 2);
}

// A report folder used again holds the new simulation's runs only: the records of an earlier one
// of more runs go (a reader of runs/ would take them for this one's), a file of the designer's
// stays.
TEST(Simulate, AReportFolderUsedAgainHoldsOnlyTheNewRuns) {
    TempDir dir;
    auto run = [&](const std::string& runs) {
        return vigilRun({"simulate", "--data", kData.string(), "--policy", "idle", "--hours", "0.01", "--runs", runs,
                         "--jobs", "2", "--out", (dir / "report").string()});
    };
    ASSERT_EQ(run("3").code, 0);
    dir.write("report/runs/notes.txt", "mine");
    const auto again = run("1");
    ASSERT_EQ(again.code, 0) << again.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir / "report" / "runs"))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes.txt", "run-1.json"}));
}

// Runs spread over processes that know nothing of each other, as a batch engine starts them:
// GNU parallel plays the three parts, and their merge is the one-machine report to the byte.
TEST(Simulate, PartsPlayedByGnuParallelMergeIntoTheOneMachineReport) {
    if (!onPath("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian's parallel)";
    TempDir dir;
    const std::vector<std::string> common = {
        "simulate", "--data", kData.string(), "--policy", "casual", "--hours", "0.03", "--runs", "5", "--seed", "11"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const auto one = vigilRun(with({"--jobs", "2", "--out", (dir / "one").string()}));
    ASSERT_EQ(one.code, 0) << one.err;

    std::string command = "parallel --halt now,fail=1 -j 3 '" + std::string(VIGIL_BINARY);
    for (const auto& a : with({"--jobs", "1"})) command += " '" + a + "'";
    command += " --shard {}/3 --out " + (dir / "part-{}").string() + "' ::: 1 2 3 >" + (dir / "parallel.log").string() +
               " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(dir / "parallel.log");

    const auto merged = vigilRun({"simulate", "--merge", (dir / "part-3").string(), (dir / "part-1").string(),
                                  (dir / "part-2").string(), "--out", (dir / "merged").string()});
    ASSERT_EQ(merged.code, 0) << merged.err;
    auto a = filesOf(dir / "one"), b = filesOf(dir / "merged");
    a.erase("charts.log"), b.erase("charts.log"); // gnuplot's own words, if any
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) EXPECT_TRUE(b.count(name) && b[name] == bytes) << name << " differs";
    EXPECT_EQ(readJson(dir / "merged" / "summary.json")["runs"].size(), 5u);
    // Five runs in three parts: run 1 (seed 11), runs 2 and 3, runs 4 and 5.
    EXPECT_TRUE(std::filesystem::exists(dir / "part-1" / "runs" / "run-1.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "part-1" / "runs" / "run-2.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "part-2" / "runs" / "run-3.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "part-3" / "runs" / "run-5.json"));

    // What cannot be joined is refused, and says what is wrong.
    const auto two = vigilRun(with({"--hours", "0.02", "--shard", "2/3", "--out", (dir / "other").string()}));
    ASSERT_EQ(two.code, 0) << two.err;
    // A part played on a machine whose data differ (one balance value): other runs from the
    // same seeds, though every option is the same.
    std::filesystem::copy(kData, dir / "data2", std::filesystem::copy_options::recursive);
    auto balance = readJson(dir / "data2" / "balance.json");
    balance["buffs"]["speed_seconds"] = balance["buffs"]["speed_seconds"].get<int>() + 1;
    std::ofstream(dir / "data2" / "balance.json", std::ios::trunc) << balance.dump(2);
    const auto elsewhere =
        vigilRun(with({"--data", (dir / "data2").string(), "--shard", "2/3", "--out", (dir / "otherdata").string()}));
    ASSERT_EQ(elsewhere.code, 0) << elsewhere.err;
    const struct {
        std::vector<std::string> parts;
        int code;
        const char* says;
    } bad[] = {
        {{"part-1", "part-2"}, 1, "lacks part 3 of 3"},
        {{"part-1", "part-2", "part-3", "part-2"}, 2, "part 2 of 3 is in"},
        {{"part-1", "other", "part-3"}, 2, "of different simulations"},
        {{"part-1", "otherdata", "part-3"}, 2, "were played on different data or from different saves"},
        {{"one"}, 2, "holds no part of a simulation"},
    };
    for (const auto& c : bad) {
        std::vector<std::string> args = {"simulate", "--merge"};
        for (const auto& p : c.parts) args.push_back((dir / p).string());
        args.insert(args.end(), {"--out", (dir / "bad").string()});
        const auto r = vigilRun(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }

    // A part's run record damaged, edited or copied in from elsewhere: named, or read as a
    // summary is read (a value of another kind as nothing); it never takes the merge down ("{}"
    // made it crash).
    auto odd = readJson(dir / "part-2" / "runs" / "run-3.json");
    odd["most_deaths_in_a_row"] = nlohmann::json::array({1});
    odd["stages"] = 5;
    odd["timeline"] = {1, {2}};
    odd["killed_by"] = {{"skeleton", "many"}};
    odd["purchases"] = {3};
    odd["final_fights"] = {1};
    const struct {
        std::string text;
        int code;
        const char* says;
    } damaged[] = {
        {"{}", 1, "run 3 of part 2) is missing, does not read or is no run's record"},
        {"[1, 2", 1, "is missing, does not read or is no run's record"},
        {slurp(dir / "part-1" / "runs" / "run-1.json"), 1, "is not the run of seed 13"}, // run 1's, seed 11
        {odd.dump(), 0, ""},
    };
    for (const auto& c : damaged) {
        std::filesystem::remove_all(dir / "damaged");
        std::filesystem::copy(dir / "part-2", dir / "damaged", std::filesystem::copy_options::recursive);
        std::ofstream(dir / "damaged" / "runs" / "run-3.json", std::ios::trunc) << c.text;
        std::filesystem::remove_all(dir / "bad");
        const auto r = vigilRun({"simulate", "--merge", (dir / "part-1").string(), (dir / "damaged").string(),
                                 (dir / "part-3").string(), "--out", (dir / "bad").string()});
        EXPECT_EQ(r.code, c.code) << c.text.substr(0, 40) << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}

TEST(Simulate, AGoalEndsARunAndAnotherSeedPlaysAnotherRun) {
    SimulationOptions o;
    o.dataDir = kData;
    o.policy = shipped("casual");
    o.hours = 1;
    o.seed = 3;
    std::string error;
    o.goal = *Goal::parse("stage:2", error);
    const auto a = simulate(o);
    EXPECT_EQ(a["end"], "goal");
    EXPECT_EQ(a["stage_reached"], 2);
    EXPECT_LT(a["game_seconds"].get<double>(), 3600);
    o.seed = 4;
    EXPECT_NE(simulate(o)["game_seconds"], a["game_seconds"]);
}

// The balance is data: a value changed in a data folder's balance.json plays differently in the
// next run, with no rebuild. Here every kill pays a hundred coins more.
TEST(Simulate, AValueChangedInTheBalanceFileShowsInTheRun) {
    TempDir dir;
    const std::filesystem::path tuned = dir / "data";
    std::filesystem::create_directories(tuned);
    for (const auto& e : std::filesystem::directory_iterator(kData))
        if (e.path().filename() != "balance.json")
            std::filesystem::create_symlink(e.path(), tuned / e.path().filename());
    auto balance = nlohmann::json::parse(slurp(kData / "balance.json"));
    balance["enemies"]["coins_by_level"] = {{"linear", 1}, {"plus", 98}};
    dir.write("data/balance.json", balance.dump(2));

    SimulationOptions o;
    o.policy = shipped("steady");
    o.hours = 0.1;
    o.dataDir = kData;
    const auto before = simulate(o);
    o.dataDir = tuned;
    const auto after = simulate(o);
    ASSERT_GT(before["kills"].get<int>(), 10);
    ASSERT_GT(after["kills"].get<int>(), 10);
    EXPECT_LT(before["coins"]["earned"].get<int>(), 10 * before["kills"].get<int>());
    EXPECT_GE(after["coins"]["earned"].get<int>(), 100 * after["kills"].get<int>());
    EXPECT_EQ(after["log_errors"], 0);
}

TEST(Simulate, UsageErrors) {
    TempDir dir;
    const std::string data = kData.string();
    const std::vector<std::vector<std::string>> cases = {
        {"simulate", "--policy", "reckless", "--data", data},
        {"simulate", "--hours", "0"},
        {"simulate", "--hours", "lots"},
        {"simulate", "--runs", "0"},
        {"simulate", "--until", "stage:"},
        {"simulate", "--until", "forever"},
        {"simulate", "--fps", "1"},
        {"simulate", "--frobnicate"},
        {"simulate", "--save", (dir / "none.db").string(), "--data", data},
        {"simulate", "--compare", (dir / "x").string(), (dir / "y").string(), "--out", (dir / "c").string()},
        // An empty name: the report went into the current folder.
        {"simulate", "--hours", "0.01", "--data", data, "--out", ""},
        {"simulate", "--compare", "", "", "--out", (dir / "c").string()},
        {"simulate", "--hours", "0.01", "--data", data, "--save", ""},
        {"simulate", "--shard", "0/3"},
        {"simulate", "--shard", "4/3"},
        {"simulate", "--shard", "2"},
        {"simulate", "--shard", "one/three"},
        {"simulate", "--merge", (dir / "x").string(), "--compare", (dir / "x").string(), (dir / "y").string()},
        {"simulate", "--merge", (dir / "none").string(), "--out", (dir / "m").string()},
    };
    for (const auto& args : cases) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        const auto r = vigilRun(args);
        EXPECT_EQ(r.code, 2) << line << "\n" << r.err;
        EXPECT_FALSE(r.err.empty()) << line;
    }
}

// A comparison written into one of the reports it reads would replace that report's page and
// charts: refused, by any path to the folder, with nothing written.
TEST(Simulate, ACompareIntoOneOfItsReportsIsRefused) {
    TempDir dir;
    namespace fs = std::filesystem;
    const std::string summary = R"({"curves": {"hours": [0, 1]}, "policy": {"name": "steady"}})";
    dir.write("a/summary.json", summary);
    dir.write("a/index.html", "report a");
    dir.write("b/summary.json", summary);
    fs::create_symlink(dir / "b", dir / "to-b");
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    for (const std::string& out : {a, a + "/.", (dir / "b" / ".." / "a").string(), (dir / "to-b").string(), b + "/"}) {
        const auto r = vigilRun({"simulate", "--compare", a, b, "--out", out});
        EXPECT_EQ(r.code, 2) << out << "\n" << r.err;
        EXPECT_NE(r.err.find("would be written over"), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(dir / "a" / "index.html"), "report a");
    EXPECT_FALSE(fs::exists(dir / "b" / "index.html"));
    // The default folder, or any other, is written.
    const auto r = vigilRun({"simulate", "--compare", a, b, "--out", (dir / "cmp").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "cmp" / "index.html"));
}

TEST(Policy, EveryShippedPolicyReadsAndABadOneSaysWhy) {
    const auto names = shippedPolicies(kData);
    for (const char* n : {"idle", "casual", "steady", "optimal"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    for (const auto& n : names) EXPECT_EQ(shipped(n).name, n);

    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {R"({"name": "x", "taps": 5})", "unknown key \"taps\""},
        {R"({"name": "x", "taps_per_second": 50})", "taps_per_second"},
        {R"({"name": "x", "buy": "everything"})", "buy: expects one of"},
        {R"({"name": "x", "skills": {"heal_below": 2}})", "skills.heal_below"},
        {R"({"name": "x", "warp": {"at_stage": 2.5}})", "whole number"},
        {R"({"name": "x", "after_loss": {"grind": 0}})", "after_loss.grind"},
        {R"({"name": "x", "targets": {"in_hours": [2, 6]}})", "needs reach_stage"},
        {R"({"taps_per_second": 1})", "name"},
        {R"({"name": "x",})", "parse error"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Policy::parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " said: " << error;
    }
}

TEST(UpgradeChoice, EachRuleBuysWhatItShould) {
    using autoplay::Item;
    autoplay::Shop s;
    s.balance = &shippedBalance();
    // A first level of strength costs what a first level of every attribute does, far less than
    // a sword level.
    s.coins = shippedBalance().attributePrice(0);
    EXPECT_EQ(autoplay::choose(s, Policy::Buy::Cheapest)->item, Item::Strength);

    // The second level of strength costs more than the coins: the cheapest rule buys a first
    // level of agility meanwhile, the damage rule saves up for the strength, worth more.
    s.str = 1;
    EXPECT_EQ(autoplay::choose(s, Policy::Buy::Cheapest)->item, Item::Agility);
    const auto damage = autoplay::choose(s, Policy::Buy::DamagePerCoin);
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->item, Item::Strength);
    EXPECT_FALSE(damage->affordable);
    EXPECT_FALSE(autoplay::choose(s, Policy::Buy::Nothing));

    // A capped item is never chosen, and with everything capped nothing is.
    s.str = s.strMax;
    s.coins = 1000000;
    EXPECT_NE(autoplay::choose(s, Policy::Buy::DamagePerCoin)->item, Item::Strength);
    s.agi = s.agiMax, s.hp = s.hpMax, s.sp = s.spMax, s.sword = s.swordMax;
    s.healUnlocked = s.doubleDamageUnlocked = true, s.heal = s.healMax, s.doubleDamage = s.doubleDamageMax;
    EXPECT_FALSE(autoplay::choose(s, Policy::Buy::Cheapest));
    EXPECT_FALSE(autoplay::choose(s, Policy::Buy::Planner));
}

TEST(UpgradeChoice, ThePlannerFixesWhatKillsTheKnight) {
    using autoplay::Item;
    autoplay::Shop s;
    s.balance = &shippedBalance();
    s.coins = 100000;
    s.str = 20; // one strike brings down these foes...
    s.regular = {150, 2, 3};
    s.boss = {20000, 60, 2}; // ...but the boss outlasts him by far
    s.quota = 50;
    const auto c = autoplay::choose(s, Policy::Buy::Planner);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->item, Item::Hp);

    // A skill level whose SP price is past the knight's SP is worth less than none, and SP alone
    // adds nothing to a skill the button's refill holds back: the planner sees the two together
    // and buys the SP first. Level 2 of a skill costs 5 SP; the knight has 3.
    autoplay::Shop t;
    t.balance = &shippedBalance();
    t.coins = 100000;
    t.str = t.strMax, t.agi = t.agiMax, t.hp = t.hpMax, t.sword = t.swordMax;
    t.healUnlocked = true, t.heal = t.healMax;
    t.sp = 0;
    t.doubleDamageUnlocked = true;
    t.regular = {5e6, 0, 3};
    t.spPerKill = 1000;
    const double before = autoplay::stageCost(t);
    EXPECT_GT(autoplay::stageCost(autoplay::after(t, Item::DoubleDamage)), before);
    EXPECT_EQ(autoplay::stageCost(autoplay::after(t, Item::Sp)), before);
    const auto bundle = autoplay::choose(t, Policy::Buy::Planner);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->item, Item::Sp);
}

// A report that holds a lost final fight tells one story: the death counts in the total, by
// stage, in a row, on the chart and on the final fight's own line; the stage curve follows the
// stage changes; every coin spent is in the purchase table once.
TEST(BalanceReport, AReportWithALostFinalFightAgreesWithItself) {
    SimulationOptions o;
    o.dataDir = kData;
    o.policy = shipped("steady");
    o.hours = 3.8; // the warp comes at about 3.7 h and the demon wins
    const nlohmann::json run = simulate(o);
    ASSERT_EQ(run["final_fights"].size(), 1u) << run["final_fights"].dump();
    ASSERT_EQ(run["final_fights"][0]["result"], "loss");
    TempDir dir;
    ReportInput in;
    in.policy = o.policy;
    in.hours = o.hours;
    std::ostringstream err;
    ASSERT_TRUE(writeReport(dir.path(), in, {run}, err).ok()) << err.str();
    const auto s = readJson(dir / "summary.json");

    const int deaths = run["deaths"];
    int byStage = 0;
    for (const auto& [stage, n] : run["deaths_per_stage"].items()) byStage += n.get<int>();
    EXPECT_EQ(byStage, deaths);
    EXPECT_EQ(run["final_fight_deaths"], 1);
    EXPECT_EQ(run["deaths_per_stage"]["final"], 1);
    EXPECT_GE(run["most_deaths_in_a_row"]["count"].get<int>(), 1);
    EXPECT_EQ(s["over_runs"]["deaths"]["median"], deaths);
    EXPECT_EQ(s["over_runs"]["stage_deaths"]["median"].get<double>() +
                  s["over_runs"]["final_fight_deaths"]["median"].get<double>(),
              deaths);
    EXPECT_EQ(s["final_fight"]["losses"]["median"], 1);
    EXPECT_EQ(s["final_fight"]["deaths"]["median"], 1);
    // The deaths chart draws every one of them, the final fight's under its own name.
    double charted = 0;
    std::istringstream dat(slurp(dir / "deaths_0.dat"));
    std::string last;
    for (std::string line; std::getline(dat, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        double x = 0, median = 0;
        row >> x >> median >> x >> last;
        charted += median;
    }
    EXPECT_EQ(charted, deaths);
    EXPECT_EQ(last, "final");
    // The timeline's last row counts them too.
    std::istringstream csv(slurp(dir / "timeline.csv"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(csv, line);) {
        rows.emplace_back();
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, ',');) rows.back().push_back(c);
    }
    const auto column = std::find(rows[0].begin(), rows[0].end(), "deaths") - rows[0].begin();
    EXPECT_EQ(rows.back().at(static_cast<std::size_t>(column)), std::to_string(deaths));

    // Stage 5 shows on the curve from the minute it is reached, not a quarter hour later.
    const double at5 = run["time_to_stage"]["5"];
    const auto& hours = s["curves"]["hours"];
    ASSERT_GE(hours.size(), 2u);
    EXPECT_LE(hours[1].get<double>() - hours[0].get<double>(), 1.0 / 60 + 1e-3); // a point a minute
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const double t = hours[i].get<double>() * 3600;
        if (t >= at5 + 1 && t < run["final_fights"][0]["at"].get<double>()) {
            EXPECT_GE(s["curves"]["stage"]["median"][i].get<double>(), 5) << "at " << t << " s";
        }
    }

    // Each coin spent is one purchase's price, and the table's totals are the run's.
    double prices = 0;
    for (const auto& p : run["purchases"]) prices += p["price"].get<double>();
    EXPECT_EQ(prices, run["coins"]["spent"].get<double>());
    double tableSpent = 0, tableEarned = 0;
    for (const auto& item : s["purchases"]["by_item"]) {
        tableSpent += item["spent_per_run"].get<double>();
        tableEarned += item["earned_back_per_run"].get<double>();
        EXPECT_EQ(item["pays"], item["earned_back_per_run"].get<double>() >= item["spent_per_run"].get<double>() &&
                                    item["earned_back_per_run"].get<double>() > 0)
            << item.dump();
    }
    EXPECT_EQ(tableSpent, prices);
    double levelSpent = 0, stageSpent = 0, stageEarned = 0;
    for (const auto& row : s["purchases"]["by_level"]) levelSpent += row["spent"].get<double>();
    for (const auto& row : s["purchases"]["by_stage"])
        stageSpent += row["spent"].get<double>(), stageEarned += row["earned_back"].get<double>();
    EXPECT_EQ(levelSpent, prices);
    EXPECT_EQ(stageSpent, prices);
    EXPECT_NEAR(stageEarned, tableEarned, 1e-6);

    const std::string page = slurp(dir / "index.html");
    for (const char* text : {"deaths in the final fight", "final fight</td>", "What each purchase earns", "never pays"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
    EXPECT_EQ(page.find("goal none"), std::string::npos);
}

// Under the shipped formulas the heal and double-damage skills never earn back what they cost:
// the table says so for the policy that buys them.
TEST(BalanceReport, ThePurchaseTableShowsTheSkillsNeverPay) {
    SimulationOptions o;
    o.dataDir = kData;
    o.policy = shipped("casual"); // the cheapest upgrade: the skills too, from about 4.5 h
    o.hours = 4.7;
    const auto s = summarize(ReportInput{o.policy, o.hours}, {simulate(o)});
    std::map<std::string, nlohmann::json> items;
    for (const auto& item : s["purchases"]["by_item"]) items[item["item"]] = item;
    for (const char* skill : {"heal", "double_damage"}) {
        ASSERT_TRUE(items.count(skill)) << s["purchases"].dump();
        EXPECT_GT(items[skill]["spent_per_run"].get<double>(), 0);
        EXPECT_FALSE(items[skill]["pays"]) << items[skill].dump();
    }
    EXPECT_TRUE(items["str"]["pays"]) << items["str"].dump();
}

TEST(BalanceReport, PercentilesAndAReportWithoutGnuplot) {
    EXPECT_EQ(percentile({}, 0.5), 0);
    EXPECT_EQ(percentile({4}, 0.9), 4);
    EXPECT_EQ(percentile({1, 2, 3, 4, 5}, 0.5), 3);
    EXPECT_DOUBLE_EQ(percentile({10, 0}, 0.1), 1);
    EXPECT_DOUBLE_EQ(percentile({1, 2, 3, 4}, 0.9), 3.7);

    SimulationOptions o;
    o.dataDir = kData;
    o.policy = shipped("steady");
    o.hours = 0.02;
    const std::vector<nlohmann::json> runs = {simulate(o)};
    TempDir dir;
    ReportInput in;
    in.policy = o.policy;
    in.hours = o.hours;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir.path().c_str(), 1); // a folder with no gnuplot in it
    std::ostringstream err;
    const ReportFiles files = writeReport(dir.path(), in, runs, err);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(files.ok());
    EXPECT_NE(err.str().find("gnuplot is not installed"), std::string::npos) << err.str();
    for (const char* f : {"summary.json", "timeline.csv", "index.html", "charts.gp"})
        EXPECT_TRUE(std::filesystem::exists(dir / f)) << f;
    EXPECT_NE(slurp(dir / "index.html").find("gnuplot is not installed"), std::string::npos);
    const auto summary = readJson(dir / "summary.json");
    EXPECT_EQ(summary["targets"].size(), 3u);
    EXPECT_FALSE(summary["runs"][0].contains("timeline"));
    EXPECT_EQ(slurp(dir / "timeline.csv").rfind("run,seed,seconds,stage,", 0), 0u);

    // A comparison of the report with itself: both labelled, no change anywhere.
    std::filesystem::create_directories(dir / "same");
    std::filesystem::copy_file(dir / "summary.json", dir / "same" / "summary.json");
    setenv("PATH", dir.path().c_str(), 1);
    const ReportFiles cmp = writeComparison(dir.path(), dir / "same", dir / "cmp", err);
    setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(cmp.ok());
    const std::string page = slurp(dir / "cmp" / "index.html");
    EXPECT_NE(page.find("change of the median"), std::string::npos);
}

// A report of runs that never finished a stage has no stage figures and no deaths by stage: the
// charts with something to draw are drawn, without a word about gnuplot (which stopped at the
// first empty plot, so the report showed no chart at all).
TEST(BalanceReport, RunsThatFinishNoStageStillGetTheirCharts) {
    if (!std::filesystem::exists("/usr/bin/gnuplot")) GTEST_SKIP() << "gnuplot is not installed";
    TempDir dir;
    const auto r = vigilRun(
        {"simulate", "--data", kData.string(), "--runs", "1", "--hours", "0.001", "--out", (dir / "short").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("gnuplot"), std::string::npos) << r.err;
    const std::string page = slurp(dir / "short" / "index.html");
    for (const char* chart : {"stage.png", "coins.png"}) {
        EXPECT_NE(page.find(std::string("<img src=\"") + chart), std::string::npos) << chart;
        EXPECT_TRUE(std::filesystem::exists(dir / "short" / chart)) << chart;
    }
    EXPECT_EQ(page.find("dps.png"), std::string::npos);
}

// A data folder that does not read (a designer's edit of the balance values gone wrong): said
// once as the game says it, exit status 2, and no report of runs that never played (a report of
// runs ended before their first frame was written, with exit status 0 and no word of why).
TEST(Simulate, DataThatDoesNotReadIsSaidAndNoReportIsWritten) {
    TempDir dir;
    std::filesystem::copy(kData, dir / "data", std::filesystem::copy_options::recursive);
    std::ofstream(dir / "data" / "balance.json", std::ios::trunc) << "{ \"prices\": ";
    const auto r = vigilRun({"simulate", "--data", (dir / "data").string(), "--runs", "2", "--hours", "0.01", "--out",
                             (dir / "out").string()});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("vigil simulate: the game could not start: balance.json: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out" / "summary.json"));
}

// A comparison reads summaries from folders of any origin (another version's report, a hand's
// edit): whatever shape they have, it draws what it can; and no name, a folder's or a policy's,
// ever becomes a command of the chart script.
TEST(BalanceReport, AComparisonTakesAnySummaryAndItsLabelsStayLabels) {
    TempDir dir;
    const std::string good = R"({"curves": {"hours": [0, 0.5, 1]}, "policy": {"name": "steady"}})";
    const char* odd[] = {
        R"({"curves": {}})",
        R"({"curves": 5})",
        R"({"curves": {"hours": [1, 2], "stage": {"median": [3]}}, "by_stage": [{}, 7, {"deaths": {}}]})",
        R"({"curves": {}, "policy": "steady", "runs": 5, "targets": "abc", "over_runs": []})",
        R"({"curves": {}, "targets": [{"met": "yes", "found": 3}, 4], "start": 1, "goal": [], "fps": "60"})",
    };
    std::filesystem::create_directories(dir / "good");
    dir.write("good/summary.json", good);
    int n = 0;
    for (const char* body : odd) {
        const std::string name = "odd" + std::to_string(++n);
        std::filesystem::create_directories(dir / name);
        dir.write(name + "/summary.json", body);
        std::ostringstream err;
        const ReportFiles files = writeComparison(dir / "good", dir / name, dir / ("cmp" + std::to_string(n)), err);
        EXPECT_TRUE(files.ok()) << body << "\n" << err.str();
        EXPECT_TRUE(std::filesystem::exists(dir / ("cmp" + std::to_string(n)) / "index.html")) << body;
    }

    const std::filesystem::path marker = dir / "ran";
    const std::string evil = "a\nsystem(\"touch " + marker.string() + "\")\r#";
    std::filesystem::create_directories(dir / evil);
    dir.write(evil + "/summary.json", good);
    std::ostringstream err;
    writeComparison(dir / "good", dir / evil, dir / "cmp", err);
    std::istringstream script(slurp(dir / "cmp" / "charts.gp"));
    for (std::string line; std::getline(script, line);) EXPECT_NE(line.rfind("system(", 0), 0u) << line;
    EXPECT_FALSE(std::filesystem::exists(marker)); // where gnuplot is installed, it did not run it
}

} // namespace vigil::test
