// The kill test: the whole game plays a scripted run on a real save file and is killed, at random
// moments and at every step inside the writes of whole records. After every kill the save must
// pass its check, hold exactly what the store held after some prefix of the reference run's writes
// (a whole record all or nothing), and a restart from it must run cleanly.
//
// VIGIL_KILLS sets the number of kills at random moments per run (scripts/killtest.sh N).

#include "platform/store/sqlite/redoLog.hpp"
#include "saveSupport.hpp"
#include "state/progressFormat.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <set>
#include <signal.h>
#include <sstream>
#include <thread>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;

// The fault point of the child: counts the store's steps and ends the process at the chosen one.
long stepsTaken = 0;
long killAtStep = -1;
std::vector<long>* transactionSteps = nullptr; // in the reference run: the steps inside groups
void countStep(bool inTransaction) {
    if (transactionSteps && inTransaction) transactionSteps->push_back(stepsTaken);
    if (stepsTaken++ == killAtStep) kill(getpid(), SIGKILL);
}

// The worker's fault point: ends the process at one step of one of its rounds of applying the log
// (a round starts with step 0, syncing the log).
std::atomic<int> workerRounds{0};
std::atomic<long> workerSteps{0};
int killInRound = -1, killAtWorkerStep = -1;
long killAtAnyWorkerStep = -1;
void countWorkerStep(int step) {
    if (step == 0) ++workerRounds;
    if (workerRounds.load() == killInRound && step == killAtWorkerStep) kill(getpid(), SIGKILL);
    if (workerSteps++ == killAtAnyWorkerStep) kill(getpid(), SIGKILL);
}
// Keeps the worker from ever applying a record: the run is then killed with everything it wrote
// still waiting in the log, however fast or slow the machine.
void holdTheWorker(int step) {
    while (step == 0) pause();
}

struct Reference {
    std::set<Snapshot> states;  // the store after every prefix of whole writes
    std::vector<long> inGroups; // fault-point steps that fall inside a multi-row write
    long steps = 0;
    long workerSteps = 0; // in that run; another run's may differ a little (the worker keeps time)
    double wallSeconds = 0;
};

struct KillRun {
    std::string name;
    std::string script;
    SaveKeys prepared; // the save it starts from; none for a fresh one
    bool fresh = true;
    std::vector<std::string> options; // more options of the run (where it starts)
    // Keys the run only ever writes together, in one group; every step of its last group is a
    // kill in the ordinary suite too.
    std::set<std::string> together;
};

// Names the run in test listings rather than its bytes.
[[maybe_unused]] void PrintTo(const KillRun& run, std::ostream* out) { *out << run.name; }

class KillTest : public ::testing::TestWithParam<KillRun> {
protected:
    TempDir dir;
    fs::path save = dir / "save.db";
    fs::path start = dir / "start.db";

    void resetSave() {
        for (const char* side : {"", "-wal", "-shm", "-log"}) fs::remove(save.string() + side);
        if (!GetParam().fresh) fs::copy_file(start, save);
    }

    // The reference run: the same script, unkilled, with every write and group in its report.
    std::vector<std::string> args(const std::string& seconds, const std::string& report = "") const {
        auto out = runArgs(save, GetParam().script, seconds, report);
        out.insert(out.end(), GetParam().options.begin(), GetParam().options.end());
        return out;
    }

