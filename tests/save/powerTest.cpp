// Power cuts: the store writes as the game does (whole records, single keys, bursts and pauses
// over several of the worker's rounds) on a disk that keeps only what was synced, and the power
// goes at random moments, at every kind of step: inside a whole record, at each step of the
// worker's rounds, at a write or a sync of the database file, at a random time. After every cut
// the save must check sound, hold exactly what the store held after some prefix of the writes,
// have lost nothing made more than a quarter second before the cut, and open again cleanly.
//
// VIGIL_CUTS sets the number of cuts in all (scripts/powertest.sh N); the suite makes a few
// hundred.

#include "platform/store/memoryStore.hpp"
#include "powerCut.hpp"
#include "saveSupport.hpp"
#include "state/progressFormat.hpp"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sstream>
#include <sys/mman.h>
#include <thread>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;

constexpr int kShards = 8;
constexpr int kCutsInTheSuite = 240;
constexpr std::size_t kMostWrites = 1200;

// One write the store is given: a single key, or a group of keys that go together.
struct Write {
    std::vector<std::pair<std::string, SaveValue>> rows;
    bool group = false;
    int sleepUs = 0; // after it, before the next
};

// The writes of one case, the same in the child and the parent.
std::vector<Write> writesFor(std::uint64_t seed) {
    std::mt19937_64 g(seed);
    std::vector<Write> out;
    Write first;
    first.group = true;
    SaveKeys initial;
    {
        MemoryStore m;
        writeInitialRecord(m, kTagValid);
        for (const auto& e : m.entries()) first.rows.emplace_back(e.key, e.value);
    }
    out.push_back(first);
    static const char* singles[] = {"gametime", "currentCoins", "sp", "kill_count", "speedTimer", "autoTimer"};
    // Some 800 ms of writes: mostly a write every few milliseconds, now and then a burst.
    int burst = 0;
    for (std::int32_t i = 1; out.size() < kMostWrites; ++i) {
        Write w;
        const auto roll = g() % 100;
        if (roll < 8) {
            w.group = true;
            w.rows = {{"stageNum", i}, {"mobLvl", i}, {"currentStage", "scene_" + std::to_string(i % 9 + 1)}};
        } else if (roll < 10) {
            w.group = true;
            w.rows = {{"currentCoins", i}, {"kill_count", i}};
        } else {
            w.rows = {{singles[g() % std::size(singles)], i}};
        }
        if (burst > 0)
            --burst;
        else if (g() % 40 == 0)
            burst = 100;
        else
            w.sleepUs = static_cast<int>(g() % 1500);
        out.push_back(std::move(w));
    }
    return out;
}

constexpr int kMostRounds = 256;

// What the child tells the parent, through memory they share.
struct Shared {
    std::atomic<int> completed{0};
    std::int64_t doneAt[kMostWrites]{}; // when each write's call returned
    std::int64_t cutAt = 0;
    // The worker's rounds that took something: when each began, and when it was done (0: not).
    std::atomic<int> rounds{0};
    std::int64_t roundBegan[kMostRounds]{}, roundDone[kMostRounds]{};
};

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Shared* shared = nullptr;
void noteCut() { shared->cutAt = nowNs(); }

enum class CutAt { RandomTime, InsideARecord, WorkerStep, FileWrite, AfterTheLast };

struct Case {
    std::uint64_t seed;
    CutAt at;
    bool withLog;
    long param; // the time (us), the store step, the worker's round * 10 + step, the file operation
};

// The store's fault point in the child: the power goes at the chosen step.
long storeSteps = 0, cutAtStoreStep = -1;
void countStoreStep(bool) {
    if (storeSteps++ == cutAtStoreStep) {
        noteCut();
        power::cut();
    }
}
int workerRound = 0, cutInRound = -1, cutAtWorkerStep = -1;
void countWorkerStep(int step) {
    if (step == 0) {
        ++workerRound;
        if (const int n = shared->rounds.load(); n < kMostRounds) shared->roundBegan[n] = nowNs();
    }
    if (workerRound == cutInRound && step == cutAtWorkerStep) {
        noteCut();
        power::cut();
    }
    if (step == 6) {
        if (const int n = shared->rounds.load(); n < kMostRounds) shared->roundDone[n] = nowNs();
        shared->rounds.fetch_add(1);
    }
}

