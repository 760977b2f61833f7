// The real program started as a player starts it: the time from launch to the first frame and
// the memory it holds, headless, in a window under SDL's dummy video and audio drivers (the
// software renderer), and in a real window on an X server (Xvfb) at the default size and in full
// screen with the film decoder's process counted, measured from outside by this driver.

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

struct Launch {
    double msToFirstFrame = -1; // when the program said it showed its first frame
    double msToExit = 0;
    double peakResidentMb = 0;
    double heapMb = -1;            // what the program said of its heap at the end
    double cpuPercent = -1;        // of one core, between the two sampling times
    double residentAtEndMb = -1;   // resident at the second sampling time
    double peakTreeResidentMb = 0; // the program and its film decoder processes together, at most
    double peakGameResidentMb = 0; // the program alone, sampled as it runs
    double peakFilmResidentMb = 0; // its film decoder processes alone
    int status = -1;
};

// User and system time of a process so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i)
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What a process holds resident now, in MB.
double residentMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// What a process's children (the film decoder) hold resident now, in MB.
double childrenResidentMb(pid_t pid) {
    double mb = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::ifstream children(it->path() / "children");
        for (pid_t child = 0; children >> child;)
            if (const double c = residentMb(child); c > 0) mb += c;
    }
    return mb;
}

