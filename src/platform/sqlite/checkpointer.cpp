// The syncs of the save, off the game thread. The game's connection runs WAL with synchronous
// NORMAL and no automatic checkpoints, so a commit costs a write into the log and no sync: safe
// against a kill of the process at once. This worker's checkpoint syncs the log, copies it into
// the file and syncs that, so a power cut can cost at most the last quarter second, never the file.

#include "platform/sqlite/sqliteSupport.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vigil::sqlite {

struct Checkpointer::State {
    std::filesystem::path path;
    std::mutex mutex;
    std::condition_variable wake;
    std::atomic<std::uint64_t> commits{0};
    bool stopping = false;     // guarded by mutex
    std::thread thread;

    void run();
};

namespace {

DbHandle openConnection(const std::filesystem::path& path) {
    sqlite3* raw = nullptr;
    // Never creates: the game's connection made the file, and a file gone meanwhile stays gone.
    const int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    DbHandle db(raw);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    sqlite3_exec(db.get(), "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

} // namespace

void Checkpointer::State::run() {
    DbHandle db;
    std::uint64_t done = 0;
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait_for(lock, kPeriod, [&] { return stopping; });
        const bool last = stopping;
        const std::uint64_t seen = commits.load(std::memory_order_relaxed);
        if (seen != done) {
            lock.unlock();
            if (!db) db = openConnection(path);
            // A checkpoint that meets a busy reader or a full disk is simply tried again next time.
            if (db && sqlite3_wal_checkpoint_v2(db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
                          SQLITE_OK)
                done = seen;
            lock.lock();
        }
        if (last) break;
    }
}

Checkpointer::Checkpointer(std::filesystem::path path) : state_(std::make_unique<State>()) {
    state_->path = std::move(path);
    state_->thread = std::thread([s = state_.get()] { s->run(); });
}

Checkpointer::~Checkpointer() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    state_->thread.join();
}

void Checkpointer::committed() {
    // Only counts: the worker wakes on its own period, so a burst of writes costs one checkpoint.
    state_->commits.fetch_add(1, std::memory_order_relaxed);
}

} // namespace vigil::sqlite
