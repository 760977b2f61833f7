/*
 * Exercises the save store from outside: a test opens a store on a file in its own temporary
 * folder, writes, lets the store go, and reads the result back through a second store or through
 * the check. Broken or foreign saves are made with raw SQL or raw bytes, and then the log, the
 * files left in the folder and what the new store reads are compared with what is expected. Sudden
 * ends are played in a forked child that kills itself, so that the parent sees only what had
 * reached the disk. Because a store may run a worker thread, such a child has to be forked while
 * no store is open in the parent. The last test, of the default save path, needs only two
 * environment variables.
 */
#include "platform/store/sqlite/sqliteStore.hpp"

#include "platform/core/log.hpp"
#include "support/forkSafety.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <signal.h>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vigil {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

// A file that cannot be opened gives an empty string, just as an empty file does, so equal bytes
// alone do not prove that a file exists.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The same seed gives the same bytes on every run, so a failure can be repeated, while different
// seeds give contents that can be told apart.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

// Raw SQL on a file, for making saves the game itself would never write.
void rawSql(const fs::path& p, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
    const std::string msg = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    // Asserted last because ASSERT_EQ leaves the function at once: by now the message is copied
    // and freed and the connection closed, even when the SQL failed.
    ASSERT_EQ(rc, SQLITE_OK) << msg;
}

std::set<std::string> fileNames(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Runs `body` in a forked child and returns its wait status. The child never returns into the
// test runner: it leaves through _exit (or dies by a signal). Only from a process of one thread:
// a child forked while another thread runs (a store's worker) may find a lock of that thread's
// taken for ever and hang.
int inChild(const std::function<int()>& body) {
    if (const int threads = vigil::test::ownThreads(); threads != 1) {
        ADD_FAILURE() << "inChild with " << threads << " threads running: the child could hang";
        return -1;
    }
    const pid_t pid = fork();
    // The child works on a copy of the parent's memory, so nothing it changes there comes back;
    // only the files it wrote and its wait status do. _exit skips the exit handlers and static
    // destructors it shares with the runner.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

class SqliteStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> serial{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running side by side apart, and the serial keeps the
        // tests of one process apart.
        std::string name =
            "vigil-store-" + std::to_string(getpid()) + "-" + std::to_string(serial++) + "-" + info->name();
        // The name of a parameterised test holds a slash, as in
        // "isMovedAsideUntouchedAndANewSaveStarts/randomBytes", which would otherwise make a
        // folder within a folder.
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / name;
        // A folder may be left from an earlier process that had the same id and was stopped before
        // its TearDown.
        fs::remove_all(dir);
        fs::create_directories(dir);
        save = dir / "save.db";
        log.quiet(true);
        log.capture(true);
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Every opening reports to the fixture's one log, so the counts add up over all the stores a
    // test opens this way.
    std::unique_ptr<Store> open() { return openSaveStore(save, log); }

    // Returns 0 for a sound save and 1 for one that is refused. The text of the latest check
    // replaces that of the one before.
    int check() {
        std::ostringstream out;
        const int rc = checkSaveFile(save, out);
        checkOutput = out.str();
        return rc;
    }

    std::vector<fs::path> brokenCopies(const std::string& of = "save.db") const {
        std::vector<fs::path> out;
        // Only names that begin with "save.db.broken-" match. A side file moved along with the
        // save, such as "save.db-wal.broken-...", goes on with "-wal" after "save.db" and is not
        // counted as a second copy.
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(of + ".broken-", 0) == 0) out.push_back(e.path());
        // A directory is listed in no particular order, so the names are sorted to give the same
        // result each time.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    // Read anew at each open() and check(), so a test may point it elsewhere before its first
    // opening.
    fs::path save;
    Log log;
    std::string checkOutput;
};

// Order counts as well as content, and lists of different lengths are unequal. The values compare
// with their type, so the number 0 and an empty text differ.
bool sameEntries(const std::vector<Store::Entry>& a, const std::vector<Store::Entry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x.key == y.key && x.value == y.value; });
}

