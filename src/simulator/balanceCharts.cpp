// The charts of a balance report: data files and a gnuplot script generated into the report
// folder, then drawn by gnuplot (Debian's gnuplot-nox) to PNG. The script stays beside the
// pictures, so a designer can restyle a chart and run gnuplot on it again.

#include "platform/core/fileText.hpp"
#include "simulator/balanceReport.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// Writes the numbers of one or more report summaries as space-separated data files, generates a
// gnuplot script that plots them, and runs gnuplot on it in the report folder. drawCharts drives
// it all: data files first, then the script, then the child process. The writers and the script
// share no constants, so the file names and column positions in one must match the other. The
// figures are read through field, item, items and num, which turn a missing value into an empty
// one or 0. The result lists the pictures drawn and is empty when gnuplot is absent or fails.
extern char** environ;

namespace vigil::report {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One colour per summary, picked by index modulo 2, so the band and the median line of one report
// match.
constexpr const char* kColours[] = {"#3b6ea8", "#d9822b"};
constexpr const char* kRunColour = "#c5cad3";

std::optional<fs::path> findProgram(const std::string& name) {
    // An unset PATH falls back to the two usual folders; the string stream needs a non-null
    // pointer.
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        // The access call asks whether this process may execute the file, so a non-executable file
        // of that name is passed over and the search goes on.
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::string q(const std::string& s) {
    // gnuplot's single-quoted strings: a quote is written twice. A line break would end the
    // command and make the rest of a label (a policy's name, a folder's) a command of its own,
    // `system(...)` among them: control characters become spaces.
    std::string out = "'";
    for (char c : s) {
        // Through unsigned char, the bytes of a UTF-8 letter are 0x80 and above and pass
        // unchanged; as a signed char they would be negative and count as below 0x20. For example,
        // it's becomes 'it''s'.
        const auto u = static_cast<unsigned char>(c);
        out += c == '\'' ? std::string("''") : u < 0x20 || u == 0x7f ? std::string(" ") : std::string(1, c);
    }
    return out + "'";
}

void writeCurves(const fs::path& file, const json& summary) {
    std::ofstream f(file);
    f << "# hours";
    // The order here fixes the columns that script() names by number. Column 1 is the hours and
    // each series takes three: stage 2 to 4, coins 5 to 7, so their medians are columns 3 and 6.
    const char* series[] = {"stage", "coins", "coins_earned", "damage", "deaths"};
    for (const char* s : series) f << " " << s << "_p10 " << s << "_median " << s << "_p90";
    f << "\n";
    const json& c = field(summary, "curves");
    // The hours list sets the number of rows; a series that is shorter gives 0 for the rest.
    for (std::size_t i = 0; i < items(field(c, "hours")).size(); ++i) {
        f << num(item(field(c, "hours"), i));
        for (const char* s : series)
            for (const char* p : {"p10", "median", "p90"}) f << " " << num(item(field(field(c, s), p), i));
        f << "\n";
    }
}

void writeStages(const fs::path& file, const json& summary) {
    std::ofstream f(file);
    f << "# stage knight_dps enemy_hp boss_hp deaths_median deaths_p90 hours_median\n";
    auto med = [](const json& s, const char* p = "median") { return num(field(s, p)); };
    for (const auto& s : items(field(summary, "by_stage"))) {
        auto orMissing = [&](const json& v) {
            // NaN makes gnuplot leave the point out. A 0 could not stand in for it, as the chart
            // of these columns has a log scale.
            return v.is_object() ? std::to_string(num(field(v, "median"))) : std::string("NaN");
        };
        f << num(field(s, "stage")) << " " << orMissing(field(s, "knight_dps")) << " "
          << orMissing(field(s, "enemy_hp")) << " " << orMissing(field(s, "boss_hp")) << " " << med(field(s, "deaths"))
          << " " << med(field(s, "deaths"), "p90") << " " << med(field(s, "hours_in_stage")) << "\n";
    }
}

// Each run's own line, thin behind the median.
void writeRuns(const fs::path& file, const std::vector<json>& runs, int column) {
    // Rows are turned from seconds to hours, so 5400 becomes 1.5. The column is the zero-based
    // position in a timeline row.
    std::ofstream f(file);
    for (const auto& r : runs) {
        for (const auto& row : items(field(r, "timeline")))
            f << num(item(row, 0)) / 3600 << " " << num(item(row, static_cast<std::size_t>(column))) << "\n";
        // Blank lines break the line in gnuplot; without them the end of one run would be joined
        // to the start of the next.
        f << "\n\n";
    }
}

// Each run's stage from its stage changes, to the end of the run: the step is where the stage
// was reached, not at the next row of the timeline.
void writeRunStages(const fs::path& file, const std::vector<json>& runs) {
    std::ofstream f(file);
    for (const auto& r : runs) {
        // Example: changes at 0 s to stage 1 and at 1800 s to stage 2, in a run of 7200 s, give
        // the points 0 0, 0 1, 0.5 2 and 2 2. The last one carries the final stage on to the end
        // of the run.
        double stage = 0;
        f << "0 0\n";
        for (const auto& change : items(field(r, "stage_changes"))) {
            stage = num(item(change, 1));
            f << num(item(change, 0)) / 3600 << " " << stage << "\n";
        }
        f << num(field(r, "game_seconds")) / 3600 << " " << stage << "\n\n\n";
    }
}

// Deaths by stage in every cycle, the final fight last under its own name.
void writeDeaths(const fs::path& file, const json& summary) {
    std::ofstream f(file);
    f << "# x deaths_median deaths_p90 label\n";
    int x = 0;
    const json& deaths = field(summary, "deaths_by_stage");
    if (!deaths.is_object()) return;
    int top = 0;
    // The highest stage is found by number first, because the keys are text and sort as text, with
    // 10 before 2. Here items() is the JSON library's own member, which yields key and value.
    for (const auto& [key, v] : deaths.items())
        if (key != "final") top = std::max(top, std::atoi(key.c_str()));
    // A stage without an entry still gets a row of zeros, so x equals the stage number. With the
    // keys 1, 3 and final, the rows are 1, 2, 3 and then 4 for the final fight.
    for (int s = 1; s <= top; ++s) {
        const json& v = field(deaths, std::to_string(s).c_str());
        f << ++x << " " << num(field(v, "median")) << " " << num(field(v, "p90")) << " " << s << "\n";
    }
    if (deaths.contains("final")) {
        const json& v = field(deaths, "final");
        f << ++x << " " << num(field(v, "median")) << " " << num(field(v, "p90")) << " final\n";
    }
}

// Which charts have something to draw: a run that never finished a stage has no stage figures
// and no deaths by stage, and gnuplot stops at a plot without a point, the charts after it
// undrawn and the report without any.
struct Drawn {
    bool stages = false, deaths = false;
};

std::string script(const std::vector<std::string>& labels, bool withRuns, Drawn drawn) {
    std::ostringstream g;
    g << "# Drawn by vigil simulate; run gnuplot on this file in its folder to draw the charts again.\n"
         "set terminal pngcairo size 900,520 font 'DejaVu Sans,11' noenhanced\n"
         "set border lw 1 lc rgb '#5b6270'\nset grid lc rgb '#e3e6eb'\n"
         // Above the plot, under the title: a key below would sit on the axis's labels.
         "set key tmargin center horizontal box\n"
         "set style fill transparent solid 0.18 noborder\n";
    const std::size_t n = labels.size();
    auto curves = [&](const char* out, const char* title, const char* ylabel, int median, const char* runsFile,
                      bool stepped) {
        // Settings last from one plot to the next in a gnuplot script, so the scale and both
        // ranges are set again for each chart.
        g << "\nset output '" << out << "'\nset title " << q(title) << "\nset xlabel 'hours of play'\nset ylabel "
          << q(ylabel) << "\nunset logscale y\nset yrange [0:*]\nset xrange [0:*]\nplot ";
        // Tracks whether a comma is due: the runs' lines, when there are any, come first and so
        // lie behind the bands and medians.
        bool first = true;
        if (withRuns && runsFile) {
            g << "'" << runsFile << "' using 1:2 with " << (stepped ? "steps" : "lines") << " lc rgb '" << kRunColour
              << "' lw 1 title 'each run'";
            first = false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::string file = "'curves_" + std::to_string(i) + ".dat'";
            if (!first) g << ", \\\n     ";
            first = false;
            // The band lies between the columns on either side of the median: median 3 gives using
            // 1:2:4. This relies on writeCurves putting p10 just before the median and p90 just
            // after it.
            g << file << " using 1:" << median - 1 << ":" << median + 1 << " with filledcurves lc rgb '"
              << kColours[i % 2] << "' title " << q(labels[i] + ": 10th to 90th percentile") << ", \\\n     " << file
              << " using 1:" << median << " with " << (stepped ? "steps" : "lines") << " lw 2.5 lc rgb '"
              << kColours[i % 2] << "' title " << q(labels[i] + ": median");
        }
        g << "\n";
    };
    curves("stage.png", "Stage reached over play time", "stage number", 3, withRuns ? "runs_stage.dat" : nullptr, true);
    curves("coins.png", "Coins over play time", "coins held", 6, withRuns ? "runs_coins.dat" : nullptr, false);

    if (drawn.stages) {
        g << "\nset output 'dps.png'\nset title 'The knight against the enemies, stage by stage (first cycle)'\n"
             "set xlabel 'stage number'\nset ylabel 'damage per second / HP (log scale)'\nset logscale y\n"
             "set yrange [*:*]\nset xrange [0.5:*]\nplot ";
        for (std::size_t i = 0; i < n; ++i) {
            const std::string file = "'stages_" + std::to_string(i) + ".dat'";
            const std::string c = kColours[i % 2];
            const std::string who = n > 1 ? labels[i] + ": " : std::string();
            if (i) g << ", \\\n     ";
            g << file << " using 1:2 with linespoints pt 7 ps 0.8 lw 2.5 lc rgb '" << c << "' title "
              << q(who + "knight DPS (median)") << ", \\\n     " << file
              << " using 1:3 with linespoints pt 5 ps 0.7 lw 1.5 dt 2 lc rgb '" << c << "' title "
              << q(who + "enemy HP (median)") << ", \\\n     " << file << " using 1:4 with points pt 9 ps 1.2 lc rgb '"
              << c << "' title " << q(who + "boss HP");
        }
        g << "\n";
    }

    if (drawn.deaths) {
        g << "\nset output 'deaths.png'\nset title 'Deaths per stage, every cycle, and in the final fight'\n"
             "set xlabel 'stage number'\nset ylabel 'deaths per run'\nunset logscale y\nset yrange [0:*]\nset xrange "
             "[0.5:*]\n"
             "set boxwidth "
          << (n > 1 ? 0.4 : 0.7) << "\nset style fill solid 0.75 noborder\nplot ";
        for (std::size_t i = 0; i < n; ++i) {
            const std::string file = "'deaths_" + std::to_string(i) + ".dat'";
            const double shift = n > 1 ? (i == 0 ? -0.2 : 0.2) : 0;
            if (i) g << ", \\\n     ";
            // The sign is written apart from the size, giving $1-0.2 or $1+0.2. The tick text
            // comes from column 4, which is how the last bar reads "final" and not a number.
            g << file << " using ($1" << (shift < 0 ? "-" : "+") << std::abs(shift) << "):2:xtic(4) with boxes lc rgb '"
              << kColours[i % 2] << "' title " << q(labels[i] + ": median") << ", \\\n     " << file << " using ($1"
              << (shift < 0 ? "-" : "+") << std::abs(shift) << "):3 with points pt 2 ps 1 lc rgb '#5b6270' title "
              << q(labels[i] + ": 90th percentile");
        }
        g << "\n";
    }
    return g.str();
}

} // namespace

// Summaries and labels go together by position, and the script refers to the data files by the
// label's index, so both lists need the same length and order. The folder must exist already, as
// opening a file does not create it.
std::vector<std::string> drawCharts(const fs::path& dir, const std::vector<json>& summaries,
                                    const std::vector<std::string>& labels, const std::vector<json>& runs,
                                    std::ostream& err) {
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        writeCurves(dir / ("curves_" + std::to_string(i) + ".dat"), summaries[i]);
        writeStages(dir / ("stages_" + std::to_string(i) + ".dat"), summaries[i]);
        writeDeaths(dir / ("deaths_" + std::to_string(i) + ".dat"), summaries[i]);
    }
    const bool withRuns = !runs.empty();
    Drawn drawn;
    for (const auto& s : summaries) {
        // One summary with figures is enough for a chart to be drawn.
        drawn.stages = drawn.stages || !items(field(s, "by_stage")).empty();
        drawn.deaths = drawn.deaths || !field(s, "deaths_by_stage").empty();
    }
    if (withRuns) {
        writeRunStages(dir / "runs_stage.dat", runs);
        // Position 3 of a timeline row goes into the file that the coins chart draws as single
        // runs.
        writeRuns(dir / "runs_coins.dat", runs, 3);
    }
    {
        // The block closes the stream, which flushes the script to disk before gnuplot opens it.
        std::ofstream f(dir / "charts.gp");
        f << script(labels, withRuns, drawn);
    }
    const auto gnuplot = findProgram("gnuplot");
    if (!gnuplot) {
        err << "vigil simulate: gnuplot is not installed, so the report has no charts (on Debian: apt-get install "
               "gnuplot-nox, then run again); summary.json, timeline.csv and index.html are written\n";
        return {};
    }
    // Run without a shell: the program and its one argument, in the report folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added. The folder change has to come
    // first, so that charts.log, charts.gp and the relative names inside the script are found in
    // the report folder; the parent's own folder stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "charts.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The argument array needs writable char pointers, so both strings are kept in variables that
    // outlive the spawn call.
    std::string program = gnuplot->string(), file = "charts.gp";
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The order matters: there is a child to wait for only if the spawn returned 0, and an exit
    // code only if the child exited by itself. Death by a signal counts as a failure too.
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        err << "vigil simulate: gnuplot could not draw the charts (see " << shownPath(dir / "charts.log") << ")\n";
        return {};
    }
    // These names repeat the set output lines of script(), under the same two flags.
    std::vector<std::string> charts = {"stage.png", "coins.png"};
    if (drawn.stages) charts.push_back("dps.png");
    if (drawn.deaths) charts.push_back("deaths.png");
    return charts;
}

} // namespace vigil::report