// Runs the binary with `args` and extra environment, reading its terminal lines as they come.
// With `sampleTo` > 0, the CPU it uses from `sampleFrom` to `sampleTo` seconds after launch.
Launch launch(const std::vector<std::string>& args, const std::vector<std::string>& env, double sampleFrom = 0,
              double sampleTo = 0) {
    Launch out;
    int fds[2];
    if (pipe(fds) != 0) return out;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> argStore{VIGIL_BINARY};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(env);
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    const auto start = SteadyClock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, VIGIL_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return out;
    }
    const auto ms = [&] { return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count(); };
    std::thread sampler;
    if (sampleTo > sampleFrom)
        sampler = std::thread([&out, pid, start, sampleFrom, sampleTo] {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(sampleFrom));
            const double a = cpuSeconds(pid);
            std::this_thread::sleep_until(start + std::chrono::duration<double>(sampleTo));
            out.cpuPercent = (cpuSeconds(pid) - a) * 100.0 / (sampleTo - sampleFrom);
            out.residentAtEndMb = residentMb(pid);
        });
    // The whole game's memory, sampled as it runs: a film is decoded by a child process, which
    // the peak of the program's own (from wait4) leaves out.
    std::atomic<bool> running{true};
    std::thread tree([&out, &running, pid] {
        while (running.load()) {
            const double game = residentMb(pid);
            if (game > 0) {
                const double film = childrenResidentMb(pid);
                out.peakGameResidentMb = std::max(out.peakGameResidentMb, game);
                out.peakFilmResidentMb = std::max(out.peakFilmResidentMb, film);
                out.peakTreeResidentMb = std::max(out.peakTreeResidentMb, game + film);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    FILE* in = fdopen(fds[0], "r");
    char line[2048];
    while (in && std::fgets(line, sizeof line, in)) {
        const std::string l(line);
        if (out.msToFirstFrame < 0 && l.find("first frame shown") != std::string::npos) out.msToFirstFrame = ms();
        if (const auto at = l.find("heap in use "); at != std::string::npos)
            out.heapMb = std::atof(l.c_str() + at + 12) / 1024.0;
    }
    if (in) std::fclose(in);
    if (sampler.joinable()) sampler.join();
    running.store(false);
    tree.join();
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    out.msToExit = ms();
    out.status = status;
    out.peakResidentMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return out;
}

void report(benchmark::State& state, const std::vector<Launch>& runs) {
    std::vector<double> first, exit, rss, heap, cpu, resident, tree, game, film;
    for (const auto& r : runs) {
        game.push_back(r.peakGameResidentMb);
        film.push_back(r.peakFilmResidentMb);
        cpu.push_back(r.cpuPercent);
        resident.push_back(r.residentAtEndMb);
        first.push_back(r.msToFirstFrame);
        exit.push_back(r.msToExit);
        rss.push_back(r.peakResidentMb);
        tree.push_back(r.peakTreeResidentMb);
        heap.push_back(r.heapMb);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["ms_to_first_frame"] = median(first);
    state.counters["ms_to_exit"] = median(exit);
    state.counters["peak_resident_mb"] = median(rss);
    state.counters["peak_resident_with_film_mb"] = median(tree);
    state.counters["peak_game_resident_mb"] = median(game);
    state.counters["peak_film_resident_mb"] = median(film);
    state.counters["heap_mb"] = median(heap);
    if (cpu.front() >= 0) state.counters["cpu_percent"] = median(cpu);
    if (resident.front() >= 0) state.counters["resident_at_end_mb"] = median(resident);
}

fs::path scratch() {
    const fs::path dir = fs::temp_directory_path() / ("vigil-launch-" + std::to_string(getpid()));
    fs::create_directories(dir);
    return dir;
}

// Headless: boot, one frame, the report written, out.
void BM_LaunchHeadless(benchmark::State& state) {
    const fs::path dir = scratch();
    std::vector<Launch> runs;
    for (auto _ : state)
        runs.push_back(launch({"--headless", "--seconds", "0.017", "--data", VIGIL_GAME_DATA_DIR, "--save",
                               (dir / "save.db").string(), "--report", (dir / "report.json").string()},
                              {}));
    report(state, runs);
    if (!runs.empty() && runs.back().status != 0) state.SkipWithError("the headless run failed");
    fs::remove_all(dir);
}
BENCHMARK(BM_LaunchHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

// In a window with sound: the title with its music for two seconds, then a quit.
void BM_LaunchWindow(benchmark::State& state) {
    const fs::path dir = scratch();
    { std::ofstream(dir / "quit.txt") << "at 2 quit\n"; }
    std::vector<Launch> runs;
    for (auto _ : state)
        runs.push_back(launch({"--data", VIGIL_GAME_DATA_DIR, "--save", (dir / "save.db").string(), "--script",
                               (dir / "quit.txt").string()},
                              {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.string()}));
    report(state, runs);
    if (!runs.empty() && (runs.back().status != 0 || runs.back().msToFirstFrame < 0))
        state.SkipWithError("the window run failed or showed no frame");
    fs::remove_all(dir);
}
BENCHMARK(BM_LaunchWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The title standing still in the window: the share of one core it takes, from 8 s (the splash
// and the title's fade done) to 11 s, and what it holds then, the intro film closed. SDL's dummy driver stands in for a
// display, so this is the game's own loop, drawing and pacing; a real display adds the cost of what is presented.
void BM_IdleTitle(benchmark::State& state) {
    const fs::path dir = scratch();
    { std::ofstream(dir / "quit.txt") << "at 11.5 quit\n"; }
    std::vector<Launch> runs;
    for (auto _ : state)
        runs.push_back(launch({"--data", VIGIL_GAME_DATA_DIR, "--save", (dir / "save.db").string(), "--script",
                               (dir / "quit.txt").string()},
                              {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + dir.string()}, 8,
                              11));
    report(state, runs);
    if (!runs.empty() && runs.back().status != 0) state.SkipWithError("the window run failed");
    fs::remove_all(dir);
}
BENCHMARK(BM_IdleTitle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// An X server of our own for the real window: Xvfb on a display number no other is using, with
// a screen of a common desktop size. Null when there is no Xvfb.
struct XServer {
    pid_t pid = -1;
    std::string display;

    XServer() {
        for (int n = 90 + static_cast<int>(getpid() % 50); n < 200 && pid < 0; ++n) {
            if (fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
            const std::string d = ":" + std::to_string(n);
            std::vector<std::string> args{"Xvfb", d, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
            pid_t p = -1;
            const int spawned = posix_spawnp(&p, "Xvfb", &quiet, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&quiet);
            if (spawned != 0) return; // no Xvfb on the path
            // Ready once its socket is there; gone at once when the number was taken after all.
            for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i) {
                if (waitpid(p, nullptr, WNOHANG) == p) {
                    p = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (p > 0 && fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
                pid = p;
                display = d;
            } else if (p > 0) {
                kill(p, SIGTERM);
                waitpid(p, nullptr, 0);
            }
        }
    }
    ~XServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

// A real window on the X server from a fresh save: the intro film (its decoder process counted),
// then the title, then a quit; at the default size (the largest whole scale that fits the
// 1920 x 1080 screen) or in full screen.
void windowMemory(benchmark::State& state, bool fullscreen) {
    XServer x;
    if (x.pid <= 0) {
        state.SkipWithError("no Xvfb (Debian's xvfb package) to run a real window on");
        for (auto _ : state) {}
        return;
    }
    const fs::path dir = scratch();
    { std::ofstream(dir / "quit.txt") << "at 9 quit\n"; }
    std::vector<Launch> runs;
    for (auto _ : state) {
        fs::remove_all(dir / "vigil");
        std::vector<std::string> args{"--data",   VIGIL_GAME_DATA_DIR,        "--save", (dir / "save.db").string(),
                                      "--script", (dir / "quit.txt").string()};
        if (fullscreen) args.emplace_back("--fullscreen");
        fs::remove(dir / "save.db");
        runs.push_back(launch(args, {"DISPLAY=" + x.display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                     "XDG_DATA_HOME=" + dir.string(), "XDG_CONFIG_HOME=" + dir.string()}));
    }
    report(state, runs);
    if (!runs.empty() && (runs.back().status != 0 || runs.back().msToFirstFrame < 0))
        state.SkipWithError("the window run failed or showed no frame");
    fs::remove_all(dir);
}

void BM_WindowMemory(benchmark::State& state) { windowMemory(state, false); }
BENCHMARK(BM_WindowMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WindowMemoryFullScreen(benchmark::State& state) { windowMemory(state, true); }
BENCHMARK(BM_WindowMemoryFullScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
