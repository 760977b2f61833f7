/*
 * Runs the simulate command: it plays seeded runs in forked worker processes, joins parts played
 * elsewhere, or compares two reports. parse turns the arguments into Options, and
 * runSimulateCommand picks one path from them. In simulateRuns each worker writes its records as
 * files under runs/ and reports over its own pipe with short text lines; the parent draws
 * progress, waits for the workers and reads the records back in run order for writeReport. With
 * --shard a note is written in place of a report, and mergeParts later checks the notes against
 * each other and rebuilds the same list of records. Run numbers count from 0 in the code and from
 * 1 in file names and messages, and a run's seed is the first seed plus its number.
 */
#include "simulator/simulateCommand.hpp"

#include "app/commandLine.hpp"
#include "platform/core/fileText.hpp"
#include "platform/core/jsonLimits.hpp"
#include "platform/core/text.hpp"
#include "platform/core/userPaths.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "simulator/balanceReport.hpp"
#include "simulator/simulation.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <ostream>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vigil {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The defaults and choices told here are set separately in Options and parse, so a change in one
// place needs the same change in the other.
constexpr const char* kUsage = R"(Usage: vigil simulate [OPTIONS]
       vigil simulate --shard K/N [OPTIONS]
       vigil simulate --merge DIR... [--out DIR]
       vigil simulate --compare A B [--out DIR]

Plays the real game headless under an autoplay policy, several runs over different seeds in
parallel processes, and writes a report: summary.json, timeline.csv, charts (PNG, drawn by
gnuplot when it is installed) and index.html.

Options:
  --policy NAME|FILE  how the player plays: a shipped policy (idle, casual, steady, optimal)
                      or a policy file (default steady)
  --hours H           hours of game time per run (default 10)
  --until GOAL        stop a run early at stage:N, demon or rebirths:K
  --runs N            runs, seeded S, S+1, ... (default 1)
  --jobs J            processes side by side (default: the runs, at most the cores)
  --seed S            seed of the first run (default 1)
  --save PATH         start every run from a copy of this save (default: a fresh save)
  --data DIR          the game's data folder
  --fps N             frames per second of the simulated screen (default 60)
  --out DIR           where the report goes (default vigil-report)
  --shard K/N         play only the K-th of N equal parts of the runs (same seeds, same
                      results as in one run), into --out; no report yet
  --merge DIR...      join the parts in these folders into one report in --out, the same to
                      the byte as the report of all the runs played on one machine
  --compare A B       draw the reports in folders A and B on the same axes, into --out
  --help, -h          show this text
)";

// Ends the command with its message, a hint at --help and exit status 2. It is thrown while
// arguments are parsed and also later, when a policy, a save or a part named by them does not
// read.
struct UsageError {
    std::string message;
};

// Some defaults stand for "not given": jobs 0 lets simulateRuns choose, shards 0 means the runs
// are not split, and an empty merge or compare means that mode was not asked for.
struct Options {
    std::string policy = "steady";
    double hours = 10;
    Goal goal;
    int runs = 1, jobs = 0;
    std::uint64_t seed = 1;
    std::optional<fs::path> save, data;
    double fps = 60;
    fs::path out = "vigil-report";
    std::optional<std::pair<fs::path, fs::path>> compare;
    /// `--shard K/N`: this process plays part `shard` (1..N) of `shards`.
    int shard = 0, shards = 0;
    std::vector<fs::path> merge;
    bool help = false;
};

// The runs of part K of N (1-based): equal parts within one, in order, so that the parts of all
// K together are the runs 0..runs-1 once each.
std::pair<int, int> partOf(int runs, int shard, int shards) {
    // Without --shard the one part is the whole range.
    if (shards <= 0) return {0, runs};
    // The end of part K is the same expression as the start of part K+1, so there can be no gap or
    // overlap. 10 runs in 3 parts have edges 0, 3, 6, 10, giving 3, 3 and 4 runs; 2 runs in 3
    // parts have edges 0, 0, 1, 2, so part 1 is empty. The product is taken in 64 bits.
    const auto edge = [&](int k) { return static_cast<int>(std::int64_t{runs} * k / shards); };
    return {edge(shard - 1), edge(shard)};
}

// Reads the entire text as one number. from_chars stops at the first character it cannot use, so
// the end pointer must be compared too: "10x", "" and " 5" are all refused, as is "-1" for an
// unsigned type.
template <class T> T number(const std::string& flag, const std::string& text) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || p != text.data() + text.size())
        throw UsageError{flag + " expects a number, not \"" + text + "\""};
    return v;
}