// Whether the machine held the worker back within [from, to): it woke later than its period
// allows, or a round of it took far longer than a round takes. Only then may a cut cost more
// than a quarter second.
bool starved(const Shared& s, std::int64_t from, std::int64_t to) {
    constexpr std::int64_t kLateWake = 240'000'000, kLongRound = 40'000'000;
    const int n = std::min(s.rounds.load(), kMostRounds);
    std::int64_t lastDone = from;
    for (int k = 0; k <= n && k < kMostRounds; ++k) {
        const std::int64_t began = s.roundBegan[k], done = s.roundDone[k];
        if (began == 0 || began >= to) break;
        if ((done ? done : to) < from) continue;
        if (began - lastDone > kLateWake || (done ? done : to) - began > kLongRound) return true;
        if (done) lastDone = done;
    }
    return to - lastDone > kLateWake;
}

// The child: writes until the power goes.
[[noreturn]] void runUntilTheCut(const fs::path& save, const Case& c, const std::vector<Write>& writes) {
    if (!std::freopen("/dev/null", "w", stderr)) _exit(98);
    power::install(c.seed, c.withLog);
    power::onCut() = noteCut;
    if (c.at == CutAt::FileWrite) power::cutAtOp() = c.param;
    if (c.at == CutAt::InsideARecord) cutAtStoreStep = c.param, setSaveFaultPoint(countStoreStep);
    if (c.at == CutAt::WorkerStep)
        cutInRound = static_cast<int>(c.param / 10), cutAtWorkerStep = static_cast<int>(c.param % 10);
    setSaveWorkerFaultPoint(countWorkerStep);
    if (c.at == CutAt::RandomTime)
        std::thread([us = c.param] {
            std::this_thread::sleep_for(std::chrono::microseconds(us));
            noteCut();
            power::cut();
        }).detach();
    Log log;
    log.quiet(true);
    auto store = openSaveStore(save, log, &progressFormat());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const Write& w = writes[i];
        {
            std::optional<Store::Group> group;
            if (w.group) group.emplace(*store);
            for (const auto& [key, value] : w.rows) {
                if (const auto* n = std::get_if<std::int32_t>(&value))
                    store->setInt(key, *n);
                else
                    store->setString(key, std::get<std::string>(value));
            }
        }
        shared->doneAt[i] = nowNs();
        shared->completed.store(static_cast<int>(i) + 1);
        if (w.sleepUs) std::this_thread::sleep_for(std::chrono::microseconds(w.sleepUs));
    }
    noteCut();
    power::cut();
}

// The store steps of the writes that fall inside whole records (groups), as the store counts
// them: one before each row, and one more before a group is published.
std::vector<long> stepsInsideRecords(const std::vector<Write>& writes) {
    std::vector<long> out;
    long step = 0;
    for (const Write& w : writes) {
        const long n = static_cast<long>(w.rows.size()) + (w.group && w.rows.size() > 1 ? 1 : 0);
        if (w.group)
            for (long s = 0; s < n; ++s) out.push_back(step + s);
        step += n;
    }
    return out;
}

struct Figures {
    int cuts = 0, damaged = 0, unclean = 0, starved = 0;
    double mostLostMs = 0;
    int withLoss = 0;
};

class PowerCutTest : public ::testing::TestWithParam<int> {};

