// The save's name given to a pipe between the look at it and SQLite's open of it: SQLite opens
// for reading and writing, which a pipe allows at once, and took it for an empty save to write
// into. Past the look, SQLite's own open refuses what is not a plain file.

#include "platform/store/sqlite/sqliteSupport.hpp"
#include "support/tempFolder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vigil {
namespace {

namespace fs = std::filesystem;

TEST(SqliteOpens, ASaveTurnedIntoAPipeAfterItsLookIsRefusedNotWaitedOn) {
    test::TempFolder dir;
    const fs::path save = dir.write("save.db", "");
    ASSERT_EQ(sqlite::sideFilesNotPlain(save), "") << "a plain file, looked at";
    fs::remove(save);
    ASSERT_EQ(::mkfifo(save.c_str(), 0600), 0); // the name given to a pipe since
    // In a process of its own, with a bound: the open that waits ends the test, not the suite.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(5);
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(save.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        ::_exit(rc == SQLITE_CANTOPEN ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "the open waited on the pipe (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "SQLite did not refuse the pipe";
    // Plain files and the save's folder (which SQLite opens to sync a new file's name) still open.
    const fs::path plain = dir / "plain.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plain.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES (1)", nullptr, nullptr,
                           nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace
} // namespace vigil
