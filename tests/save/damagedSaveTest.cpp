// The table of damaged saves: every kind of save file a disk, a crash or a curious player can
// leave, played from the title's Continue. Nothing brings the game down; a file that cannot be
// read as a save is moved aside whole and a new one started; a sound one is never moved, even when
// it cannot be written (a full or read-only disk); the check and the loader always agree.
//
// Each case runs in a child of its own, in a private mount namespace where it can make a small or
// read-only file system; the cases that need one are skipped where mounting is not allowed.

#include "platform/core/text.hpp"
#include "saveSupport.hpp"
#include "state/progressFormat.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>

namespace vigil::test {
namespace {

namespace fs = std::filesystem;

enum class Expect {
    MovedAside, // check fails; the file goes aside whole, a new save starts and plays
    Kept,       // check passes; the file stays and what it holds is played
    ReadPast,   // as Kept, with one warning naming what was read as its default
    LogLeftOut, // check passes; the file stays and plays as it was, its log alone goes aside
    Unwritable, // check passes; the file stays untouched and is played, progress is not kept
    Fresh,      // nothing usable was there: a new save starts in its place
    InMemory,   // nothing can be made there: the thing at the path is left alone, play goes on
    Agree,      // moved aside exactly when the check fails, else kept
};

struct Place {
    fs::path dir;  // where the case builds; a tmpfs of its own when `mount` is set
    fs::path save; // what --save names
};

struct Case {
    const char* name;
    std::function<void(const Place&)> make;
    Expect expect;
    const char* mount = nullptr;                       // tmpfs options, for a file system of the case's own
    std::function<void(const Place&)> after = nullptr; // e.g. make that file system read-only
    int coins = 0;                                     // the coins the run must play with, when it matters
};

// Names the case in test listings and failures rather than its bytes.
[[maybe_unused]] void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putBytes(const fs::path& p, const std::string& b) { std::ofstream(p, std::ios::binary) << b; }

std::string noise(std::size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(g());
    return s;
}

void goodSave(const Place& p) {
    prepareSave(p.save, {{"cutscene", 1}, {"currentStage", std::string("scene_2")}, {"currentCoins", 777}});
}

void rawSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A good save cut to `keep` bytes (negative: that many bytes short of the whole).
std::function<void(const Place&)> truncated(long keep) {
    return [keep](const Place& p) {
        goodSave(p);
        const std::string b = bytesOf(p.save);
        putBytes(p.save, b.substr(0, keep >= 0 ? static_cast<std::size_t>(keep) : b.size() + keep));
    };
}

void remountReadOnly(const Place& p) { mount(nullptr, p.dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr); }

// The save file alone made read-only (root may write any file a permission bit forbids).
void bindReadOnly(const Place& p) {
    mount(p.save.c_str(), p.save.c_str(), nullptr, MS_BIND, nullptr);
    mount(nullptr, p.save.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
}

std::vector<fs::path> brokenCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().find(".broken-") != std::string::npos &&
            e.path().filename().string().find("-wal") == std::string::npos &&
            e.path().filename().string().find("-shm") == std::string::npos &&
            e.path().filename().string().find("-log") == std::string::npos)
            out.push_back(e.path());
    return out;
}

// A sound save whose last write is in its log only: the game killed right after it.
void killedAfterAWrite(const fs::path& save, std::int32_t coins, bool appliedFirst = false) {
    inChild([&] {
        Log log;
        log.quiet(true);
        auto store = openSaveStore(save, log, &progressFormat());
        if (appliedFirst) {
            // One write the worker applies and starts the log over after, then the one it never sees.
            store->setInt("currentCoins", coins - 1);
            usleep(800 * 1000);
        }
        store->setInt("currentCoins", coins);
        kill(getpid(), SIGKILL);
        return 0;
    });
}

fs::path logOf(const Place& p) { return p.save.string() + "-log"; }

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"randomBytes", [](const Place& p) { putBytes(p.save, noise(8192, 1)); }, Expect::MovedAside},
        {"zeroFilled", [](const Place& p) { putBytes(p.save, std::string(8192, '\0')); }, Expect::MovedAside},
        {"empty", [](const Place& p) { putBytes(p.save, ""); }, Expect::Fresh},
        {"truncatedInTheHeader", truncated(60), Expect::MovedAside},
        {"truncatedToOnePage", truncated(4096), Expect::Agree},
        {"truncatedMidPage", truncated(6000), Expect::Agree},
        {"missingItsLast16Bytes", truncated(-16), Expect::Agree},
        {"missingItsLastByte", truncated(-1), Expect::Agree},
        {"anotherSchema", [](const Place& p) { rawSql(p.save, "CREATE TABLE t(x); INSERT INTO t VALUES(1);"); },
         Expect::MovedAside},
        {"wrongTypes",
         [](const Place& p) {
             goodSave(p);
             rawSql(p.save, "UPDATE kv SET v='lots' WHERE k='currentCoins'");
         },
         Expect::ReadPast},
        {"aKeyNotOfTheGame",
         [](const Place& p) {
             goodSave(p);
             rawSql(p.save, "INSERT INTO kv VALUES('tAg', 1)");
         },
         Expect::MovedAside},
        {"extremeValues",
         [](const Place& p) {
             goodSave(p);
             rawSql(p.save,
                    "UPDATE kv SET v=9223372036854775807 WHERE k IN ('strLvl','swordLvl','stageNum','speedTimer');"
                    "UPDATE kv SET v=-9223372036854775808 WHERE k IN ('agiLvl','hpLvl','sp','mobLvl');"
                    "UPDATE kv SET v=2147483647 WHERE k IN ('currentCoins','autoTimer','gametime')");
         },
         Expect::Kept},
        {"hostileStageName",
         [](const Place& p) {
             goodSave(p);
             rawSql(p.save, "UPDATE kv SET v='../../' || hex(randomblob(1000)) WHERE k='currentStage'");
         },
         Expect::Kept},
        {"garbageSideFiles",
         [](const Place& p) {
             goodSave(p);
             putBytes(p.save.string() + "-wal", noise(5000, 2));
             putBytes(p.save.string() + "-shm", noise(32768, 3));
         },
         Expect::Kept},
        // Side files SQLite passes over whole (no header of its own): a check reads the save as
        // the game does without them, and copies none of a gigabyte (here onto the case's own
        // 40 MB, where the copy for a reading is made).
        {"aHollowWalOfAGigabyte",
         [](const Place& p) {
             goodSave(p);
             putBytes(p.save.string() + "-wal", "");
             fs::resize_file(p.save.string() + "-wal", std::uintmax_t{1} << 30);
             setenv("TMPDIR", p.dir.c_str(), 1);
         },
         Expect::Kept, "size=40m", nullptr, 777},
        {"missingFolder", [](const Place&) {}, Expect::Fresh},
        {"aFolderInItsPlace", [](const Place& p) { fs::create_directories(p.save / "inside"); }, Expect::InMemory},
        {"aDanglingLink", [](const Place& p) { fs::create_symlink(p.dir / "elsewhere" / "real.db", p.save); },
         Expect::Fresh},
        {"aLinkToASave",
         [](const Place& p) {
             const Place real{p.dir, p.dir / "real.db"};
             goodSave(real);
             fs::create_symlink("real.db", p.save);
         },
         Expect::Kept},
        {"fullDisk",
         [](const Place& p) {
             goodSave(p);
             // Fill what is left of the small file system.
             std::ofstream fill(p.dir / "filler", std::ios::binary);
             const std::string block(4096, 'f');
             while (fill.write(block.data(), block.size())) {}
         },
         Expect::Unwritable, "size=1m"},
        {"readOnlyFile", goodSave, Expect::Unwritable, "size=40m", bindReadOnly},
        {"readOnlyFileSystem", goodSave, Expect::Unwritable, "size=40m", remountReadOnly},
        {"readOnlyFileSystemWithItsLog",
         [](const Place& p) {
             goodSave(p);
             // A save killed in play: its last writes only in the log beside it.
             const int status = inChild([&] {
                 Log log;
                 auto store = openSaveStore(p.save, log, &progressFormat());
                 store->setInt("currentCoins", 778);
                 kill(getpid(), SIGKILL);
                 return 0;
             });
             (void)status;
         },
         Expect::Unwritable, "size=40m", remountReadOnly, 778},
        // The redo log beside the save: its last writes, or damage that is the save's too.
        {"itsLogHoldsTheLastWrite",
         [](const Place& p) {
             goodSave(p);
             killedAfterAWrite(p.save, 778);
         },
         Expect::Kept, nullptr, nullptr, 778},
        {"itsLogTornInItsLastRecord",
         [](const Place& p) {
             goodSave(p);
             killedAfterAWrite(p.save, 778);
             fs::resize_file(logOf(p), 4096 + 8);
         },
         Expect::Kept, nullptr, nullptr, 777},
        // Cut short before its records start: its headers read, and it holds nothing.
        {"itsLogCutAfterItsHeaders",
         [](const Place& p) {
             goodSave(p);
             killedAfterAWrite(p.save, 778);
             fs::resize_file(logOf(p), 2048);
         },
         Expect::Kept, nullptr, nullptr, 777},
        {"itsLogTruncatedInItsHeader",
         [](const Place& p) {
             goodSave(p);
             killedAfterAWrite(p.save, 778);
             fs::resize_file(logOf(p), 100);
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
        {"itsLogRandomBytes",
         [](const Place& p) {
             goodSave(p);
             putBytes(logOf(p), noise(256 * 1024, 4));
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
        {"itsLogZeroFilled",
         [](const Place& p) {
             goodSave(p);
             putBytes(logOf(p), std::string(256 * 1024, '\0'));
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
        {"aLogFromAnotherSave",
         [](const Place& p) {
             const Place other{p.dir, p.dir / "other.db"};
             prepareSave(other.save, {{"cutscene", 1}, {"currentCoins", 5}});
             killedAfterAWrite(other.save, 6);
             goodSave(p);
             fs::copy_file(logOf(other), logOf(p));
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
        {"aLogNewerThanItsSave",
         [](const Place& p) {
             goodSave(p);
             fs::copy_file(p.save, p.dir / "older.db");
             killedAfterAWrite(p.save, 779, true);
             // An older copy of the file put back under a log that has moved on.
             for (const char* side : {"", "-wal", "-shm"}) fs::remove(p.save.string() + side);
             fs::copy_file(p.dir / "older.db", p.save);
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
        // Whatever stands where the log goes, if it is not a file, is left out alike.
        {"itsLogAFolder",
         [](const Place& p) {
             goodSave(p);
             fs::create_directories(logOf(p) / "inside");
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
        {"itsLogADanglingLink",
         [](const Place& p) {
             goodSave(p);
             fs::create_symlink(p.dir / "nowhere", logOf(p));
         },
         Expect::LogLeftOut, nullptr, nullptr, 777},
    };
    return all;
}

class DamagedSaveTest : public ::testing::TestWithParam<Case> {};

// Runs in the child; every fault found is a line in `faults`.
void play(const Case& c, const Place& p, std::vector<std::string>& faults) {
    auto fault = [&](const std::string& what) { faults.push_back(what); };
    c.make(p);
    if (c.after) c.after(p);

    const std::string before = fs::is_regular_file(p.save) ? bytesOf(p.save) : std::string{};
    const auto beside =
        fs::is_directory(p.save.parent_path()) ? filesIn(p.save.parent_path()) : decltype(filesIn({})){};
    std::ostringstream checkLine;
    const bool sound = checkSaveFile(p.save, checkLine, &progressFormat()) == 0;
    std::ostringstream dumped, dumpErr;
    const bool dumps = vigilRun({"save", "dump", "--save", p.save.string()}).code == 0;
    if (dumps != sound) fault("save dump and save check disagree: " + checkLine.str());
    if (fs::is_directory(p.save.parent_path()) && filesIn(p.save.parent_path()) != beside)
        fault("the check or the dump changed a file beside the save");

    Expect expect = c.expect;
    if (expect == Expect::Agree) expect = sound ? Expect::Kept : Expect::MovedAside;
    const bool shouldBeSound = expect == Expect::Kept || expect == Expect::Unwritable || expect == Expect::ReadPast ||
                               expect == Expect::LogLeftOut;
    if (shouldBeSound != sound && expect != Expect::Fresh && expect != Expect::InMemory)
        fault("the check says: " + checkLine.str());

    const fs::path report = fs::temp_directory_path() / ("vigil-damaged-" + std::to_string(getpid()) + ".json");
    const TempDir scripts;
    const auto script = scripts.write("continue.txt", "at 7.5 tap ContinueBtn\nat 13 quit\n");
    // The run's log lines, to find what the save's opening said among the rest.
    const fs::path lines = scripts / "log.txt";
    if (!std::freopen(lines.c_str(), "w", stderr)) return fault("no log file for the run");
    const auto run = vigilRun(runArgs(p.save, script, "20", report.string()));
    std::fflush(stderr);
    const std::string logged = bytesOf(lines);
    const auto said = [&](const std::string& level) {
        int n = 0;
        for (std::size_t at = 0; (at = logged.find("[" + level + "] save file", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    if (run.code != 0) return fault("the run ended with " + std::to_string(run.code) + ": " + run.err);
    const auto json = readJson(report);
    fs::remove(report);
    const int errors = json["log"]["error"].get<int>();
    const auto& scenes = json["scenes"];
    const std::string last = scenes.empty() ? "" : scenes.back()["name"].get<std::string>();
    if (last.rfind("scene_enter", 0) == 0 || last == "scene_splash") fault("continue stayed on the title");

    const fs::path dir = fs::is_symlink(p.save) ? p.dir / "elsewhere" : p.save.parent_path();
    const auto copies = brokenCopies(dir);
    switch (expect) {
    case Expect::MovedAside:
        if (copies.size() != 1) return fault("expected one copy moved aside, found " + std::to_string(copies.size()));
        if (bytesOf(copies[0]) != before) fault("the copy moved aside is not the file as it was");
        if (checkSaveFile(p.save, checkLine, &progressFormat()) != 0) fault("no sound new save");
        if (errors != 1) fault("expected one error line, found " + std::to_string(errors));
        break;
    case Expect::ReadPast:
        if (said("warning") != 1)
            fault("expected one warning about the save, found " + std::to_string(said("warning")));
        if (logged.find("reads as") == std::string::npos) fault("the warning does not say what the value reads as");
        [[fallthrough]];
    case Expect::Kept:
        if (!copies.empty()) fault("a sound save was moved aside");
        if (json["store"]["currentCoins"].is_null()) fault("what the save held was not played");
        if (c.coins && json["store"]["currentCoins"] != c.coins)
            fault("played with " + json["store"]["currentCoins"].dump() + " coins, not " + std::to_string(c.coins));
        if (errors != 0) fault("errors logged: " + std::to_string(errors));
        if (checkSaveFile(p.save, checkLine, &progressFormat()) != 0) fault("the save is no longer sound");
        break;
    case Expect::Unwritable:
        if (!copies.empty()) fault("a sound save was moved aside");
        if (json["store"]["currentCoins"].is_null()) fault("what the save held was not played");
        if (c.coins && json["store"]["currentCoins"] != c.coins)
            fault("played with " + json["store"]["currentCoins"].dump() + " coins, not " + std::to_string(c.coins));
        if (errors < 1) fault("nothing said that progress is not kept");
        if (bytesOf(p.save) != before) fault("the save that could not be written was changed");
        break;
    case Expect::Fresh:
        if (!copies.empty()) fault("something was moved aside");
        if (json["store"]["tag"] != 1) fault("no record was laid down");
        if (checkSaveFile(p.save, checkLine, &progressFormat()) != 0) fault("no sound new save: " + checkLine.str());
        if (fs::is_symlink(p.dir / "save.db") != (std::string(c.name) == "aDanglingLink"))
            fault("the link was replaced");
        if (errors != 0) fault("errors logged: " + std::to_string(errors));
        break;
    case Expect::InMemory:
        if (!copies.empty()) fault("something was moved aside");
        if (!fs::is_directory(p.save / "inside")) fault("the folder in its place was touched");
        if (errors != 1) fault("expected one error line, found " + std::to_string(errors));
        break;
    case Expect::LogLeftOut: {
        if (!copies.empty()) fault("a sound save was moved aside with its log");
        int logsAside = 0;
        for (const auto& e : fs::directory_iterator(dir))
            logsAside += e.path().filename().string().rfind("save.db-log.broken-", 0) == 0 ? 1 : 0;
        if (logsAside != 1) fault("expected its log alone moved aside, found " + std::to_string(logsAside));
        if (c.coins && json["store"]["currentCoins"] != c.coins)
            fault("played with " + json["store"]["currentCoins"].dump() + " coins, not " + std::to_string(c.coins));
        if (errors != 1) fault("expected one error line, found " + std::to_string(errors));
        if (logged.find("last changes") == std::string::npos) fault("the error line does not say what is lost");
        if (checkSaveFile(p.save, checkLine, &progressFormat()) != 0) fault("the save is no longer sound");
        break;
    }
    case Expect::Agree:
        break;
    }
}

TEST_P(DamagedSaveTest, isPlayedMovedAsideOrLeftAloneButNeverBringsTheGameDown) {
    const Case& c = GetParam();
    const TempDir outside;
    const fs::path faultsFile = outside / "faults.txt";
    const fs::path base = outside / "case";
    fs::create_directories(base);
    const int status = inChild([&] {
        if (c.mount) {
            if (unshare(CLONE_NEWNS) != 0) return 77;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
            if (mount("tmpfs", base.c_str(), "tmpfs", 0, c.mount) != 0) return 77;
        }
        const Place p{base,
                      std::string(c.name) == "missingFolder" ? base / "not" / "yet" / "save.db" : base / "save.db"};
        std::vector<std::string> faults;
        play(c, p, faults);
        std::ofstream out(faultsFile);
        for (const auto& f : faults) out << f << "\n";
        return 0;
    });
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the case's child died: " << status;
    std::ifstream in(faultsFile);
    for (std::string line; std::getline(in, line);) ADD_FAILURE() << line;
}

INSTANTIATE_TEST_SUITE_P(Saves, DamagedSaveTest, ::testing::ValuesIn(cases()),
                         [](const auto& each) { return std::string(each.param.name); });

} // namespace
} // namespace vigil::test

namespace vigil::test {
namespace {

// Texts that are not UTF-8, from the save or from the script, reach the report and the log as
// replacement characters: the run ends as it would have, with a report that is valid JSON.
TEST(NotUtf8, InASaveOrAScriptTheRunAndItsReportGoOn) {
    TempDir dir;
    prepareSave(dir / "save.db", {{"cutscene", 1}, {"currentStage", std::string("scene_\xC3\x28\xFF")}});
    const auto script = dir.write("bytes.txt", "at 7.5 tap ContinueBtn\nat 8 tap \xFE\xFF\n"
                                               "at 12 expect text HUD/Cash_txt $: \xC3\n");
    const auto report = (dir / "report.json").string();
    const auto r = vigilRun(runArgs(dir / "save.db", script, "20", report));
    EXPECT_EQ(r.code, 1) << r.err; // the expectation fails, as it should: nothing else
    const auto json = readJson(report);
    EXPECT_EQ(json["exit"], "expect");
    ASSERT_EQ(json["failures"].size(), 1u);
    EXPECT_NE(json["failures"][0].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
    EXPECT_EQ(json["scenes"].back()["name"], "scene_1"); // the stage named nothing: the first

    std::vector<Store::Entry> entries;
    std::string why;
    ASSERT_TRUE(readSaveFile(dir / "save.db", &progressFormat(), entries, why)) << why;
    const auto dumped = vigilRun({"save", "dump", "--save", (dir / "save.db").string()});
    EXPECT_EQ(dumped.code, 0);
    EXPECT_EQ(validUtf8(dumped.out), dumped.out);
}

} // namespace
} // namespace vigil::test
