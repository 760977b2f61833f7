// A store flood: every key of the save written every frame, frames back to back as fast as the
// store takes them (faster than any headless run of the game can ask), and the game killed at
// random moments of it. The log must never fill: the store keeps saving all along, says nothing
// about not saving, and every kill leaves the save holding exactly the last write that returned
// (or the one under way).

#include "saveSupport.hpp"
#include "state/progressFormat.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <signal.h>
#include <sys/mman.h>
#include <thread>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;

struct Progress {
    std::atomic<long> returned{-1}; // frame * keys + key of the last write that returned
    std::atomic<int> notSaving{0};  // writes after which the store said it was not keeping
    std::atomic<int> lines{0};      // errors and warnings the store logged
};

// The value key `k` holds after write `w` (frame * keys + key) of the flood.
SaveValue valueAfter(long w, std::size_t k, std::size_t keys, SaveFormat::Kind kind) {
    const long frame = w / static_cast<long>(keys) - (static_cast<long>(k) > w % static_cast<long>(keys) ? 1 : 0);
    if (kind == SaveFormat::Kind::Text) return "scene_" + std::to_string(frame % 9 + 1);
    return static_cast<std::int32_t>(frame);
}

TEST(StoreFlood, EveryKeyEveryFrameNeverFillsTheLogAndAKillLosesNothing) {
    const auto& format = progressFormat();
    std::vector<std::pair<std::string, SaveFormat::Kind>> keys(format.keys.begin(), format.keys.end());
    void* memory = mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* progress = new (memory) Progress();
    std::mt19937 random(20261226);
    long writes = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        TempDir dir;
        const fs::path save = dir / "save.db";
        new (progress) Progress();
        const pid_t pid = fork();
        if (pid == 0) {
            if (!std::freopen("/dev/null", "w", stderr)) _exit(98);
            Log log;
            log.quiet(true);
            log.capture(true);
            auto store = openSaveStore(save, log, &format);
            const long perFrame = static_cast<long>(keys.size());
            {
                // Frame 0 whole, as the record the game lays down first: every key there from now on.
                Store::Group group(*store);
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    const SaveValue v = valueAfter(perFrame - 1, k, keys.size(), keys[k].second);
                    if (const auto* n = std::get_if<std::int32_t>(&v))
                        store->setInt(keys[k].first, *n);
                    else
                        store->setString(keys[k].first, std::get<std::string>(v));
                }
            }
            for (long w = perFrame;; ++w) {
                const std::size_t k = static_cast<std::size_t>(w % static_cast<long>(keys.size()));
                const SaveValue v = valueAfter(w, k, keys.size(), keys[k].second);
                if (const auto* n = std::get_if<std::int32_t>(&v))
                    store->setInt(keys[k].first, *n);
                else
                    store->setString(keys[k].first, std::get<std::string>(v));
                progress->returned.store(w, std::memory_order_release);
                if (!store->keeping()) progress->notSaving.fetch_add(1);
                progress->lines.store(log.count(LogLevel::Error) + log.count(LogLevel::Warning));
            }
        }
        // Long enough for many of the worker's rounds, and for the old log to fill many times.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 1500)(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        const long returned = progress->returned.load();
        writes += returned + 1 - static_cast<long>(keys.size());
        EXPECT_EQ(progress->notSaving.load(), 0) << "the store said it was not saving";
        EXPECT_EQ(progress->lines.load(), 0) << "the store logged errors or warnings";
        ASSERT_GE(returned, static_cast<long>(keys.size()));

        std::vector<Store::Entry> entries;
        std::string why;
        ASSERT_TRUE(readSaveFile(save, &format, entries, why)) << why;
        const Snapshot found = snapshotOf(entries);
        // The last write that returned, or the one after it, which was under way.
        bool matches = false;
        for (long w : {returned, returned + 1}) {
            Snapshot expected;
            for (std::size_t k = 0; k < keys.size(); ++k)
                expected[keys[k].first] = valueAfter(w, k, keys.size(), keys[k].second);
            matches = matches || expected == found;
        }
        EXPECT_TRUE(matches) << "killed after write " << returned << ": the save holds another state";
    }
    std::cout << "store flood: " << writes << " writes of every key every frame, 6 kills, nothing lost" << std::endl;
    munmap(memory, sizeof(Progress));
}

} // namespace
} // namespace vigil::test
