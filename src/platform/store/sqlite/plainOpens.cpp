// SQLite opens the save and its side files by their names. They are looked at first
// (sideFilesNotPlain), but a name may be given to a pipe between that look and SQLite's open, and
// SQLite opens for reading and writing, which a pipe allows at once: it took an empty pipe for an
// empty save and wrote the game's progress into it (to wait for ever once the pipe was full).
// Every file SQLite opens comes through here instead, opened without waiting and kept only when
// it is a plain file (or a folder: SQLite opens the save's folder to make a new file's name last).

#include "platform/store/sqlite/sqliteSupport.hpp"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vigil::sqlite {

namespace {

int plainOpen(const char* path, int flags, int mode) {
    const int fd = ::open(path, flags | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::close(fd);
        errno = ENXIO;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

void openOnlyPlainFiles() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        if (sqlite3_vfs* vfs = sqlite3_vfs_find("unix"); vfs && vfs->iVersion >= 3 && vfs->xSetSystemCall)
            vfs->xSetSystemCall(vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&plainOpen));
    });
}

} // namespace vigil::sqlite
