// The save's backups: kept at a stage advance (at most one an hour, the newest three), offered on
// the title in place of a save that had to be moved aside, and put back by `vigil save restore`.

#include "saveSupport.hpp"
#include "state/progressFormat.hpp"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> backupsIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("save.db.backup-", 0) == 0) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// The name a backup made `hoursAgo` hours ago has.
fs::path backupNamed(const fs::path& save, int hoursAgo) {
    const std::time_t at = std::time(nullptr) - hoursAgo * 3600;
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".backup-%Y%m%d-%H%M%S", &local);
    return save.string() + stamp;
}

// Every backup there made at least `hours` old, in the order they were made.
void age(const fs::path& dir, const fs::path& save, int hours) {
    // Oldest first, each to a name older than any still in use.
    const auto all = backupsIn(dir);
    int n = static_cast<int>(all.size());
    for (const fs::path& b : all) fs::rename(b, backupNamed(save, hours + 10 * n--));
}

Snapshot contents(const fs::path& file) {
    std::vector<Store::Entry> entries;
    std::string why;
    EXPECT_TRUE(readSaveFile(file, &progressFormat(), entries, why)) << file << ": " << why;
    return snapshotOf(entries);
}

// Opens the save, writes the stage, closes it (the worker's last round keeps a backup if due).
void reachStage(const fs::path& save, std::int32_t stage) {
    Log log;
    log.quiet(true);
    auto store = openSaveStore(save, log, &progressFormat());
    if (!store->hasKey("tag")) writeInitialRecord(*store, kTagValid);
    store->setInt("stageNum", stage);
    store->setInt("currentCoins", stage * 100);
}

TEST(Backups, AStageAdvanceKeepsOneAnHourAndOnlyTheNewestThree) {
    TempDir dir;
    const fs::path save = dir / "save.db";
    reachStage(save, 2);
    auto kept = backupsIn(dir.dir());
    ASSERT_EQ(kept.size(), 1u) << "the first advance keeps one";
    EXPECT_EQ(contents(kept[0]), contents(save)) << "the backup is the save after the advance";
    EXPECT_EQ(std::get<std::int32_t>(contents(kept[0]).at("stageNum")), 2);

    reachStage(save, 3);
    EXPECT_EQ(backupsIn(dir.dir()).size(), 1u) << "within the hour, no other";

    age(dir.dir(), save, 1);
    reachStage(save, 4);
    kept = backupsIn(dir.dir());
    ASSERT_EQ(kept.size(), 2u) << "an hour on, another";
    EXPECT_EQ(std::get<std::int32_t>(contents(kept.back()).at("stageNum")), 4);

    for (int stage = 5; stage <= 7; ++stage) {
        age(dir.dir(), save, 1);
        reachStage(save, stage);
    }
    kept = backupsIn(dir.dir());
    ASSERT_EQ(kept.size(), 3u) << "only the newest three";
    EXPECT_EQ(std::get<std::int32_t>(contents(kept[0]).at("stageNum")), 5);
    EXPECT_EQ(std::get<std::int32_t>(contents(kept[2]).at("stageNum")), 7);

    // Going back to stage 1 (a new game, a rebirth) or one down (a death) is no advance.
    age(dir.dir(), save, 1);
    reachStage(save, 6);
    reachStage(save, 1);
    EXPECT_EQ(backupsIn(dir.dir()).size(), 3u);
    EXPECT_EQ(std::get<std::int32_t>(contents(backupsIn(dir.dir()).back()).at("stageNum")), 7);
}

// Backups named by a clock that was ahead (a day, for a while) and has been set right since: they
// are older than anything made now, and neither stop new ones nor push them out.
TEST(Backups, OnesDatedAheadOfTheClockAreOlderThanTheOneMadeNow) {
    TempDir dir;
    const fs::path save = dir / "save.db";
    reachStage(save, 2);
    const fs::path made = backupsIn(dir.dir()).at(0);
    for (int hours : {24, 25, 26}) fs::copy_file(made, backupNamed(save, -hours));
    fs::remove(made);

    reachStage(save, 3);
    const auto stageOf = [](const fs::path& b) { return std::get<std::int32_t>(contents(b).at("stageNum")); };
    auto kept = backupsIn(dir.dir());
    ASSERT_EQ(kept.size(), 3u) << "the newest three, the one made now among them";
    EXPECT_EQ(stageOf(kept.front()), 3) << "made now, it sorts before the ones dated ahead";
    const auto newest = newestSoundBackup(save, &progressFormat());
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->path, kept.front()) << "the one offered and restored is the one made now";

    reachStage(save, 4);
    EXPECT_EQ(backupsIn(dir.dir()), kept) << "and the hour is counted from it";
}

void writeNoise(const fs::path& p, std::size_t n) {
    std::mt19937 g(7);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(g());
    std::ofstream(p, std::ios::binary) << bytes;
}

