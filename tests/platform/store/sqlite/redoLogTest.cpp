// The save's redo log on its own: what a reading makes of the bytes a kill, a power cut or a
// stray copy leaves, record by record.

#include "platform/store/sqlite/redoLog.hpp"

#include "support/tempFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace vigil::sqlite {
namespace {

namespace fs = std::filesystem;

void putBytes(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

LogReading reread(const fs::path& p, std::uint64_t fileFp) {
    bool present = false;
    return readLogFile(p, fileFp, present);
}

// A log over a file holding a = 1: a single write, a group of two, another single write.
struct Written {
    test::TempFolder dir;
    fs::path path = dir / "save.db-log";
    Rows file{{"a", 1}};
    std::unique_ptr<RedoLog> log;
    std::vector<std::uint64_t> starts; // where each record begins

    Written() {
        std::string error;
        log = RedoLog::create(path, fingerprint(file), error);
        EXPECT_NE(log, nullptr) << error;
        write({{"a", 2}});
        write({{"b", std::string("x")}, {"c", 3}});
        write({{"a", 4}});
    }
    void write(const std::vector<std::pair<std::string, Store::Value>>& rows) {
        starts.push_back(log->publishedEnd());
        RedoLog::Entries entries;
        for (const auto& [k, v] : rows) entries.emplace_back(k, &v);
        EXPECT_TRUE(log->append(entries, nullptr));
    }
    // Changes one byte of the file in place, as a disk might.
    void poke(std::uint64_t at, char to) {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.put(to);
    }
};

std::vector<std::string> keysOf(const LogReading& r) {
    std::vector<std::string> out;
    for (const auto& rec : r.records)
        for (const auto& row : rec.rows) out.push_back(row.key);
    return out;
}

TEST(RedoLog, ReadsEveryWholeRecordAndStopsAtATornTail) {
    {
        Written w;
        const LogReading r = reread(w.path, fingerprint(w.file));
        ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
        EXPECT_EQ(keysOf(r), (std::vector<std::string>{"a", "b", "c", "a"}));
        EXPECT_EQ(std::get<std::int32_t>(r.records[2].rows[0].value), 4);
        EXPECT_EQ(std::get<std::string>(r.records[1].rows[0].value), "x");
    }
    // What a kill or a power cut can leave of the last record, which nothing had synced yet.
    struct Tear {
        const char* name;
        std::uint64_t offset; // from the last record's start
        char to;
    };
    for (const Tear t : {Tear{"its checksum", 0, '\x55'}, Tear{"its length", 8, '\0'}, Tear{"its key", 16 + 12, 'z'},
                         Tear{"its value", 16 + 8, '\x7f'}}) {
        SCOPED_TRACE(t.name);
        Written w;
        w.poke(w.starts[2] + t.offset, t.to);
        const LogReading r = reread(w.path, fingerprint(w.file));
        ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
        EXPECT_EQ(keysOf(r), (std::vector<std::string>{"a", "b", "c"})) << "the whole records before it hold";
        EXPECT_EQ(r.validEnd, w.starts[2]);
    }
    // A group torn in its second row is not applied in part.
    Written w;
    w.poke(w.starts[1] + 16 + 12 + 1 + 1 + 12, 'q');
    const LogReading r = reread(w.path, fingerprint(w.file));
    EXPECT_EQ(keysOf(r), (std::vector<std::string>{"a"}));
}

TEST(RedoLog, OneTornHeaderLeavesTheOtherAndBothTornAreNoLog) {
    {
        // The newest header torn by a power cut: the one before it holds.
        Written w;
        ASSERT_TRUE(w.log->writePending(w.log->publishedEnd(), 7)); // goes into the first slot
        w.poke(40, '\x7e');
        const LogReading r = reread(w.path, fingerprint(w.file));
        EXPECT_EQ(r.state, LogReading::State::Pending) << r.what;
        EXPECT_EQ(r.records.size(), 3u);
    }
    Written w;
    w.poke(40, '\x7e');
    w.poke(512 + 40, '\x7e');
    const LogReading r = reread(w.path, fingerprint(w.file));
    EXPECT_EQ(r.state, LogReading::State::Damaged);
    EXPECT_NE(r.what.find("does not read as a log"), std::string::npos) << r.what;
}

TEST(RedoLog, WhereApplyingStartsFollowsWhatTheFileHolds) {
    Written w;
    Rows afterTwo = w.file;
    afterTwo["a"] = 2;
    afterTwo["b"] = std::string("x");
    afterTwo["c"] = 3;
    ASSERT_TRUE(w.log->writePending(w.starts[2], fingerprint(afterTwo)));

    // The file as the header had it, before the pending records: all of them.
    LogReading r = reread(w.path, fingerprint(w.file));
    ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
    EXPECT_EQ(r.records.size(), 3u);
    // Killed after the file took the pending two: the last one only.
    r = reread(w.path, fingerprint(afterTwo));
    ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
    EXPECT_EQ(keysOf(r), std::vector<std::string>{"a"});
    EXPECT_EQ(r.start, w.starts[2]);
    // Killed after the file took them, with the game writing over them since: the reading goes
    // on from where the file stopped, without reading them.
    w.poke(w.starts[0] + 20, '!');
    r = reread(w.path, fingerprint(afterTwo));
    ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
    EXPECT_EQ(keysOf(r), std::vector<std::string>{"a"});
    // Any other file: not the one this log was written over (another save, an older copy).
    r = reread(w.path, fingerprint(Rows{{"a", 9}}));
    EXPECT_EQ(r.state, LogReading::State::Damaged);
    EXPECT_NE(r.what.find("another state of this save"), std::string::npos) << r.what;

    // Nothing waiting to be applied: no file is wrong for it (a restored copy of the save).
    ASSERT_TRUE(w.log->restart(fingerprint(w.file)));
    r = reread(w.path, fingerprint(Rows{{"a", 9}}));
    EXPECT_EQ(r.state, LogReading::State::Clean) << r.what;
    EXPECT_TRUE(r.records.empty());
}

TEST(RedoLog, StartingOverNeverReadsTheRecordsOfBefore) {
    Written w;
    ASSERT_TRUE(w.log->restart(fingerprint(w.file)));
    EXPECT_TRUE(reread(w.path, fingerprint(w.file)).records.empty()) << "the old bytes are still there, unread";
    // A shorter record over the old first one: the old ones after it never read again.
    w.starts.clear();
    w.write({{"z", 1}});
    const LogReading r = reread(w.path, fingerprint(w.file));
    ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
    EXPECT_EQ(keysOf(r), std::vector<std::string>{"z"});
}

// The worker applies and the game writes on, lap after lap, with the game never a ring ahead:
// every reading on the way finds exactly what the file lacks, whole records only, and a log
// full of what the worker has not taken refuses the next record rather than write over one.
TEST(RedoLog, TheRingLapsWithoutLosingARecordAndRefusesWhatIsNotApplied) {
    test::TempFolder dir;
    const fs::path path = dir / "save.db-log";
    Rows file;
    std::string error;
    constexpr std::uint64_t kSmall = 64 * 1024, kRing = kSmall - RedoLog::kRecordsAt;
    auto log = RedoLog::create(path, fingerprint(file), error, kSmall);
    ASSERT_NE(log, nullptr) << error;
    // Texts of many lengths, so records end at every place of a lap and pad its end both ways.
    // A round takes half of what waits, as the worker does while the game goes on writing, so
    // the log never finds itself idle and starts over; `states` is what the records give after
    // each of them.
    std::map<std::uint64_t, Rows> states{{log->publishedEnd(), file}};
    Rows expected = file;
    for (int n = 0; log->publishedEnd() < RedoLog::kRecordsAt + 3 * kRing; ++n) {
        const std::string key = "k" + std::to_string(n % 7);
        const Store::Value value =
            std::string(static_cast<std::size_t>(n * 37 % 3001), static_cast<char>('a' + n % 26));
        const RedoLog::Row row{key, &value};
        if (!log->append({&row, 1}, nullptr)) {
            ASSERT_GE(log->publishedEnd() - log->applied() + 2 * 3100, kRing) << "refused with room left";
            // A reading now finds all the records the file lacks, as the worker does up to `mark`.
            const LogReading r = reread(path, fingerprint(file));
            ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
            Rows fromReading = file;
            for (const auto& rec : r.records)
                for (const auto& e : rec.rows) fromReading.insert_or_assign(e.key, e.value);
            ASSERT_EQ(fromReading, expected);
            const auto half = states.lower_bound((log->applied() + log->publishedEnd()) / 2);
            ASSERT_NE(half, states.end());
            const std::uint64_t end = half->first;
            Rows folded = file;
            log->fold(end, folded);
            ASSERT_EQ(folded, states.at(end));
            ASSERT_TRUE(log->writePending(end, fingerprint(folded)));
            file = folded;
            ASSERT_TRUE(log->finish(end, fingerprint(file), nullptr));
            states.erase(states.begin(), states.find(end));
            ASSERT_TRUE(log->append({&row, 1}, nullptr)) << "a round made room";
        }
        expected.insert_or_assign(key, value);
        states[log->publishedEnd()] = expected;
    }
    const LogReading r = reread(path, fingerprint(file));
    ASSERT_EQ(r.state, LogReading::State::Pending) << r.what;
    Rows fromReading = file;
    for (const auto& rec : r.records)
        for (const auto& e : rec.rows) fromReading.insert_or_assign(e.key, e.value);
    EXPECT_EQ(fromReading, expected);
}

TEST(RedoLog, WhatItCannotHoldIsRefusedNotWrittenHalf) {
    Written w;
    const std::uint64_t end = w.log->publishedEnd();
    const Store::Value one = 1, big = std::string(RedoLog::kRing, 'x');
    const std::string longKey(5000, 'k');
    for (const RedoLog::Row& row : {RedoLog::Row{longKey, &one}, RedoLog::Row{"big", &big}}) {
        EXPECT_FALSE(w.log->append({&row, 1}, nullptr));
        EXPECT_EQ(w.log->publishedEnd(), end);
    }
    EXPECT_EQ(reread(w.path, fingerprint(w.file)).records.size(), 3u);
}

TEST(RedoLog, FilesThatAreNoLogAreDamageAndAnEmptyOneIsNone) {
    test::TempFolder dir;
    const fs::path p = dir / "save.db-log";
    struct Case {
        const char* name;
        std::string bytes;
        LogReading::State state;
    };
    const Case cases[] = {
        {"empty", "", LogReading::State::Clean},
        {"zeros", std::string(RedoLog::kSize, '\0'), LogReading::State::Damaged},
        {"text", "not a log at all", LogReading::State::Damaged},
        {"noise", std::string(5000, '\xA5'), LogReading::State::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        putBytes(p, c.bytes);
        EXPECT_EQ(reread(p, 0).state, c.state);
    }
}

} // namespace
} // namespace vigil::sqlite