// Reads the arguments from left to right; a repeated option replaces its earlier value, except
// --merge, which adds. Checks that involve two options wait until after the loop, so the order
// they were typed in does not matter.
Options parse(int argc, const char* const* argv) {
    Options o;
    bool outGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i onto the value, so the loop does not take it for an option. The next argument is
        // taken whatever it looks like, even with a leading dash.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        // An empty name is no folder: `--out ""` wrote the whole report into the current folder.
        auto path = [&]() -> fs::path {
            std::string v = value();
            if (v.empty()) throw UsageError{a + " needs a file or folder name, not an empty text"};
            return v;
        };
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--policy")
            o.policy = value();
        else if (a == "--hours") {
            o.hours = number<double>(a, value());
            // Written as a negated range because from_chars accepts "nan", which fails every
            // comparison and so is refused here. The --fps check below has the same form for the
            // same reason.
            if (!(o.hours > 0 && o.hours <= 1000))
                throw UsageError{"--hours expects a number above 0 and at most 1000"};
        } else if (a == "--until") {
            std::string error;
            const auto g = Goal::parse(value(), error);
            if (!g) throw UsageError{error};
            o.goal = *g;
        } else if (a == "--runs") {
            o.runs = number<int>(a, value());
            if (o.runs < 1 || o.runs > 10000) throw UsageError{"--runs expects 1 to 10000"};
        } else if (a == "--jobs") {
            o.jobs = number<int>(a, value());
            if (o.jobs < 1 || o.jobs > 1024) throw UsageError{"--jobs expects 1 to 1024"};
        } else if (a == "--seed")
            o.seed = number<std::uint64_t>(a, value());
        else if (a == "--save")
            o.save = path();
        else if (a == "--data")
            o.data = path();
        else if (a == "--fps") {
            o.fps = number<double>(a, value());
            if (!(o.fps >= 10 && o.fps <= 240)) throw UsageError{"--fps expects 10 to 240"};
        } else if (a == "--out")
            o.out = path(), outGiven = true;
        else if (a == "--shard") {
            const std::string v = value();
            const auto slash = v.find('/');
            // Built before the numbers are read, so that a bad K or N gives this message with the
            // whole K/N text; the catch below swaps it for the one from number.
            const std::string bad = "--shard expects K/N with 1 <= K <= N <= 100000, not \"" + v + "\"";
            if (slash == std::string::npos) throw UsageError{bad};
            try {
                o.shard = number<int>(a, v.substr(0, slash));
                o.shards = number<int>(a, v.substr(slash + 1));
            } catch (const UsageError&) {
                throw UsageError{bad};
            }
            if (o.shards < 1 || o.shards > 100000 || o.shard < 1 || o.shard > o.shards) throw UsageError{bad};
        } else if (a == "--merge") {
            o.merge.push_back(path());
            // Takes folders until the next argument that starts with a dash. A folder whose own
            // name starts with a dash can only come first, right after --merge, or be written as
            // ./-name.
            while (i + 1 < argc && argv[i + 1][0] != '-') {
                if (argv[i + 1][0] == '\0') throw UsageError{"--merge needs folder names, not an empty text"};
                o.merge.emplace_back(argv[++i]);
            }
        } else if (a == "--compare") {
            const fs::path first = path();
            o.compare = std::pair<fs::path, fs::path>{first, path()};
        } else
            throw UsageError{a[0] == '-' ? "unknown option " + a : "unexpected argument \"" + a + "\""};
    }
    if (o.compare && !o.merge.empty()) throw UsageError{"--compare and --merge cannot be given together"};
    if (o.shards > 0 && (o.compare || !o.merge.empty()))
        throw UsageError{"--shard plays runs; it cannot be given with --compare or --merge"};
    // outGiven is what tells a typed --out from the default, so a comparison gets its own folder
    // unless the user chose one.
    if (o.compare && !outGiven) o.out = "vigil-compare";
    // The merged report goes beside the parts, never over one of them.
    for (const fs::path& in : o.merge)
        if (sameFile(o.out, in))
            throw UsageError{"--out " + shownPath(o.out) + " is the part " + shownPath(in) +
                             " that --merge reads: it would be written over; choose another folder"};
    // The comparison's page and charts would be written over a report it reads, by any path.
    if (o.compare)
        for (const fs::path& in : {o.compare->first, o.compare->second})
            if (sameFile(o.out, in))
                throw UsageError{"--out " + shownPath(o.out) + " is the report " + shownPath(in) +
                                 " that --compare reads: it would be written over; choose another folder"};
    return o;
}

// The save is only read: a simulation never changes the player's file.
std::vector<Store::Entry> readSave(const fs::path& path) {
    std::vector<Store::Entry> entries;
    // Uses the game's own progress format to read the file, and turns a failure into a usage error
    // that names the save.
    std::string why;
    if (!readSaveFile(path, &progressFormat(), entries, why))
        throw UsageError{"--save " + shownPath(path) + ": " + why};
    return entries;
}

