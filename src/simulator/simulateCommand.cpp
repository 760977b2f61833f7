#include "simulator/simulateCommand.hpp"

#include "simulator/balanceReport.hpp"
#include "app/commandLine.hpp"
#include "simulator/simulation.hpp"
#include "platform/core/userPaths.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "state/progressKeys.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vigil {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kUsage = R"(Usage: vigil simulate [OPTIONS]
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
  --compare A B       draw the reports in folders A and B on the same axes, into --out
  --help, -h          show this text
)";

struct UsageError {
    std::string message;
};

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
    bool help = false;
};

template <class T> T number(const std::string& flag, const std::string& text) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || p != text.data() + text.size()) throw UsageError{flag + " expects a number, not \"" + text + "\""};
    return v;
}

Options parse(int argc, const char* const* argv) {
    Options o;
    bool outGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
        if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--policy") o.policy = value();
        else if (a == "--hours") {
            o.hours = number<double>(a, value());
            if (!(o.hours > 0 && o.hours <= 1000)) throw UsageError{"--hours expects a number above 0 and at most 1000"};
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
        } else if (a == "--seed") o.seed = number<std::uint64_t>(a, value());
        else if (a == "--save") o.save = path();
        else if (a == "--data") o.data = path();
        else if (a == "--fps") {
            o.fps = number<double>(a, value());
            if (!(o.fps >= 10 && o.fps <= 240)) throw UsageError{"--fps expects 10 to 240"};
        } else if (a == "--out") o.out = path(), outGiven = true;
        else if (a == "--compare") {
            const fs::path first = path();
            o.compare = std::pair<fs::path, fs::path>{first, path()};
        } else throw UsageError{a[0] == '-' ? "unknown option " + a : "unexpected argument \"" + a + "\""};
    }
    if (o.compare && !outGiven) o.out = "vigil-compare";
    // The comparison's page and charts would be written over a report it reads, by any path.
    if (o.compare)
        for (const fs::path& in : {o.compare->first, o.compare->second})
            if (sameFile(o.out, in))
                throw UsageError{"--out " + o.out.string() + " is the report " + in.string() +
                                 " that --compare reads: it would be written over; choose another folder"};
    return o;
}

// The save is only read: a simulation never changes the player's file.
std::vector<Store::Entry> readSave(const fs::path& path) {
    std::vector<Store::Entry> entries;
    std::string why;
    if (!readSaveFile(path, &progressFormat(), entries, why)) throw UsageError{"--save " + path.string() + ": " + why};
    return entries;
}