    Reference reference() {
        Reference ref;
        resetSave();
        Snapshot state;
        if (!GetParam().fresh) {
            std::vector<Store::Entry> entries;
            std::string why;
            EXPECT_TRUE(readSaveFile(save, &progressFormat(), entries, why)) << why;
            state = snapshotOf(entries);
        }
        ref.states.insert(state);
        const auto report = (dir / "reference.json").string();
        const auto args = this->args("400", report);
        const auto t0 = std::chrono::steady_clock::now();
        const int status = inChild([&] {
            std::vector<long> steps;
            transactionSteps = &steps;
            setSaveFaultPoint(countStep);
            setSaveWorkerFaultPoint(countWorkerStep);
            const int code = vigilRun(args).code;
            // The steps go back through a file: the child's memory is its own.
            std::ofstream out((dir / "steps.txt").string());
            out << stepsTaken << " " << workerSteps.load() << "\n";
            for (long s : steps) out << s << "\n";
            return code;
        });
        ref.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reference run failed: " << status;
        std::ifstream steps((dir / "steps.txt").string());
        steps >> ref.steps >> ref.workerSteps;
        for (long s; steps >> s;) ref.inGroups.push_back(s);

        const auto json = readJson(report);
        EXPECT_EQ(json["log"]["error"], 0);
        EXPECT_LT(json["timeline"].size(), 20000u) << "the report's timeline was cut short";
        int depth = 0;
        const auto& together = GetParam().together;
        std::set<std::string> inGroup; // of `together`, the keys the open group wrote
        for (const auto& e : json["timeline"]) {
            if (e.contains("store_group")) {
                depth += e["store_group"] == "begin" ? 1 : -1;
                if (depth > 0) continue;
                ref.states.insert(state);
                EXPECT_TRUE(inGroup.empty() || inGroup == together)
                    << "at " << e["at"] << " a group wrote only " << inGroup.size() << " of the keys written together";
                inGroup.clear();
            } else if (e.contains("store")) {
                const auto& v = e["value"];
                const std::string key = e["store"];
                state[key] = v.is_string() ? SaveValue{v.get<std::string>()} : SaveValue{v.get<std::int32_t>()};
                if (depth == 0) ref.states.insert(state);
                if (!together.count(key)) continue;
                EXPECT_GT(depth, 0) << "at " << e["at"] << " \"" << key << "\" was written outside a group";
                inGroup.insert(key);
            }
        }
        return ref;
    }

    // After a kill: the check, the prefix, and a restart that runs cleanly.
    int judged = 0, unchanged = 0;
    void judge(const Reference& ref, const std::string& how) {
        SCOPED_TRACE(how);
        ++judged;
        std::vector<Store::Entry> entries;
        std::string why;
        Snapshot found;
        if (fs::exists(save) || fs::exists(save.string() + "-wal")) {
            // The check and the dump only read: every file beside the save stays byte for byte.
            const auto before = filesIn(save.parent_path());
            std::ostringstream line;
            const bool sound = checkSaveFile(save, line, &progressFormat()) == 0;
            const bool empty = !sound && line.str().find("empty database") != std::string::npos;
            ASSERT_TRUE(sound || empty) << line.str();
            if (sound) {
                ASSERT_TRUE(readSaveFile(save, &progressFormat(), entries, why)) << why;
                found = snapshotOf(entries);
            }
            ASSERT_EQ(filesIn(save.parent_path()), before) << "checking the save changed a file beside it";
            ++unchanged;
        }
        ASSERT_TRUE(ref.states.count(found))
            << "the save holds no prefix of the run's writes (" << found.size() << " keys)";

        const auto restart = dir.write("restart.txt", "at 7.5 tap ContinueBtn\nat 15 quit\n");
        const auto report = (dir / "restart.json").string();
        const auto args = runArgs(save, restart, "20", report);
        const int status = inChild([&] { return vigilRun(args).code; });
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the restart failed: " << status;
        const auto json = readJson(report);
        EXPECT_EQ(json["log"]["error"], 0);
        EXPECT_EQ(json["exit"], "quit");
        const std::string last = json["scenes"].back()["name"];
        EXPECT_TRUE(last != "scene_splash" && last.rfind("scene_enter", 0) != 0) << "the continue stayed in " << last;
    }