TEST_F(SqliteStoreTest, valuesSurviveReopenWithTheirTypeAndInKeyOrder) {
    // Written out of order; a key holds only what was written last, whatever its type.
    const std::vector<Store::Entry> writes = {
        {"zeta", std::int32_t{5}}, {"alpha", "first"s},
        {"", std::int32_t{-1}},    {"max", int32Max},
        {"min", int32Min},         {"empty", ""s},
        {"nul\0inside"s, "a\0b"s}, {"\xC3\xA9t\xC3\xA9", "\xE2\x98\x85"s},
        {"Beta", std::int32_t{0}}, {"alpha", std::int32_t{7}},
        {"zeta", "now text"s},     {"Beta", "x"s},
        {"Beta", std::int32_t{3}},
    };
    // The map orders keys by their bytes taken as unsigned, which is the order asked of entries():
    // the empty key, then "Beta" before "alpha" since capitals come first, and the key starting
    // with \xC3 after "zeta".
    std::map<std::string, Store::Value> last;
    for (const auto& w : writes) last.insert_or_assign(w.key, w.value);
    std::vector<Store::Entry> expected;
    for (const auto& [k, v] : last) expected.push_back({k, v});

    {
        auto store = open();
        // A store that fell back to memory would pass the reads in this block too, so the type is
        // checked first.
        ASSERT_NE(dynamic_cast<SqliteStore*>(store.get()), nullptr);
        for (const auto& w : writes) {
            if (const auto* i = std::get_if<std::int32_t>(&w.value))
                store->setInt(w.key, *i);
            else
                store->setString(w.key, std::get<std::string>(w.value));
        }
        // A default string_view has no data pointer at all; it is still an empty text.
        store->setString("view", std::string_view{});
        // Put before the first greater key to keep the list in order: here that is "zeta", so
        // "view" lands between "nul\0inside" and it.
        expected.insert(std::find_if(expected.begin(), expected.end(), [](const auto& e) { return e.key > "view"; }),
                        {"view", ""s});
        EXPECT_TRUE(sameEntries(store->entries(), expected));
    }
    auto store = open();
    EXPECT_TRUE(sameEntries(store->entries(), expected));
    EXPECT_EQ(store->getInt("alpha"), 7);
    // The later write of 7 replaced the text "first" along with its type, so nothing of the old
    // text may still be readable.
    EXPECT_EQ(store->getString("alpha"), "");
    EXPECT_EQ(store->getString("zeta"), "now text");
    EXPECT_EQ(store->getInt("zeta"), 0);
    EXPECT_EQ(store->getInt("min"), int32Min);
    EXPECT_EQ(store->getString("nul\0inside"s), "a\0b"s);
    EXPECT_TRUE(store->hasKey("empty"));
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
}

TEST_F(SqliteStoreTest, missingKeysAndWrongTypesReadAsDefaults) {
    auto store = open();
    store->setString("number-as-text", "42");
    store->setInt("int", 9);
    EXPECT_FALSE(store->hasKey("never"));
    EXPECT_EQ(store->getInt("never"), 0);
    EXPECT_EQ(store->getString("never"), "");
    // Text and numbers are not converted into each other: "42" read as a number gives 0, not 42,
    // and the 9 below read as text gives an empty string.
    EXPECT_EQ(store->getInt("number-as-text"), 0);
    EXPECT_EQ(store->getString("int"), "");
    // Reading must not create the key.
    EXPECT_FALSE(store->hasKey("never"));
    EXPECT_EQ(store->entries().size(), 2u);
}