TEST_P(PowerCutTest, NoCutDamagesTheSaveOrLosesMoreThanAQuarterSecond) {
    const int shard = GetParam();
    const char* count = std::getenv("VIGIL_CUTS");
    const int cuts = ((count ? std::atoi(count) : kCutsInTheSuite) + kShards - 1) / kShards;
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    shared = new (memory) Shared();
    Figures fig;
    std::mt19937_64 pick(0x5eed0000u + static_cast<unsigned>(shard));
    for (int n = 0; n < cuts; ++n) {
        Case c;
        c.seed = pick();
        const std::vector<Write> writes = writesFor(c.seed);
        c.withLog = n % 6 != 5;
        switch (n % 5) {
        case 0:
            c.at = CutAt::RandomTime;
            c.param = static_cast<long>(pick() % 750000);
            break;
        case 1: {
            c.at = CutAt::InsideARecord;
            const auto inside = stepsInsideRecords(writes);
            c.param = inside[pick() % inside.size()];
            break;
        }
        case 2:
            c.at = CutAt::WorkerStep;
            c.param = static_cast<long>(1 + pick() % 3) * 10 + static_cast<long>(pick() % 7);
            break;
        case 3:
            c.at = CutAt::FileWrite;
            c.param = 1 + static_cast<long>(pick() % (c.withLog ? 40 : 600));
            break;
        default:
            c.at = CutAt::AfterTheLast;
            c.param = 0;
        }
        const std::string what = "cut " + std::to_string(n) + " of shard " + std::to_string(shard) + " (seed " +
                                 std::to_string(c.seed) + ", kind " + std::to_string(static_cast<int>(c.at)) + ", at " +
                                 std::to_string(c.param) + (c.withLog ? "" : ", no log") + ")";
        SCOPED_TRACE(what);
        TempDir dir;
        const fs::path save = dir / "save.db";
        new (shared) Shared();
        const pid_t pid = fork();
        if (pid == 0) runUntilTheCut(save, c, writes);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child died: " << status;
        ++fig.cuts;

        // What the store held after each prefix of the writes.
        std::vector<Snapshot> states{{}};
        for (const Write& w : writes) {
            Snapshot s = states.back();
            for (const auto& [key, value] : w.rows) s[key] = value;
            states.push_back(std::move(s));
        }
        Snapshot found;
        std::ostringstream line;
        const bool sound = checkSaveFile(save, line, &progressFormat()) == 0;
        const bool nothing = !sound && (line.str().find("empty database") != std::string::npos ||
                                        line.str().find("does not exist") != std::string::npos);
        if (!sound && !nothing) {
            ++fig.damaged;
            ADD_FAILURE() << "damaged: " << line.str();
            continue;
        }
        if (sound) {
            std::vector<Store::Entry> entries;
            std::string why;
            ASSERT_TRUE(readSaveFile(save, &progressFormat(), entries, why)) << why;
            found = snapshotOf(entries);
        }
        int prefix = -1;
        for (int k = static_cast<int>(states.size()) - 1; k >= 0 && prefix < 0; --k)
            if (states[static_cast<std::size_t>(k)] == found) prefix = k;
        if (prefix < 0) {
            ++fig.damaged;
            ADD_FAILURE() << "the save holds no prefix of the writes (" << found.size() << " keys)";
            continue;
        }
        // Lost: writes that had returned before the cut and are not in the save. None may be one
        // that a round of the worker had taken and finished before the cut (that is damage, on any
        // machine); and none may be older than a quarter second, unless the machine held the
        // worker back (then the suite only counts it: scripts/powertest.sh holds it to the letter).
        const int completed = shared->completed.load();
        if (prefix < completed) {
            const std::int64_t firstLost = shared->doneAt[prefix];
            for (int k = 0; k < std::min(shared->rounds.load(), kMostRounds); ++k) {
                if (shared->roundDone[k] && shared->roundDone[k] < shared->cutAt) {
                    EXPECT_GT(firstLost, shared->roundBegan[k] - 1'000'000)
                        << "a write made before round " << k << " of the worker was lost though the round was done";
                }
            }
            const double lostMs = static_cast<double>(shared->cutAt - firstLost) / 1e6;
            ++fig.withLoss;
            if (lostMs > 250.0 && !count && starved(*shared, firstLost, shared->cutAt)) {
                ++fig.starved;
            } else {
                fig.mostLostMs = std::max(fig.mostLostMs, lostMs);
                EXPECT_LE(lostMs, 250.0) << "lost " << completed - prefix << " writes, the first made " << lostMs
                                         << " ms before the cut";
            }
        }
        // The next start opens it cleanly and plays what it holds.
        Log log;
        log.quiet(true);
        log.capture(true);
        {
            auto store = openSaveStore(save, log, &progressFormat());
            EXPECT_EQ(snapshotOf(store->entries()), found);
            EXPECT_TRUE(store->keeping());
        }
        if (log.count(LogLevel::Error) + log.count(LogLevel::Warning) != 0) {
            ++fig.unclean;
            ADD_FAILURE() << "the restart said: " << (log.lines().empty() ? "" : log.lines().front());
        }
        if (HasFatalFailure()) break;
    }
    std::cout << "shard " << shard << ": " << fig.cuts << " power cuts, " << fig.damaged << " damaged saves, "
              << fig.unclean << " unclean restarts; " << fig.withLoss << " cuts lost writes, the oldest made "
              << fig.mostLostMs << " ms before its cut"
              << (fig.starved ? "; " + std::to_string(fig.starved) + " more while the machine held the worker back"
                              : "")
              << std::endl;
    munmap(memory, sizeof(Shared));
}

INSTANTIATE_TEST_SUITE_P(Shards, PowerCutTest, ::testing::Range(0, kShards));

} // namespace
} // namespace vigil::test
