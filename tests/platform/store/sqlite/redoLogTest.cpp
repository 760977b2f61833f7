// The save's redo log on its own: what a reading makes of the bytes a kill, a power cut or a
// stray copy leaves, record by record.

#include "platform/store/sqlite/redoLog.hpp"

#include "support/tempFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

TEST(RedoLog, DamageBeforeWhatWasSyncedOrInBothHeadersIsNotATornTail) {
    {
        Written w;
        ASSERT_TRUE(w.log->syncRecords(w.log->publishedEnd()));
        ASSERT_TRUE(w.log->writePending(w.log->publishedEnd(), 7));
        w.poke(w.starts[1] + 20, '!');
        const LogReading r = reread(w.path, fingerprint(w.file));
        EXPECT_EQ(r.state, LogReading::State::Damaged);
        EXPECT_NE(r.what.find("before the end of what was synced"), std::string::npos) << r.what;
    }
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

TEST(RedoLog, WhatItCannotHoldIsRefusedNotWrittenHalf) {
    Written w;
    const std::uint64_t end = w.log->publishedEnd();
    const Store::Value one = 1, big = std::string(RedoLog::kSize, 'x');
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