TEST(Backups, ASaveMovedAsideOffersItsNewestSoundBackup) {
    TempDir dir;
    const fs::path save = dir / "save.db";
    reachStage(save, 7);
    age(dir.dir(), save, 2);
    // A newer backup that does not read is passed over.
    writeNoise(backupNamed(save, 1), 8192);
    writeNoise(save, 8192);

    Log log;
    log.quiet(true);
    log.capture(true);
    SaveOpening opening;
    auto store = openSaveStore(save, log, &progressFormat(), &opening);
    ASSERT_TRUE(opening.movedAside);
    EXPECT_EQ(opening.backup, backupsIn(dir.dir()).front());
    const Store::Backup* offered = store->offeredBackup();
    ASSERT_NE(offered, nullptr);
    EXPECT_EQ(snapshotOf(offered->entries), contents(opening.backup));
    EXPECT_GE(offered->secondsOld, 2 * 3600 + 10 * 3600 - 5);
    ASSERT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_NE(log.lines().at(0).find("its newest backup is"), std::string::npos) << log.lines().at(0);
    EXPECT_TRUE(store->entries().empty()) << "nothing is restored until the player says so";
}

TEST(SaveRestore, PutsTheNewestSoundBackupInPlaceAndKeepsTheSaveItReplaces) {
    TempDir dir;
    const fs::path save = dir / "save.db";
    const auto restore = [&](std::vector<std::string> more = {}) {
        std::vector<std::string> args{"save", "restore", "--save", save.string()};
        args.insert(args.end(), more.begin(), more.end());
        return vigilRun(args);
    };
    reachStage(save, 1);
    auto r = restore();
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("no sound backup"), std::string::npos) << r.out;

    reachStage(save, 2);
    const Snapshot backedUp = contents(backupsIn(dir.dir()).at(0));
    reachStage(save, 3);
    // Damaged since, and killed with a -wal beside it: all of it is kept as it was.
    writeNoise(save, 8192);
    writeNoise(save.string() + "-wal", 4096);
    const std::string damaged = [&] {
        std::ifstream in(save, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();

    {
        // Not while a game plays it.
        Log log;
        log.quiet(true);
        fs::remove(save);
        fs::remove(save.string() + "-wal");
        auto store = openSaveStore(save, log, &progressFormat());
        r = restore();
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("running game"), std::string::npos) << r.out;
    }
    fs::remove(save);
    std::ofstream(save, std::ios::binary) << damaged;
    writeNoise(save.string() + "-wal", 4096);
    r = restore();
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("stage 2"), std::string::npos) << r.out;
    EXPECT_EQ(contents(save), backedUp);
    EXPECT_FALSE(fs::exists(save.string() + "-wal"));
    std::vector<fs::path> replaced;
    for (const auto& e : fs::directory_iterator(dir.dir()))
        if (e.path().filename().string().find(".replaced-") != std::string::npos) replaced.push_back(e.path());
    ASSERT_EQ(replaced.size(), 2u) << "the save and its -wal, kept";
    std::sort(replaced.begin(), replaced.end());
    std::ifstream kept(replaced[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), damaged);
    EXPECT_EQ(backupsIn(dir.dir()).size(), 1u) << "the backup stays a backup";

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"again"}, std::vector<std::string>{"--headless"}})
        EXPECT_EQ(restore(wrong).code, 2) << wrong[0];
}

// A game that could make no log (the file system would not map one) writes to the file itself;
// it plays the save as much as one with a log does, and the save is not taken from under it.
TEST(SaveRestore, NotWhileAGameWithoutALogPlaysTheSave) {
    TempDir dir;
    const fs::path save = dir / "save.db";
    reachStage(save, 2);
    writeNoise(save, 8192);
    fs::create_directories(dir / "save.db-log.new" / "in the way");
    Log log;
    log.quiet(true);
    log.capture(true);
    auto store = openSaveStore(save, log, &progressFormat());
    ASSERT_FALSE(fs::exists(dir / "save.db-log")) << "a log was made after all";
    store->setInt("currentCoins", 5);
    // The program itself, as the command is run: SQLite's locks are the process's own, and this
    // process runs the store's worker, so a fork that did not execute could hang on its locks.
    const fs::path said = dir / "said.txt";
    const int status = runProgram({"save", "restore", "--save", save.string()}, said);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << statusText(status);
    std::ifstream in(said);
    const std::string out{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(out.find("running game"), std::string::npos) << out;
}

// On the title: the offer, answered by its keys as a player at a keyboard or a pad would.
TEST(RestoreOfferOnTheTitle, YesPutsTheBackupBackAndNoGoesOnWithTheNewSave) {
    struct Answer {
        const char* name;
        const char* keys;   // what the player presses while the offer is up
        std::int32_t stage; // what the save holds after
    };
    for (const Answer a : {Answer{"yes", "at 8 key y\n", 7}, Answer{"no", "at 8 key n\n", 0},
                           Answer{"the focus ring", "at 8 key right\nat 8.2 key enter\n", 0},
                           Answer{"escape", "at 8 key escape\n", 0}}) {
        SCOPED_TRACE(a.name);
        TempDir dir;
        const fs::path save = dir / "save.db";
        reachStage(save, 7);
        writeNoise(save, 8192);
        const auto script = dir.write("offer.txt", std::string("at 7.5 expect active RestoreOffer\n") + a.keys +
                                                       "at 9.5 expect scene scene_enter\nat 10 quit\n");
        const auto report = (dir / "report.json").string();
        const auto r = vigilRun(runArgs(save, script, "20", report));
        EXPECT_EQ(r.code, 0) << r.err;
        const auto json = readJson(report);
        EXPECT_EQ(json["log"]["error"], 1) << "the save moved aside, said once";
        if (a.stage)
            EXPECT_EQ(json["store"]["stageNum"], a.stage);
        else
            EXPECT_TRUE(json["store"].is_null() || !json["store"].contains("stageNum")) << json["store"].dump();
    }
}

} // namespace
} // namespace vigil::test