    void killAtStep(long step, void (*worker)(int) = nullptr) {
        resetSave();
        const auto args = this->args("400");
        const int status = inChild([&] {
            ::vigil::test::killAtStep = step;
            setSaveFaultPoint(countStep);
            if (worker) setSaveWorkerFaultPoint(worker);
            return vigilRun(args).code;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << step << ": " << status;
    }

    // Inside the worker's round `round`, at its step `step`; a run that ends before it is judged too.
    bool killInWorker(int round, int step, long anyStep = -1) {
        resetSave();
        const auto args = this->args("400");
        const int status = inChild([&] {
            killInRound = round;
            killAtWorkerStep = step;
            killAtAnyWorkerStep = anyStep;
            setSaveWorkerFaultPoint(countWorkerStep);
            return vigilRun(args).code;
        });
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The save's files as a kill left them, to start again from the same point.
    void keepFiles() {
        for (const char* side : {"", "-wal", "-shm", "-log"}) {
            fs::remove(dir / (std::string("kept") + side));
            if (fs::exists(save.string() + side))
                fs::copy_file(save.string() + side, dir / (std::string("kept") + side));
        }
    }
    void restoreFiles() {
        for (const char* side : {"", "-wal", "-shm", "-log"}) {
            fs::remove(save.string() + side);
            if (fs::exists(dir / (std::string("kept") + side)))
                fs::copy_file(dir / (std::string("kept") + side), save.string() + side);
        }
    }
    // The next start, killed at a step of the opening's applying of the log (its first round).
    // Empty when it was killed there; else how the run ended and what it said.
    std::string killTheOpening(int step) {
        restoreFiles();
        const auto restart = dir.write("opening.txt", "at 7.5 tap ContinueBtn\nat 15 quit\n");
        const auto args = runArgs(save, restart, "20");
        const fs::path lines = dir / "opening.log";
        const int status = inChild(
            [&] {
                killInRound = 1;
                killAtWorkerStep = step;
                setSaveWorkerFaultPoint(countWorkerStep);
                return vigilRun(args).code;
            },
            lines);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return {};
        return statusText(status) + ":\n" + tailOf(lines);
    }

    void killAfter(double seconds) {
        resetSave();
        const auto args = this->args("400");
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stderr)) _exit(98);
            _exit(vigilRun(args).code);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

TEST_P(KillTest, EveryKillLeavesASoundSaveHoldingAPrefixOfTheRunsWrites) {
    if (!GetParam().fresh) prepareSave(start, GetParam().prepared);
    const Reference ref = reference();
    ASSERT_GT(ref.steps, 0);
    ASSERT_FALSE(ref.inGroups.empty()) << "the run wrote no whole record";
    std::cout << GetParam().name << ": " << ref.steps << " store steps, " << ref.inGroups.size()
              << " inside writes of several rows, " << ref.states.size() << " states" << std::endl;

    // Inside the writes of several rows (each a run of consecutive steps): at every step of each
    // with VIGIL_KILLS set; in the ordinary suite at five steps of each whole record, at every
    // step of the first two small groups (a reward's count and coins), and at every step of the
    // last group of a run whose keys go together (the stage advance).
    const char* count = std::getenv("VIGIL_KILLS");
    std::vector<std::vector<long>> runs;
    for (long step : ref.inGroups) {
        if (runs.empty() || runs.back().back() + 1 != step) runs.emplace_back();
        runs.back().push_back(step);
    }
    std::vector<long> inside;
    int small = 0;
    for (const auto& run : runs) {
        const std::size_t n = run.size();
        const bool last = &run == &runs.back() && !GetParam().together.empty();
        if (count || last || (n < 5 && small++ < 2))
            inside.insert(inside.end(), run.begin(), run.end());
        else if (n >= 5)
            for (std::size_t at : {std::size_t{0}, n / 4, n / 2, 3 * n / 4, n - 1}) inside.push_back(run[at]);
    }
    for (long step : inside) {
        killAtStep(step);
        judge(ref, "killed at store step " + std::to_string(step) + " inside a whole record");
        if (HasFatalFailure()) return;
    }

    // Inside the worker, at every step of its first rounds: syncing the log, saying what is being
    // applied, each row of the file's transaction, its commit, saying it is applied, starting over.
    const int rounds = count ? 5 : 1;
    int inWorker = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (int step = 0; step <= 6; ++step) {
            inWorker += killInWorker(round, step) ? 1 : 0;
            judge(ref,
                  "killed in the worker's round " + std::to_string(round) + " at its step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }

    // A save killed in the middle of its run, killed again while the next start applies its log.
    // The worker is held in the first run, so the log surely holds records for the opening to
    // apply: were it all applied when the kill came (a slow machine), the second run's first
    // round would come after its own continue, and the save would hold its writes, not a prefix
    // of this run's.
    {
        killAtStep(ref.steps / 2, holdTheWorker);
        keepFiles();
        std::vector<Store::Entry> fileOnly;
        std::string why;
        {
            // The file's rows alone: what the log's records wait to be applied over.
            const fs::path bare = dir / "bare.db";
            fs::remove(bare);
            fs::copy_file(save, bare);
            for (const char* side : {"-wal", "-shm"})
                if (fs::exists(save.string() + side)) fs::copy_file(save.string() + side, bare.string() + side);
            ASSERT_TRUE(readSaveFile(bare, nullptr, fileOnly, why)) << why;
        }
        sqlite::Rows rows;
        for (auto& e : fileOnly) rows.emplace(e.key, e.value);
        bool present = false;
        const auto waiting = sqlite::readLogFile(save.string() + "-log", sqlite::fingerprint(rows), present);
        ASSERT_EQ(waiting.state, sqlite::LogReading::State::Pending) << "nothing waits in the log: " << waiting.what;
        for (int step = 0; step <= 6; ++step) {
            const std::string ranOn = killTheOpening(step);
            ASSERT_TRUE(ranOn.empty()) << "the opening ran through its step " << step << ": " << ranOn;
            ++inWorker;
            judge(ref, "killed at store step " + std::to_string(ref.steps / 2) +
                           ", then in its opening at the worker's step " + std::to_string(step));
            if (HasFatalFailure()) return;
        }
    }

    // At random moments: a random store step, a random time of the run, a random step of the worker.
    const int kills = count ? std::atoi(count) : 6;
    std::mt19937 random(20261225);
    for (int i = 0; i < kills; ++i) {
        if (i % 3 == 0) {
            const long step = std::uniform_int_distribution<long>(0, ref.steps - 1)(random);
            killAtStep(step);
            judge(ref, "killed at store step " + std::to_string(step));
        } else if (i % 3 == 2 && ref.workerSteps > 0) {
            const long step = std::uniform_int_distribution<long>(0, ref.workerSteps - 1)(random);
            inWorker += killInWorker(-1, -1, step) ? 1 : 0;
            judge(ref, "killed at the worker's step " + std::to_string(step));
        } else {
            const double at = std::uniform_real_distribution<double>(0, ref.wallSeconds * 1.2)(random);
            killAfter(at);
            judge(ref, "killed after " + std::to_string(at) + " s");
        }
        if (HasFatalFailure()) return;
    }
    if (!HasFailure())
        std::cout << GetParam().name << ": " << judged << " kills (" << inWorker
                  << " inside the worker), no torn record: every save sound, a prefix of the run, and restarted; "
                     "checked and dumped in "
                  << unchanged << " of them with every file beside it unchanged" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KillTest,
    ::testing::Values(KillRun{"firstRunAndNewGame", kScripts + "kill_first_run.txt", {}, true, {}, {}},
                      KillRun{"rebirth",
                              kScripts + "playthrough_rebirth.txt",
                              {{"cutscene", 1},
                               {"currentStage", std::string("scene_5")},
                               {"stageNum", 20},
                               {"mobLvl", 25},
                               {"currentCoins", 1234},
                               {"kill_count", 300}},
                              false,
                              {},
                              {}},
                      KillRun{"stageAdvance",
                              kScripts + "playthrough_stage_advance.txt",
                              {},
                              true,
                              {"--scene", "scene_1"},
                              {"stageNum", "mobLvl", "currentStage"}}),
    [](const auto& run) { return run.param.name; });

} // namespace
} // namespace vigil::test