// The progress bar on a terminal; plain lines, one per finished run, elsewhere.
class Progress {
public:
    // `runs` must be at least 1, since draw divides by the number of fractions. Whether to draw a
    // bar is decided from the process's standard error, not from the stream passed in.
    Progress(std::ostream& err, int runs, std::string label)
        : err_(err), fractions_(static_cast<std::size_t>(runs), 0.0), label_(std::move(label)),
          tty_(isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {}

    // `run` here and in finished is an index from 0 within this process's own runs; with --shard
    // the caller subtracts the first run of the part.
    void update(int run, double fraction) {
        fractions_[static_cast<std::size_t>(run)] = std::clamp(fraction, 0.0, 1.0);
        draw(false);
    }
    void finished(int run, const std::string& line) {
        fractions_[static_cast<std::size_t>(run)] = 1;
        ++done_;
        if (tty_) {
            // Goes back to the start of the line and clears it, so the bar is replaced by the
            // finished run's line and then drawn afresh underneath.
            err_ << "\r\033[K" << line << "\n";
            draw(true);
        } else {
            err_ << line << "\n";
        }
    }
    void close() {
        if (tty_) err_ << "\r\033[K";
        err_.flush();
    }
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

private:
    void draw(bool force) {
        if (!tty_) return;
        const auto now = std::chrono::steady_clock::now();
        // Workers can report far more often than a terminal needs, so the bar is redrawn at most
        // ten times a second unless a run has just finished.
        if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        double sum = 0;
        for (double f : fractions_) sum += f;
        // Each run counts the same, since all were asked for the same hours. Two runs at 1.0 and
        // 0.5 make 0.75, shown as 22 of 30 marks.
        const double share = sum / static_cast<double>(fractions_.size());
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(share * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(kWidth, '.');
        const double elapsed = seconds();
        char eta[32] = "";
        if (share > 0.01) {
            // Assumes the rest goes at the pace so far: 30 s for a quarter of the work makes 30 /
            // 0.25 - 30 = 90 s, shown as 1:30. Below one percent the guess would be too rough, so
            // none is shown.
            const int left = static_cast<int>(elapsed / share - elapsed);
            std::snprintf(eta, sizeof eta, "  about %d:%02d left", left / 60, left % 60);
        }
        char line[256];
        std::snprintf(line, sizeof line, "\r\033[K%s [%s] %3d%%  %d/%zu runs done%s", label_.c_str(), bar.c_str(),
                      static_cast<int>(share * 100), done_, fractions_.size(), eta);
        err_ << line << std::flush;
    }

    std::ostream& err_;
    std::vector<double> fractions_;
    std::string label_;
    bool tty_;
    int done_ = 0;
    std::chrono::steady_clock::time_point start_, lastDraw_{};
};

// Writes the whole text even when write takes only part of it or is interrupted by a signal. On
// any other failure the rest is dropped without a word, as the pipe is the only way to report.
void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// A run's record holds a row a minute: a thousand hours make a few megabytes.
constexpr std::size_t kLargestRecord = std::size_t{512} << 20;

fs::path runFile(const fs::path& out, int run) { return out / "runs" / ("run-" + std::to_string(run + 1) + ".json"); }

// Run records an earlier simulation of more runs left in the report folder: they are not of this
// one, and a reader of runs/ would take them for it. Only files named as ours are touched.
void removeRunsPast(const fs::path& out, int runs) {
    std::error_code ec;
    std::vector<fs::path> stale;
    // The paths are collected first and removed afterwards, so the folder does not change while it
    // is being walked.
    for (fs::directory_iterator it(out / "runs", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // "run-" and ".json" take 9 characters, so 10 is the shortest name with a digit in it. For
        // "run-12.json", 11 long, the middle is 2 characters: "12".
        if (name.size() < 10 || name.rfind("run-", 0) != 0 || name.substr(name.size() - 5) != ".json") continue;
        const std::string number = name.substr(4, name.size() - 9);
        // Nine digits at most keep stoi inside the range of int; longer or non-digit names are
        // left alone.
        if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) continue;
        // File numbers count from 1, so with 10 runs run-10.json stays and run-11.json goes.
        if (std::stoi(number) > runs) stale.push_back(it->path());
    }
    for (const auto& p : stale) fs::remove(p, ec);
}

// A run's record as a part left it; nothing when it is not there or does not read.
std::optional<std::string> readRunText(const fs::path& file) {
    std::string why;
    return readFile(file, kLargestRecord, why);
}

// What every record a run writes holds: a file without it is some other JSON, not a run.
bool isRunRecord(const json& r) {
    return report::field(r, "stage_reached").is_number() && report::field(r, "game_seconds").is_number() &&
           report::field(r, "timeline").is_array();
}

// Missing, unreadable, broken and foreign files all come back as nothing; callers treat each of
// them as a run without a record.
std::optional<json> readRecord(const fs::path& file) {
    const auto text = readRunText(file);
    if (!text) return std::nullopt;
    try {
        json r = parseJson(*text, shownPath(file));
        if (isRunRecord(r)) return r;
    } catch (const std::exception&) {}
    return std::nullopt;
}

// One worker process: plays its share of the runs `first` to `last` (not included), saying how
// far it is on `fd` and leaving each run's record in the report folder.
[[noreturn]] void work(int fd, int first, int last, int worker, int jobs, const Options& o,
                       const SimulationOptions& base) {
    int code = 0;
    // Workers take turns: with runs 0 to 4 and 2 jobs, worker 0 plays 0, 2, 4 and worker 1 plays
    // 1, 3. The parent repeats this stepping to find the runs of a worker that was killed, so the
    // two must stay alike.
    for (int run = first + worker; run < last; run += jobs) {
        SimulationOptions s = base;
        // The seed depends only on the run's number, not on the worker or the part, which is why
        // splitting the runs differently gives the same results.
        s.seed = o.seed + static_cast<std::uint64_t>(run);
        s.progress = [&](double done) {
            char line[64];
            // One message per line: "p RUN FRACTION" for progress, "d RUN" for done, "e RUN
            // REASON" for failed. The loop in simulateRuns reads exactly these.
            std::snprintf(line, sizeof line, "p %d %.4f\n", run, done);
            writeAll(fd, line);
        };
        // The try is inside the loop, so a run that throws is reported and the worker goes on with
        // its next one.
        try {
            const json record = simulate(s);
            // Written under another name and renamed when complete, so a file named run-N.json is
            // never a half-written record, even if the process is killed midway.
            const fs::path file = runFile(o.out, run), temp = file.string() + ".part";
            {
                std::ofstream f(temp);
                f << record.dump() << "\n";
                f.close();
                if (!f) throw std::runtime_error("cannot write " + shownPath(temp));
            }
            fs::rename(temp, file);
            // Sent only after the rename, because the parent opens the record as soon as it reads
            // this line.
            writeAll(fd, "d " + std::to_string(run) + "\n");
        } catch (const std::exception& e) {
            std::string why = e.what();
            // A newline would end the message early and make the parent read the rest as another
            // message.
            std::replace(why.begin(), why.end(), '\n', ' ');
            writeAll(fd, "e " + std::to_string(run) + " " + why + "\n");
            code = 1;
        }
    }
    ::close(fd);
    // _exit skips the exit handlers and static destructors that the child shares with its parent,
    // and with them the flushing of C streams, so that is done by hand first.
    std::fflush(nullptr);
    _exit(code);
}

// The line shown when a run ends. It reads through the report helpers, so a key that is missing
// shows as 0 or "?" and does not throw.
std::string runLine(int run, int runs, const json& r) {
    std::ostringstream s;
    using report::field, report::num;
    s << "simulate: run " << run + 1 << " of " << runs << " (seed "
      << (field(r, "seed").is_number_unsigned() ? field(r, "seed").get<std::uint64_t>() : 0) << "): stage "
      << num(field(r, "stage_reached")) << " reached, " << num(field(r, "deaths")) << " deaths, "
      << report::items(field(r, "rebirths")).size() << " rebirths";
    // The key holds a number only when the demon fell, in seconds of game time: 5400 is printed as
    // 1.50 h.
    if (field(r, "demon_defeated_at").is_number())
        s << ", the demon beaten at " << std::fixed << std::setprecision(2) << num(field(r, "demon_defeated_at")) / 3600
          << " h";
    s << " (" << report::textOf(r, "end", "?") << ")";
    return s.str();
}

// What the report's heading and targets need of a policy: a part carries it, so the parts join
// without the data folder or the policy file that played them.
json policyJson(const Policy& p) {
    const Policy::Targets& t = p.targets;
    return {{"name", p.name},
            {"about", p.about},
            {"taps_per_second", p.tapsPerSecond},
            {"targets",
             {{"reach_stage", t.reachStage},
              {"hours_low", t.stageHoursLow},
              {"hours_high", t.stageHoursHigh},
              {"demon_within_rebirths", t.demonWithinRebirths},
              {"deaths_in_a_row_at_most", t.deathsInARowAtMost},
              {"buys_every_upgrade", t.buysEveryUpgrade}}}};
}

// Restores only what policyJson wrote. How the player buys, heals or warps stays at the defaults,
// which is enough for a report but not for playing.
Policy policyOf(const json& j) {
    using report::field, report::num;
    Policy p;
    p.name = report::textOf(j, "name", "?");
    p.about = report::textOf(j, "about", "");
    p.tapsPerSecond = num(field(j, "taps_per_second"));
    const json& t = field(j, "targets");
    p.targets.reachStage = static_cast<int>(num(field(t, "reach_stage")));
    p.targets.stageHoursLow = num(field(t, "hours_low"));
    p.targets.stageHoursHigh = num(field(t, "hours_high"));
    p.targets.demonWithinRebirths = static_cast<int>(num(field(t, "demon_within_rebirths")));
    p.targets.deathsInARowAtMost = static_cast<int>(num(field(t, "deaths_in_a_row_at_most")));
    p.targets.buysEveryUpgrade = report::flagOf(t, "buys_every_upgrade");
    return p;
}

// Written into each part's note and compared as a whole when parts are merged, so whatever is
// added here also becomes something the parts must agree on. inputOf reads it back.
json inputJson(const ReportInput& in) {
    return {{"policy", policyJson(in.policy)}, {"hours", in.hours},    {"goal", in.goal}, {"fps", in.fps},
            {"first_seed", in.firstSeed},      {"start", in.startSave}};
}

ReportInput inputOf(const json& j) {
    using report::field, report::num;
    ReportInput in;
    in.policy = policyOf(field(j, "policy"));
    in.hours = num(field(j, "hours"));
    in.goal = report::textOf(j, "goal", "none");
    in.fps = num(field(j, "fps"));
    const json& seed = field(j, "first_seed");
    // Kept as an integer so that large seeds survive: the merge compares first seed plus run
    // number with the seed in each record.
    in.firstSeed = seed.is_number_unsigned() ? seed.get<std::uint64_t>() : static_cast<std::uint64_t>(num(seed));
    in.startSave = report::textOf(j, "start", "fresh");
    return in;
}

// Marks a JSON file as a part's note; mergeParts refuses a note with any other text here.
constexpr const char* kPartFormat = "vigil simulate part";

// What the runs were played on besides the options: the data folder (its scenes, templates,
// clips, art, sounds, policies and balance values; the films play no part in a simulation) and
// the save they started from. Two machines whose data differ play other runs from the same seeds,
// so the parts record this and --merge joins only parts that agree on it.
std::string inputsOf(const fs::path& dataDir, const std::vector<Store::Entry>& save) {
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is xored in and the sum multiplied, so the order of bytes matters. The end mark
    // keeps neighbouring pieces apart: "ab" then "c" does not give the same bytes as "a" then
    // "bc".
    const auto mix = [&h](std::string_view bytes) {
        for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        h = (h ^ 0xff) * 1099511628211ull; // where one ends
    };
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dataDir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Folders named video are not entered, at whatever depth they lie, so a machine without
        // the films still agrees with one that has them.
        if (it->is_directory(ec) && it->path().filename() == "video")
            it.disable_recursion_pending();
        else if (it->is_regular_file(ec))
            files.push_back(fs::relative(it->path(), dataDir, ec));
    }
    // The walk's order can differ between file systems and the hash depends on order.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::string why;
        mix(f.generic_string());
        // A file that does not read adds its reason in place of its content, so it is not passed
        // over as if it were absent.
        mix(readDataFile(dataDir / f, why).value_or("(" + why + ")"));
    }
    for (const Store::Entry& e : save) {
        mix(e.key);
        // An entry's value is either a 32-bit integer, mixed in as decimal text, or a string.
        if (const auto* i = std::get_if<std::int32_t>(&e.value))
            mix(std::to_string(*i));
        else
            mix(std::get<std::string>(e.value));
    }
    // Sixteen hex digits and the closing zero.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

// mergeParts finds notes by the "part-" start and ".json" end of this name, so they must change
// together.
std::string partName(int shard, int shards) {
    return "part-" + std::to_string(shard) + "-of-" + std::to_string(shards) + ".json";
}

// Writes beside the target and renames, so the old file stays whole until the new one is complete.
// On failure the partial file is removed and one line goes to `err`.
bool writeFile(const fs::path& file, const std::string& text, std::ostream& err) {
    const fs::path temp = file.string() + ".part";
    std::ofstream f(temp, std::ios::binary);
    f << text;
    f.close();
    std::error_code ec;
    // The stream is tested after close, because a full disk may show only when the last buffered
    // bytes are written out.
    if (f) fs::rename(temp, file, ec);
    if (!f || ec) {
        err << "vigil: cannot write " << shownPath(file) << "\n";
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

// Returns 2 when the runs cannot be started, 1 when a run failed or a file could not be written,
// and 0 otherwise. The order matters: policy, save and data are checked before anything in the
// report folder is touched.
int simulateRuns(const Options& o, std::ostream& out, std::ostream& err) {
    const fs::path dataDir = o.data.value_or(defaultDataDirectory());
    std::string error;
    const auto policy = loadPolicy(dataDir, o.policy, error);
    if (!policy) throw UsageError{error};
    SimulationOptions base;
    base.dataDir = dataDir;
    base.policy = *policy;
    base.hours = o.hours;
    base.goal = o.goal;
    base.frameTime = 1.0 / o.fps;
    if (o.save) base.save = readSave(*o.save);
    // A data folder that does not read ends every run before its first frame: said once, as the
    // game says it, and no report of runs that never played (one was written, exit status 0).
    if (const std::string why = whyNoStart(base); !why.empty()) {
        err << "vigil simulate: the game could not start: " << printable(why, 1000) << "\n";
        return 2;
    }

    ReportInput in;
    in.policy = *policy;
    in.hours = o.hours;
    in.goal = o.goal.text();
    in.fps = o.fps;
    in.firstSeed = o.seed;
    in.startSave = o.save ? o.save->filename().string() : std::string("fresh");

    std::error_code ec;
    fs::create_directories(o.out / "runs", ec);
    if (ec) {
        err << "vigil: cannot make the report folder " << shownPath(o.out) << ": " << ec.message() << "\n";
        return 2;
    }
    const auto [first, last] = partOf(o.runs, o.shard, o.shards);
    const int count = last - first;
    // Records from an earlier simulation must go before the workers start; otherwise a run that
    // dies would leave the old file to be read as its own. Only this part's runs are removed, so
    // other parts kept in the same folder survive.
    for (int run = first; run < last; ++run) fs::remove(runFile(o.out, run), ec);
    removeRunsPast(o.out, o.runs);
    const bool sharded = o.shards > 0;
    // Without this, a part that is interrupted could leave an earlier note beside its new,
    // incomplete records.
    if (sharded) fs::remove(o.out / partName(o.shard, o.shards), ec);

    // hardware_concurrency may return 0 when the number is not known.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Never more workers than runs: 10 runs on 4 cores get 4 by default, and --jobs 16 gets 10. An
    // empty part gets 0, so the loops below do nothing.
    const int jobs = std::max(0, std::min(o.jobs > 0 ? o.jobs : std::min(count, cores), count));
    Progress progress(
        err, std::max(count, 1),
        "simulate " + policy->name +
            (sharded ? " (part " + std::to_string(o.shard) + " of " + std::to_string(o.shards) + ")" : ""));
    std::vector<pollfd> fds;
    std::vector<pid_t> pids;
    std::vector<std::string> buffers;
    // Text still in a buffer at fork would be copied into every child and could be printed more
    // than once.
    out.flush();
    err.flush();
    std::fflush(nullptr);
    for (int w = 0; w < jobs; ++w) {
        int p[2];
        if (pipe(p) != 0) {
            err << "vigil: cannot start the runs: " << std::strerror(errno) << "\n";
            return 2;
        }
        const pid_t pid = fork();
        if (pid < 0) {
            err << "vigil: cannot start the runs: " << std::strerror(errno) << "\n";
            return 2;
        }
        if (pid == 0) {
            ::close(p[0]);
            // The child inherits the read ends of the workers started before it and has no use for
            // them. work does not return, so the child never reaches the parent's code below.
            for (const pollfd& f : fds) ::close(f.fd);
            work(p[1], first, last, w, jobs, o, base);
        }
        ::close(p[1]);
        // The parent has closed its write end by now, before the next fork, so the worker holds
        // the only one. That is what makes read return 0 when the worker ends, however it ends.
        fds.push_back({p[0], POLLIN, 0});
        pids.push_back(pid);
        buffers.emplace_back();
    }

    std::map<int, std::string> failures;
    // Counts the pipes not yet closed; the loop ends when each worker has closed its end or died.
    int open = jobs;
    while (open > 0) {
        // fds may hold entries of -1 for finished workers. poll passes over those, and the vector
        // keeps its order so that fds and buffers go on sharing an index.
        if (poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char chunk[4096];
            const ssize_t n = ::read(fds[i].fd, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            buffers[i].append(chunk, static_cast<std::size_t>(n));
            std::size_t nl;
            // A read can stop in the middle of a line or bring several, so the bytes wait in the
            // worker's own buffer and only whole lines are taken out.
            while ((nl = buffers[i].find('\n')) != std::string::npos) {
                const std::string line = buffers[i].substr(0, nl);
                buffers[i].erase(0, nl + 1);
                std::istringstream ls(line);
                char kind = 0;
                int run = -1;
                ls >> kind >> run;
                // run - first is used as an index into the progress fractions, so a number outside
                // this part must not get through.
                if (run < first || run >= last) continue;
                if (kind == 'p') {
                    double f = 0;
                    ls >> f;
                    progress.update(run - first, f);
                } else if (kind == 'd') {
                    // The record is read back from the file for its summary line; if that does not
                    // work, a plain "done" is shown and the final pass below decides whether the
                    // run failed.
                    const auto r = readRecord(runFile(o.out, run));
                    progress.finished(run - first, r ? runLine(run, o.runs, *r)
                                                     : "simulate: run " + std::to_string(run + 1) + " done");
                } else if (kind == 'e') {
                    std::string why;
                    // The rest of the line still starts with the space that followed the run
                    // number, so messages say "failed:" without one. The other reasons stored in
                    // `failures` begin with a space to match.
                    std::getline(ls, why);
                    failures[run] = why;
                    progress.finished(run - first, "simulate: run " + std::to_string(run + 1) + " failed:" + why);
                }
            }
        }
    }
    for (std::size_t w = 0; w < pids.size(); ++w) {
        int status = 0;
        // Collects every child so that none is left behind as a zombie. The exit code is not used,
        // because failed runs have already been told through the pipe.
        waitpid(pids[w], &status, 0);
        if (WIFSIGNALED(status)) {
            // A killed worker could not report, so its share is walked with the same steps as in
            // work: worker 1 of 4 had runs 1, 5, 9 and so on. Runs that left a record or already
            // have a reason are passed over.
            for (int run = first + static_cast<int>(w); run < last; run += jobs)
                if (!fs::exists(runFile(o.out, run)) && !failures.count(run))
                    failures[run] = std::string(" the process died of signal ") + std::to_string(WTERMSIG(status));
        }
    }
    progress.close();

    std::vector<json> runs;
    // Reads the records in run order, whichever worker finished first, so the report does not
    // depend on the number of jobs or their timing.
    for (int run = first; run < last; ++run) {
        if (auto r = readRecord(runFile(o.out, run)))
            runs.push_back(std::move(*r));
        else if (!failures.count(run))
            failures[run] = " no record was left";
    }
    for (const auto& [run, why] : failures)
        err << "vigil: run " << run + 1 << " (seed " << o.seed + run << ") failed:" << why << "\n";
    char took[64];
    std::snprintf(took, sizeof took, "%.1f", progress.seconds());

    if (sharded) {
        // The part's own note: what was asked of all the parts, which runs are here and which
        // failed, so that --merge can tell a whole set of parts from a broken one.
        json failed = json::array();
        // Run numbers from 0 across all parts, the same numbering mergeParts uses when it looks
        // them up.
        for (const auto& [run, why] : failures) failed.push_back(run);
        const json part = {{"format", kPartFormat},
                           {"version", 1},
                           {"game", "vigil " VIGIL_VERSION},
                           {"report", inputJson(in)},
                           {"played_on", inputsOf(dataDir, base.save)},
                           {"runs", o.runs},
                           {"part", o.shard},
                           {"parts", o.shards},
                           {"first_run", first},
                           {"last_run", last},
                           {"failed", failed}};
        const fs::path note = o.out / partName(o.shard, o.shards);
        // Written last, after every run has ended, so a note means that the part was played to its
        // end, with the failed runs listed in it.
        if (!writeFile(note, part.dump(2) + "\n", err)) return 1;
        out << "simulate: part " << o.shard << " of " << o.shards << ": ";
        // Happens when there are more parts than runs. The note is still written, as the merge
        // asks for every part from 1 to N.
        if (count == 0)
            out << "no runs (there are " << o.runs << " runs for " << o.shards << " parts)";
        else
            out << "runs " << first + 1 << " to " << last << " of " << o.runs << " (seeds " << o.seed + first << " to "
                << o.seed + last - 1 << "), " << o.hours << " h each, with " << jobs << " job" << (jobs == 1 ? "" : "s")
                << " in " << took << " s";
        out << ", in " << shownPath(o.out) << "; join the parts with vigil simulate --merge\n";
        return failures.empty() ? 0 : 1;
    }
    // With no record at all there is nothing to summarize; the reasons have been printed above.
    if (runs.empty()) return 1;

    const ReportFiles files = writeReport(o.out, in, runs, err);
    out << "simulate: " << runs.size() << " run" << (runs.size() == 1 ? "" : "s") << " of " << o.hours << " h with "
        << jobs << " job" << (jobs == 1 ? "" : "s") << " in " << took << " s; the report is " << shownPath(files.page)
        << "\n";
    return failures.empty() && files.ok() ? 0 : 1;
}

// A note and the folder it came from, which is needed to find the part's records and to name it in
// messages.
struct Part {
    fs::path dir;
    json note;
};

// Joins the parts that `--shard` left into the report all the runs would have made on one
// machine: the same records in the same order, so the same files to the byte.
int mergeParts(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<Part> parts;
    for (const fs::path& dir : o.merge) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) throw UsageError{"--merge " + shownPath(dir) + ": not a folder"};
        std::vector<fs::path> notes;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            const std::string name = e.path().filename().string();
            // "part-" and ".json" make 10 characters, so a longer name has something between them.
            // One folder may hold several parts.
            if (name.rfind("part-", 0) == 0 && name.size() > 10 && name.compare(name.size() - 5, 5, ".json") == 0)
                notes.push_back(e.path());
        }
        if (ec) throw UsageError{"--merge " + shownPath(dir) + ": " + ec.message()};
        if (notes.empty())
            throw UsageError{
                "--merge " + shownPath(dir) +
                " holds no part of a simulation (no part-K-of-N.json: made by vigil simulate --shard K/N)"};
        // Gives a fixed reading order, so the same folders lead to the same message when something
        // is wrong.
        std::sort(notes.begin(), notes.end());
        for (const fs::path& file : notes) {
            std::string why;
            const auto text = readFile(file, kLargestRecord, why);
            json note;
            try {
                if (text) note = parseJson(*text, shownPath(file));
            } catch (const JsonError& e) {
                why = e.detail;
            }
            // The object check comes before the [] lookups, which need an object. As `note` is not
            // const, a missing key becomes null there and fails the integer test, so the note is
            // refused with this message.
            if (!text || !note.is_object() || report::textOf(note, "format", "") != kPartFormat ||
                !note["runs"].is_number_integer() || !note["part"].is_number_integer() ||
                !note["parts"].is_number_integer() || !note.contains("report"))
                throw UsageError{"--merge " + shownPath(file) + " is not the note of a simulation's part" +
                                 (why.empty() ? "" : ": " + why)};
            parts.push_back({dir, std::move(note)});
        }
    }
    // There is at least one part here, since each folder without a note has thrown. The first note
    // is the measure for the others; `first` refers into the vector, which no longer grows.
    const json& first = parts.front().note;
    const int total = first["runs"].get<int>(), count = first["parts"].get<int>();
    std::map<int, const Part*> byNumber;
    for (const Part& p : parts) {
        // Parts played by another version of the game are other runs, whatever their seeds.
        if (p.note["game"] != first["game"])
            throw UsageError{"the parts in " + shownPath(parts.front().dir) + " and " + shownPath(p.dir) +
                             " were played by different versions of the game"};
        if (report::field(p.note, "played_on") != report::field(first, "played_on"))
            throw UsageError{"the parts in " + shownPath(parts.front().dir) + " and " + shownPath(p.dir) +
                             " were played on different data or from different saves"};
        if (p.note["report"] != first["report"] || p.note["runs"] != first["runs"] || p.note["parts"] != first["parts"])
            throw UsageError{"the parts in " + shownPath(parts.front().dir) + " and " + shownPath(p.dir) +
                             " are of different simulations (policy, hours, goal, seeds, runs or parts differ)"};
        // Checked against the number of parts, since partOf would give a range outside the runs
        // for a number beyond it.
        const int k = p.note["part"].get<int>();
        if (k < 1 || k > count)
            throw UsageError{"--merge " + shownPath(p.dir) + ": part " + std::to_string(k) + " of " +
                             std::to_string(count) + " cannot be"};
        if (byNumber.count(k))
            throw UsageError{"part " + std::to_string(k) + " of " + std::to_string(count) + " is in " +
                             shownPath(byNumber[k]->dir) + " and in " + shownPath(p.dir)};
        // Points into `parts`, which is complete by now, so the addresses stay valid. The map also
        // puts the parts in order of their number, however the folders were given.
        byNumber[k] = &p;
    }
    std::string missing;
    for (int k = 1; k <= count; ++k)
        if (!byNumber.count(k)) missing += (missing.empty() ? "" : ", ") + std::to_string(k);
    if (!missing.empty()) {
        // A comma in the list means that more than one is missing: "parts 2, 3 of 4" but "part 2
        // of 4".
        err << "vigil simulate: the merge lacks part" << (missing.find(',') != std::string::npos ? "s " : " ")
            << missing << " of " << count << "; no report was written\n";
        return 1;
    }

    const ReportInput in = inputOf(first["report"]);
    std::error_code ec;
    fs::create_directories(o.out / "runs", ec);
    if (ec) {
        err << "vigil: cannot make the report folder " << shownPath(o.out) << ": " << ec.message() << "\n";
        return 2;
    }
    // Clears records left in the output folder by a larger simulation; those up to `total` are
    // written over as the parts are read.
    removeRunsPast(o.out, total);
    std::vector<json> runs;
    std::vector<int> failed;
    for (const auto& [k, p] : byNumber) {
        // The range is worked out again with the same function that split the runs, so parts 1 to
        // N together give each run once and in order.
        const auto [from, to] = partOf(total, k, count);
        std::set<int> failedHere;
        for (const auto& f : report::items(report::field(p->note, "failed")))
            if (f.is_number_integer()) failedHere.insert(f.get<int>());
        for (int run = from; run < to; ++run) {
            const auto text = readRunText(runFile(p->dir, run));
            std::optional<json> record;
            try {
                if (text) record = parseJson(*text, shownPath(runFile(p->dir, run)));
            } catch (const std::exception&) {}
            if (record && !isRunRecord(*record)) record.reset();
            // A run its part listed as failed may be missing: it is left out and named at the end.
            // If a record is there all the same, it is used, after the seed check below.
            if (failedHere.count(run) && !record) {
                failed.push_back(run);
                continue;
            }
            if (!record) {
                err << "vigil simulate: " << shownPath(runFile(p->dir, run)) << " (run " << run + 1 << " of part " << k
                    << ") is missing, does not read or is no run's record; no report was written\n";
                return 1;
            }
            // A record copied in from another simulation's folder holds another seed.
            const std::uint64_t seed = in.firstSeed + static_cast<std::uint64_t>(run);
            if (const json& has = report::field(*record, "seed");
                !has.is_number_unsigned() || has.get<std::uint64_t>() != seed) {
                err << "vigil simulate: " << shownPath(runFile(p->dir, run)) << " (run " << run + 1 << " of part " << k
                    << ") is not the run of seed " << seed << "; no report was written\n";
                return 1;
            }
            // The record as the part wrote it, so the merged folder is the one-machine folder.
            if (!sameFile(p->dir, o.out) && !writeFile(runFile(o.out, run), *text, err)) return 1;
            runs.push_back(std::move(*record));
        }
    }
    // The report is still written from the runs that did succeed, but the exit status below
    // becomes 1.
    for (int run : failed)
        err << "vigil: run " << run + 1 << " (seed " << in.firstSeed + static_cast<std::uint64_t>(run)
            << ") failed in its part\n";
    if (runs.empty()) return 1;
    const ReportFiles files = writeReport(o.out, in, runs, err);
    out << "simulate: " << runs.size() << " run" << (runs.size() == 1 ? "" : "s") << " from " << count << " part"
        << (count == 1 ? "" : "s") << "; the report is " << shownPath(files.page) << "\n";
    return failed.empty() && files.ok() ? 0 : 1;
}

} // namespace

// The single way in. Help comes first, then compare, then merge, and playing is what remains. Bad
// usage and unexpected errors both give 2; otherwise the status is that of the path taken.
int runSimulateCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        const Options o = parse(argc, argv);
        if (o.help) {
            out << kUsage;
            return 0;
        }
        if (o.compare) {
            const ReportFiles files = writeComparison(o.compare->first, o.compare->second, o.out, err);
            if (files.ok()) out << "simulate: the comparison is " << shownPath(files.page) << "\n";
            return files.code;
        }
        if (!o.merge.empty()) return mergeParts(o, out, err);
        return simulateRuns(o, out, err);
    } catch (const UsageError& e) {
        // The message can hold text from the command line or from a file, so it goes through
        // printable, here without a length limit so that long paths are not cut.
        err << "vigil simulate: " << printable(e.message, std::string::npos) << "\nTry 'vigil simulate --help'.\n";
        return 2;
    } catch (const std::exception& e) {
        // Whatever a part, a record or a summary holds, the command ends with a message.
        err << "vigil simulate: " << printable(e.what(), 400) << "\n";
        return 2;
    }
}

} // namespace vigil