// The progress bar on a terminal; plain lines, one per finished run, elsewhere.
class Progress {
public:
    Progress(std::ostream& err, int runs, std::string label)
        : err_(err), fractions_(static_cast<std::size_t>(runs), 0.0), label_(std::move(label)),
          tty_(isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {}

    void update(int run, double fraction) {
        fractions_[static_cast<std::size_t>(run)] = std::clamp(fraction, 0.0, 1.0);
        draw(false);
    }
    void finished(int run, const std::string& line) {
        fractions_[static_cast<std::size_t>(run)] = 1;
        ++done_;
        if (tty_) {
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
        if (!force && now - lastDraw_ < std::chrono::milliseconds(100)) return;
        lastDraw_ = now;
        double sum = 0;
        for (double f : fractions_) sum += f;
        const double share = sum / static_cast<double>(fractions_.size());
        constexpr int kWidth = 30;
        const int filled = static_cast<int>(share * kWidth);
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(kWidth, '.');
        const double elapsed = seconds();
        char eta[32] = "";
        if (share > 0.01) {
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

fs::path runFile(const fs::path& out, int run) { return out / "runs" / ("run-" + std::to_string(run + 1) + ".json"); }

// One worker process: plays its share of the runs, saying how far it is on `fd` and leaving each
// run's record in the report folder.
[[noreturn]] void work(int fd, int worker, int jobs, const Options& o, const SimulationOptions& base) {
    int code = 0;
    for (int run = worker; run < o.runs; run += jobs) {
        SimulationOptions s = base;
        s.seed = o.seed + static_cast<std::uint64_t>(run);
        s.progress = [&](double done) {
            char line[64];
            std::snprintf(line, sizeof line, "p %d %.4f\n", run, done);
            writeAll(fd, line);
        };
        try {
            const json record = simulate(s);
            const fs::path file = runFile(o.out, run), temp = file.string() + ".part";
            {
                std::ofstream f(temp);
                f << record.dump() << "\n";
                f.close();
                if (!f) throw std::runtime_error("cannot write " + temp.string());
            }
            fs::rename(temp, file);
            writeAll(fd, "d " + std::to_string(run) + "\n");
        } catch (const std::exception& e) {
            std::string why = e.what();
            std::replace(why.begin(), why.end(), '\n', ' ');
            writeAll(fd, "e " + std::to_string(run) + " " + why + "\n");
            code = 1;
        }
    }
    ::close(fd);
    std::fflush(nullptr);
    _exit(code);
}

std::string runLine(int run, int runs, const json& r) {
    std::ostringstream s;
    s << "simulate: run " << run + 1 << " of " << runs << " (seed " << r.value("seed", std::uint64_t{0}) << "): stage "
      << r.value("stage_reached", 0) << " reached, " << r.value("deaths", 0) << " deaths, "
      << r["rebirths"].size() << " rebirths";
    if (!r["demon_defeated_at"].is_null()) s << ", the demon beaten at " << std::fixed << std::setprecision(2) << r["demon_defeated_at"].get<double>() / 3600 << " h";
    s << " (" << r.value("end", "?") << ")";
    return s.str();
}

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

    std::error_code ec;
    fs::create_directories(o.out / "runs", ec);
    if (ec) {
        err << "vigil: cannot make the report folder " << o.out.string() << ": " << ec.message() << "\n";
        return 2;
    }
    for (int run = 0; run < o.runs; ++run) fs::remove(runFile(o.out, run), ec);

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = std::min(o.jobs > 0 ? o.jobs : std::min(o.runs, cores), o.runs);
    Progress progress(err, o.runs, "simulate " + policy->name);
    std::vector<pollfd> fds;
    std::vector<pid_t> pids;
    std::vector<std::string> buffers;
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
            for (const pollfd& f : fds) ::close(f.fd);
            work(p[1], w, jobs, o, base);
        }
        ::close(p[1]);
        fds.push_back({p[0], POLLIN, 0});
        pids.push_back(pid);
        buffers.emplace_back();
    }

    std::map<int, std::string> failures;
    int open = jobs;
    while (open > 0) {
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
            while ((nl = buffers[i].find('\n')) != std::string::npos) {
                const std::string line = buffers[i].substr(0, nl);
                buffers[i].erase(0, nl + 1);
                std::istringstream ls(line);
                char kind = 0;
                int run = -1;
                ls >> kind >> run;
                if (run < 0 || run >= o.runs) continue;
                if (kind == 'p') {
                    double f = 0;
                    ls >> f;
                    progress.update(run, f);
                } else if (kind == 'd') {
                    std::ifstream f(runFile(o.out, run));
                    const json r = json::parse(f, nullptr, false);
                    progress.finished(run, r.is_discarded() ? "simulate: run " + std::to_string(run + 1) + " done" : runLine(run, o.runs, r));
                } else if (kind == 'e') {
                    std::string why;
                    std::getline(ls, why);
                    failures[run] = why;
                    progress.finished(run, "simulate: run " + std::to_string(run + 1) + " failed:" + why);
                }
            }
        }
    }
    for (std::size_t w = 0; w < pids.size(); ++w) {
        int status = 0;
        waitpid(pids[w], &status, 0);
        if (WIFSIGNALED(status)) {
            for (int run = static_cast<int>(w); run < o.runs; run += jobs)
                if (!fs::exists(runFile(o.out, run)) && !failures.count(run))
                    failures[run] = std::string(" the process died of signal ") + std::to_string(WTERMSIG(status));
        }
    }
    progress.close();

    std::vector<json> runs;
    for (int run = 0; run < o.runs; ++run) {
        std::ifstream f(runFile(o.out, run));
        json r = json::parse(f, nullptr, false);
        if (f && !r.is_discarded()) runs.push_back(std::move(r));
        else if (!failures.count(run)) failures[run] = " no record was left";
    }
    for (const auto& [run, why] : failures) err << "vigil: run " << run + 1 << " (seed " << o.seed + run << ") failed:" << why << "\n";
    if (runs.empty()) return 1;

    ReportInput in;
    in.policy = *policy;
    in.hours = o.hours;
    in.goal = o.goal.text();
    in.fps = o.fps;
    in.firstSeed = o.seed;
    in.startSave = o.save ? o.save->filename().string() : std::string("fresh");
    const ReportFiles files = writeReport(o.out, in, runs, err);
    char took[64];
    std::snprintf(took, sizeof took, "%.1f", progress.seconds());
    out << "simulate: " << runs.size() << " run" << (runs.size() == 1 ? "" : "s") << " of " << o.hours << " h with "
        << jobs << " job" << (jobs == 1 ? "" : "s") << " in " << took << " s; the report is " << files.page.string() << "\n";
    return failures.empty() && files.ok() ? 0 : 1;
}

} // namespace

int runSimulateCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        const Options o = parse(argc, argv);
        if (o.help) {
            out << kUsage;
            return 0;
        }
        if (o.compare) {
            const ReportFiles files = writeComparison(o.compare->first, o.compare->second, o.out, err);
            if (files.ok()) out << "simulate: the comparison is " << files.page.string() << "\n";
            return files.code;
        }
        return simulateRuns(o, out, err);
    } catch (const UsageError& e) {
        err << "vigil simulate: " << e.message << "\nTry 'vigil simulate --help'.\n";
        return 2;
    }
}

} // namespace vigil
