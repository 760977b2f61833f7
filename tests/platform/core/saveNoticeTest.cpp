// The player is told while progress is not reaching the disk, and the notice goes with the first
// write that does.

#include "game/registerGame.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/world.hpp"
#include "platform/store/memoryStore.hpp"

#include <gtest/gtest.h>

namespace vigil {
namespace {

// Passes the data calls on to a MemoryStore and answers only keeping from a flag, so a test can
// make saving fail and recover without a disk.
class FlakyStore final : public Store {
public:
    bool keeps = true;
    void setInt(std::string_view k, std::int32_t v) override { inner.setInt(k, v); }
    std::int32_t getInt(std::string_view k) override { return inner.getInt(k); }
    void setString(std::string_view k, std::string_view v) override { inner.setString(k, v); }
    std::string getString(std::string_view k) override { return inner.getString(k); }
    bool hasKey(std::string_view k) override { return inner.hasKey(k); }
    std::vector<Entry> entries() override { return inner.entries(); }
    bool keeping() const override { return keeps; }

private:
    MemoryStore inner;
};

TEST(SaveNotice, IsHeldWhileProgressIsNotKeptAndReleasedWhenItIsAgain) {
    Registry registry;
    FlakyStore store;
    Log log;
    log.quiet(true);
    Application app;
    // The engine goes on asking this same store, as later changes to keeps must reach it. Declared
    // last, it is destroyed before the objects it was given.
    Engine engine(registry, store, log, app);
    // A frame while the store keeps shows nothing, which ties the notice that follows to the flag.
    engine.world.frame(1.0 / 60);
    EXPECT_TRUE(engine.notices.shown().empty());

    store.keeps = false;
    engine.world.frame(1.0 / 60);
    ASSERT_TRUE(engine.notices.holds("save"));
    EXPECT_EQ(engine.notices.shown()[0].text, "PROGRESS IS NOT BEING SAVED");
    engine.world.frame(100); // held, not timed
    EXPECT_TRUE(engine.notices.holds("save"));

    store.keeps = true;
    engine.world.frame(1.0 / 60);
    EXPECT_FALSE(engine.notices.holds("save"));
}

TEST(SaveNotice, AStandInForAnUnusableSaveSaysSoFromTheFirstFrame) {
    Registry registry;
    MemoryStore store(false);
    Log log;
    log.quiet(true);
    Application app;
    Engine engine(registry, store, log, app);
    // No good frame comes first here: the notice must not wait for a change from keeping to not
    // keeping.
    engine.world.frame(1.0 / 60);
    EXPECT_TRUE(engine.notices.holds("save"));
}

} // namespace
} // namespace vigil