TEST_F(SqliteStoreTest, aWriteIsOnDiskWhenTheCallReturns) {
    const int status = inChild([&] {
        Log childLog;
        childLog.quiet(true);
        auto store = openSaveStore(save, childLog);
        store->setInt("gold", 1234);
        store->setString("hero", "Ayla");
        // SIGKILL runs no destructor, so whatever the store would write when it closes cannot help
        // the test pass.
        kill(getpid(), SIGKILL);
        return 99;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    // Killed at once: the writes can only be in the redo log beside the save.
    ASSERT_TRUE(fs::exists(dir / "save.db-log"));

    // Checking and dumping read the log's rows and leave the file and its logs as they were.
    const std::string file = readBytes(save), wal = readBytes(dir / "save.db-wal"),
                      redo = readBytes(dir / "save.db-log");
    EXPECT_EQ(check(), 0) << checkOutput;
    std::vector<Store::Entry> dumped;
    std::string why;
    EXPECT_TRUE(readSaveFile(save, nullptr, dumped, why)) << why;
    EXPECT_EQ(dumped.size(), 2u);
    EXPECT_TRUE(readBytes(save) == file);
    EXPECT_TRUE(readBytes(dir / "save.db-wal") == wal);
    EXPECT_TRUE(readBytes(dir / "save.db-log") == redo);

    {
        // This opening has to take up the rows the killed process left in the log, and its closing
        // has to fold them into the file.
        auto store = open();
        EXPECT_EQ(store->getInt("gold"), 1234);
        EXPECT_EQ(store->getString("hero"), "Ayla");
        EXPECT_EQ(log.count(LogLevel::Error), 0);
    }
    // Closed: everything in the file, and the file alone.
    EXPECT_FALSE(fs::exists(dir / "save.db-log"));
    std::vector<Store::Entry> after;
    EXPECT_TRUE(readSaveFile(save, nullptr, after, why)) << why;
    EXPECT_EQ(after.size(), 2u);
}

TEST_F(SqliteStoreTest, aSecondCopyOfTheGameOnTheSameSavePlaysItWithoutWriting) {
    auto first = open();
    first->setInt("gold", 1);
    Log secondLog;
    secondLog.quiet(true);
    secondLog.capture(true);
    auto second = openSaveStore(save, secondLog);
    EXPECT_EQ(second->getInt("gold"), 1) << "it reads what the first one wrote";
    EXPECT_FALSE(second->keeping());
    EXPECT_EQ(secondLog.count(LogLevel::Error), 1);
    // The two stores write different numbers, so the last read tells whose write reached the file:
    // 3 is the first one's and 2 would be the second one's.
    second->setInt("gold", 2);
    first->setInt("gold", 3);
    EXPECT_TRUE(first->keeping());
    second.reset();
    first.reset();
    EXPECT_EQ(open()->getInt("gold"), 3) << "the second copy wrote nothing";
}

// The store closes on return, so the file can then be changed with raw SQL or bytes. With 0 rows
// it leaves a valid save without entries. The values are 200 letters each, cycling through the
// alphabet (row 27 is all 'b'), and the log is separate so that a test's own counts stay
// untouched.
void fillGoodSave(const fs::path& p, int rows) {
    Log quietLog;
    quietLog.quiet(true);
    auto store = openSaveStore(p, quietLog);
    for (int i = 0; i < rows; ++i) store->setString("key" + std::to_string(i), std::string(200, 'a' + i % 26));
}

// The fault point counts down to the call at which the child kills itself.
int faultCountdown = -1;
void killAtFault(bool) {
    // The value is tested before it is lowered, so a countdown of n lets n calls pass and kills at
    // call n, counted from 0. With 2, the calls see 2, 1 and then 0.
    if (faultCountdown-- == 0) kill(getpid(), SIGKILL);
}

TEST_F(SqliteStoreTest, aGroupReachesTheFileWholeOrNotAtAll) {
    const std::vector<Store::Entry> before{{"a", std::int32_t{1}}};
    const std::vector<Store::Entry> after{
        {"a", std::int32_t{1}}, {"b", std::int32_t{2}}, {"c", "three"s}, {"d", std::int32_t{4}}};
    // Call 0 is the lone write before the group; 1..3 come before each row of it, 4 before its commit.
    for (int at = 1; at <= 5; ++at) {
        fs::remove(save);
        fs::remove(dir / "save.db-wal");
        fs::remove(dir / "save.db-shm");
        const int status = inChild([&] {
            Log childLog;
            childLog.quiet(true);
            auto store = openSaveStore(save, childLog);
            // Set in the child, after the fork, so that the parent's own openings of the save meet
            // no fault.
            faultCountdown = at;
            setSaveFaultPoint(killAtFault);
            store->setInt("a", 1);
            {
                // The group ends at the closing brace of this block, ahead of the kill that
                // follows it.
                Store::Group group(*store);
                store->setInt("b", 2);
                store->setString("c", "three");
                EXPECT_EQ(store->getString("c"), "three"); // reads see the group's writes at once
                store->setInt("d", 4);
            }
            kill(getpid(), SIGKILL);
            return 99;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << at;
        // Wherever the child was stopped, what it left must pass as a sound save: a group cut
        // short is no damage.
        EXPECT_EQ(check(), 0) << checkOutput;
        // The store is a temporary that closes at the end of this line, so the next round deletes
        // files that no store has open.
        const auto got = open()->entries();
        EXPECT_TRUE(sameEntries(got, at <= 4 ? before : after)) << "killed at fault point " << at;
    }
}

// A key the format does not know, or a record cut short, is damage; a known key holding the
// wrong kind of value is read past, as the settings are: it reads as its default, with a warning.
TEST_F(SqliteStoreTest, theCheckAndTheLoaderJudgeASaveByItsFormatAlike) {
    SaveFormat format;
    format.keys = {{"tag", SaveFormat::Kind::Int},
                   {"coins", SaveFormat::Kind::Int},
                   {"stage", SaveFormat::Kind::Text},
                   {"spare", SaveFormat::Kind::Int}};
    // "spare" is a known key outside the record, so its absence is no fault.
    format.record = {"tag", "coins", "stage"};
    // The marker tells whether there is a record at all. Without "tag" the other keys may be
    // missing, as in "no record yet"; with "tag" present and "coins" gone, the save is damaged.
    format.recordMarkers = {"tag"};
    struct Case {
        const char* name;
        const char* rows; // VALUES of the kv table
        bool sound;
        int warnings = 0;
        std::int32_t coins = 5; // what "coins" reads as
    };
    // A whole number out of range is clamped without a warning: 99999999999 reads as int32Max. A
    // real number is warned about but cut to its whole part, 5.5 to 5, while text or bytes read as
    // 0. Each value of the wrong kind gives its own warning, hence 2 in the last case, and keys
    // are case-sensitive, so "tAg" is unknown.
    const Case cases[] = {
        {"the whole record", "('tag', 1), ('coins', 5), ('stage', 's')", true},
        {"no record yet", "('coins', 5), ('spare', 2)", true},
        {"extreme values", "('tag', 1), ('coins', 99999999999), ('stage', '')", true, 0, int32Max},
        {"a key of the record lost", "('tag', 1), ('stage', 's')", false},
        {"a key not of the format", "('tag', 1), ('coins', 5), ('stage', 's'), ('tAg', 1)", false},
        {"a text where a number goes", "('tag', 1), ('coins', 'lots'), ('stage', 's')", true, 1, 0},
        {"a number where a text goes", "('tag', 1), ('coins', 5), ('stage', 7)", true, 1},
        {"a real number", "('tag', 1), ('coins', 5.5), ('stage', 's')", true, 1},
        {"bytes", "('tag', 1), ('coins', x'00'), ('stage', 's')", true, 1, 0},
        {"two of them", "('tag', '1'), ('coins', 'x'), ('stage', 's')", true, 2, 0},
    };
    for (const auto& c : cases) {
        // Clears away the copies that an earlier damaged case had moved aside, as well as its
        // save.
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        fillGoodSave(save, 0);
        rawSql(save, std::string("INSERT INTO kv VALUES") + c.rows + ";");
        std::ostringstream out;
        // The check has to come before the opening, which moves a damaged save aside and leaves a
        // new one in its place.
        EXPECT_EQ(checkSaveFile(save, out, &format), c.sound ? 0 : 1) << c.name << ": " << out.str();
        Log quietLog;
        quietLog.quiet(true);
        SaveOpening opening;
        auto store = openSaveStore(save, quietLog, &format, &opening);
        EXPECT_EQ(opening.movedAside, !c.sound) << c.name;
        EXPECT_EQ(store->entries().empty(), !c.sound) << c.name;
        EXPECT_EQ(quietLog.count(LogLevel::Error), c.sound ? 0 : 1) << c.name;
        EXPECT_EQ(quietLog.count(LogLevel::Warning), c.warnings) << c.name;
        if (c.sound) {
            EXPECT_EQ(store->getInt("coins"), c.coins) << c.name;
        }
        // The check says the same on its one line.
        EXPECT_EQ(c.warnings > 0, out.str().find("reads as") != std::string::npos) << c.name << ": " << out.str();
    }
}

// One way a save can be bad: `make` puts the file, and any side files, at the path it is given.
struct BadSave {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// Names the case in test listings and failures rather than its bytes.
[[maybe_unused]] void PrintTo(const BadSave& s, std::ostream* out) { *out << s.name; }

// Joins the fixture with a parameter, so each bad save is tried in a fresh folder with an empty
// log.
class BrokenSaveTest : public SqliteStoreTest, public ::testing::WithParamInterface<BadSave> {};

TEST_P(BrokenSaveTest, isMovedAsideUntouchedAndANewSaveStarts) {
    GetParam().make(save);
    std::map<std::string, std::string> before; // file name -> bytes
    for (const auto& name : fileNames(dir)) before[name] = readBytes(dir / name);

    // The check leaves every file as it was. The game's own opening examines the file through a
    // connection that writes the -shm, SQLite's scratch index, which holds no data: what it moves
    // aside is held to its bytes but for that.
    const auto keptAsItWas = [&](const std::string& name, const fs::path& now) {
        return readBytes(now) == before.at(name);
    };
    const auto movedAsItWas = [&](const std::string& name, const fs::path& now) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0) return fs::exists(now);
        return keptAsItWas(name, now);
    };

    // The check must neither change nor add anything.
    EXPECT_EQ(check(), 1) << checkOutput;
    EXPECT_NE(checkOutput.find(save.string()), std::string::npos) << checkOutput;
    // One newline means the verdict is a single line, whatever is wrong with the file.
    EXPECT_EQ(std::count(checkOutput.begin(), checkOutput.end(), '\n'), 1) << checkOutput;
    for (const auto& entry : before) EXPECT_TRUE(keptAsItWas(entry.first, dir / entry.first)) << entry.first;
    // The names that were there have just been compared, so a greater number would mean that the
    // check left a file of its own behind.
    EXPECT_EQ(fileNames(dir).size(), before.size());

    {
        auto store = open();
        ASSERT_EQ(log.count(LogLevel::Error), 1);
        ASSERT_NE(dynamic_cast<SqliteStore*>(store.get()), nullptr);
        EXPECT_TRUE(store->entries().empty());
        // Written to the new save, so that the reopening at the end can show it is kept like any
        // other.
        store->setInt("fresh", 1);
    }

    const auto copies = brokenCopies();
    ASSERT_EQ(copies.size(), 1u);
    const std::string& line = log.lines().at(0);
    EXPECT_NE(line.find(save.string()), std::string::npos) << line;
    EXPECT_NE(line.find(copies[0].string()), std::string::npos) << line;
    // What follows "save.db" in the copy's name, starting with ".broken-". The side files must
    // carry the same ending, so that "save.db-wal" becomes "save.db-wal" plus this suffix and the
    // set stays recognisable as one save.
    const std::string suffix = copies[0].filename().string().substr(std::string("save.db").size());
    for (const auto& entry : before)
        EXPECT_TRUE(movedAsItWas(entry.first, dir / (entry.first + suffix))) << entry.first;

    EXPECT_EQ(check(), 0) << checkOutput;
    auto store = open();
    EXPECT_EQ(store->getInt("fresh"), 1);
    // Still the one error from the first opening: the new save opens without complaint.
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, BrokenSaveTest,
    ::testing::Values(BadSave{"randomBytes", [](const fs::path& p) { writeBytes(p, randomBytes(8192, 1)); }},
                      BadSave{"randomBytesWithSideFiles",
                              [](const fs::path& p) {
                                  writeBytes(p, randomBytes(8192, 2));
                                  writeBytes(fs::path(p.string() + "-wal"), randomBytes(4096, 3));
                                  writeBytes(fs::path(p.string() + "-shm"), randomBytes(32768, 4));
                              }},
                      BadSave{"foreignDatabase",
                              [](const fs::path& p) {
                                  rawSql(p, "CREATE TABLE scores(x); INSERT INTO scores VALUES(1);");
                              }},
                      BadSave{"otherApplicationId",
                              [](const fs::path& p) {
                                  // The table has the columns a save needs, so only the
                                  // application id can give this file away.
                                  rawSql(p, "CREATE TABLE kv(k TEXT PRIMARY KEY NOT NULL, v NOT NULL) WITHOUT ROWID;"
                                            "PRAGMA application_id=1234;");
                              }},
                      BadSave{"ourIdButAnotherLayout",
                              [](const fs::path& p) {
                                  // Here the columns must give it away: `k` is not a primary key
                                  // and there is a third column.
                                  rawSql(p, "CREATE TABLE kv(k TEXT, v, extra);"
                                            "PRAGMA application_id=1447512396; PRAGMA user_version=1;");
                              }},
                      BadSave{"damagedPage",
                              [](const fs::path& p) {
                                  fillGoodSave(p, 400);
                                  std::string bytes = readBytes(p);
                                  // Makes sure the stretch overwritten next lies well inside the
                                  // file.
                                  ASSERT_GT(bytes.size(), 6u * 4096);
                                  // Overwrites bytes 12288 up to 20480. The start of the file,
                                  // with SQLite's header, stays whole, so the damage is found only
                                  // by reading further in.
                                  std::fill(bytes.begin() + 3 * 4096, bytes.begin() + 5 * 4096, '\xAB');
                                  writeBytes(p, bytes);
                              }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SqliteStoreTest, aSecondBreakageKeepsTheFirstBrokenCopy) {
    const std::string first = randomBytes(4096, 10);
    const std::string second = randomBytes(4096, 11);
    writeBytes(save, first);
    // Opening alone moves the bad file aside; the new save made in its place is then closed so
    // that the next line can overwrite it.
    open().reset();
    writeBytes(save, second);
    open().reset();

    EXPECT_EQ(log.count(LogLevel::Error), 2);
    const auto copies = brokenCopies();
    ASSERT_EQ(copies.size(), 2u);
    // Compared as a set because the names need not tell which copy came first. Had the second
    // replaced the first, one of the two contents would be missing.
    const std::set<std::string> kept{readBytes(copies[0]), readBytes(copies[1])};
    EXPECT_TRUE(kept == (std::set<std::string>{first, second}));
}

TEST_F(SqliteStoreTest, tamperedValuesAreReadSafely) {
    fillGoodSave(save, 0);
    rawSql(save, "INSERT INTO kv VALUES('huge', 5000000000), ('tiny', -5000000000),"
                 "('edge', 2147483648), ('real', 1e300), ('negreal', -2.5e12), ('half', 2.75),"
                 "('blob', x'414243');");
    struct Case {
        const char* key;
        std::int32_t asInt;
        std::string asString;
    };
    // Numbers are clamped to the 32-bit range, so 2147483648, one past the top, reads as
    // 2147483647 and -2.5e12 as the lowest value. 2.75 loses its fraction and gives 2. Bytes are
    // no number and read as 0, but as text they come through unchanged: x'414243' is "ABC".
    const Case cases[] = {
        {"huge", int32Max, ""},    {"tiny", int32Min, ""}, {"edge", int32Max, ""}, {"real", int32Max, ""},
        {"negreal", int32Min, ""}, {"half", 2, ""},        {"blob", 0, "ABC"},
    };
    auto store = open();
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    for (const auto& c : cases) {
        EXPECT_EQ(store->getInt(c.key), c.asInt) << c.key;
        EXPECT_EQ(store->getString(c.key), c.asString) << c.key;
    }
}

TEST_F(SqliteStoreTest, aSaveFromANewerGameIsLeftAlone) {
    fillGoodSave(save, 3);
    // One above the version 1 that the bad saves in this file are given, in a save that is
    // otherwise sound.
    rawSql(save, "PRAGMA user_version=2;");
    const std::string bytes = readBytes(save);

    EXPECT_EQ(check(), 1) << checkOutput;
    auto store = open();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    // The game gets a store that is not the SQLite one: it takes the writes below, but the file
    // must not see them.
    EXPECT_EQ(dynamic_cast<SqliteStore*>(store.get()), nullptr);
    store->setInt("k", 4);
    EXPECT_EQ(store->getInt("k"), 4);
    // Closed before the file is compared, so that anything written on closing would show as well.
    store.reset();
    EXPECT_TRUE(brokenCopies().empty());
    EXPECT_TRUE(readBytes(save) == bytes);
}

TEST_F(SqliteStoreTest, withNoFolderTheGameGoesOnInMemory) {
    // A plain file stands where the folder should be, so no folder can be made there, whatever
    // rights the test runs with.
    writeBytes(dir / "notAFolder", "x");
    save = dir / "notAFolder" / "save.db";
    auto store = open();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    ASSERT_NE(store, nullptr);
    store->setString("name", "kept");
    EXPECT_EQ(store->getString("name"), "kept");
}

TEST_F(SqliteStoreTest, createsMissingFoldersAndANewSaveChecksSound) {
    save = dir / "deep" / "er" / "save.db";
    // The temporary store closes at the end of this statement, so the check below sees a finished
    // save.
    open()->setInt("a", 1);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    EXPECT_EQ(check(), 0) << checkOutput;
    EXPECT_NE(checkOutput.find("1 entry"), std::string::npos) << checkOutput;
    // A closed save is one file, and checking it leaves it so.
    EXPECT_EQ(fileNames(save.parent_path()), std::set<std::string>{"save.db"});
}

TEST_F(SqliteStoreTest, checkingAMissingOrEmptyFileFailsAndCreatesNothing) {
    // sqlite3_open creates a missing file by default, so the check has to avoid that as well as
    // report the failure.
    EXPECT_EQ(check(), 1);
    EXPECT_FALSE(fs::exists(save));
    writeBytes(save, "");
    // SQLite itself takes a file of no bytes for a valid empty database, so refusing it is up to
    // the check.
    EXPECT_EQ(check(), 1) << checkOutput;
    EXPECT_EQ(fileNames(dir), std::set<std::string>{"save.db"});
    EXPECT_EQ(fs::file_size(save), 0u);
}

TEST_F(SqliteStoreTest, checkingASaveInUseSeesItsLatestWrites) {
    auto store = open();
    store->setInt("a", 1);
    store->setInt("b", 2);
    EXPECT_EQ(check(), 0) << checkOutput;
    EXPECT_NE(checkOutput.find("2 entries"), std::string::npos) << checkOutput;
}

// A write the disk refuses is reported, stays readable, and reaches the file with the next write
// that succeeds. The child caps its own file size to make the disk refuse.
TEST_F(SqliteStoreTest, aRefusedWriteIsLoggedKeptAndRetried) {
    // Larger than the whole log: handed to the worker, which the file refuses.
    const std::string big(17 * 1024 * 1024, 'q');
    const int status = inChild([&]() -> int {
        // By default this signal ends a process that writes past its file size limit. Ignored, it
        // leaves the write to fail with an error, which the store can then report.
        signal(SIGXFSZ, SIG_IGN);
        Log childLog;
        childLog.quiet(true);
        childLog.capture(true);
        auto store = openSaveStore(save, childLog);
        store->setInt("before", 1);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlim_t normal = limit.rlim_cur;
        // Only the soft limit is lowered, so it can be raised again further down. At 64 KiB the 17
        // MiB value cannot fit, and the limit holds for this child alone.
        limit.rlim_cur = 64 * 1024;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        store->setString("big", big);
        // Each step returns its own number, so the exit code printed by the parent tells which one
        // failed.
        if (childLog.count(LogLevel::Error) != 1) return 11;
        const std::string& line = childLog.lines().at(0);
        if (line.find(save.string()) == std::string::npos) return 12;
        if (store->getString("big") != big) return 13;
        // The value is still readable from memory, but the store must admit that it is not on the
        // disk.
        if (store->keeping()) return 17;
        limit.rlim_cur = normal;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 14;
        // With room again, what was refused goes in without waiting for another change.
        store->retry();
        if (!store->keeping()) return 18;
        store->setInt("after", 2);
        // Still the one error of the refused write: neither the retry nor the new write adds
        // another.
        if (childLog.count(LogLevel::Error) != 1) return 15;
        kill(getpid(), SIGKILL);
        return 16;
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "child step failed: " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    auto store = open();
    EXPECT_EQ(store->getInt("before"), 1);
    EXPECT_EQ(store->getString("big"), big);
    EXPECT_EQ(store->getInt("after"), 2);
}

// Sets an environment variable for as long as the object lives, or removes it when the value is
// null, and then puts back what was there. The name is kept as a pointer, so it must outlive the
// object, as a string literal does.
class EnvVar {
public:
    EnvVar(const char* name, const char* value) : name_(name) {
        // Copied at once, because the pointer getenv returns may no longer hold the old value
        // after setenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set at all, which is different from being set to an empty
    // text: the first is undone by unsetting it.
    std::optional<std::string> old_;
};

TEST(DefaultSavePath, followsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // XDG_DATA_HOME counts only when it is an absolute path. Unset, empty or relative, it is
    // passed over for .local/share under HOME.
    const Case cases[] = {
        {"/data", "/home/ayla", "/data/vigil/save.db"},
        {nullptr, "/home/ayla", "/home/ayla/.local/share/vigil/save.db"},
        {"", "/home/ayla", "/home/ayla/.local/share/vigil/save.db"},
        {"relative/dir", "/home/ayla", "/home/ayla/.local/share/vigil/save.db"},
    };
    for (const auto& c : cases) {
        // Both variables are restored at the end of each round, so no case sees the values of the
        // one before.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(defaultSavePath(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

} // namespace
} // namespace vigil
