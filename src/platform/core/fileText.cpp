#include "platform/core/fileText.hpp"

#include "platform/core/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vigil {

namespace {

std::string kindError(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a plain file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a plain file";
    if (S_ISSOCK(mode)) return "is a socket, not a plain file";
    if (S_ISLNK(mode)) return "is a symbolic link, not a plain file";
    return "is not a plain file";
}

std::string failure(int err) { return std::string("cannot be read (") + std::strerror(err) + ")"; }

// Why `path` could not be looked at or opened, in the words of the other refusals.
std::string openError(const std::filesystem::path& path, int err) {
    if (err == ENOENT) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "is a link to a file that does not exist";
        return "does not exist";
    }
    if (err == ELOOP) return "is a loop of symbolic links";
    return failure(err);
}

std::string largerError(std::size_t largest) { return "is larger than " + sizeText(largest); }

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

std::string shownPath(const std::filesystem::path& path) { return printable(path.native(), std::string::npos); }

std::string sizeText(std::size_t bytes) {
    if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (std::size_t{1} << 10) && bytes % (std::size_t{1} << 10) == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

namespace {

// The file at `path` opened for reading, once it is known to be a plain file within `largest`;
// -1 with the reason otherwise.
int openPlainFile(const std::filesystem::path& path, std::size_t largest, std::string& error, Links links,
                  struct stat& st) {
    // Looked at before it is opened: opening a pipe waits for a writer, and opening a device
    // may do something of its own (a tape rewinds).
    if ((links == Links::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        error = openError(path, errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kindError(st.st_mode);
        return -1;
    }
    // Without waiting all the same, and judged again by what was opened: the name may have been
    // given to something else in between.
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Descriptor file{::open(path.c_str(), flags)};
    if (file.fd < 0) {
        error = errno == ELOOP && links == Links::Refuse ? kindError(S_IFLNK) : openError(path, errno);
        return -1;
    }
    if (::fstat(file.fd, &st) != 0) {
        error = failure(errno);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = kindError(st.st_mode);
        return -1;
    }
    if (st.st_size < 0 || static_cast<std::uintmax_t>(st.st_size) > largest) {
        error = largerError(largest);
        return -1;
    }
    const int fd = file.fd;
    file.fd = -1;
    return fd;
}

} // namespace

bool readableFile(const std::filesystem::path& path, std::size_t largest, std::string& error, Links links) {
    struct stat st {};
    const Descriptor file{openPlainFile(path, largest, error, links, st)};
    return file.fd >= 0;
}

namespace {

// `readFile`, or its first `most` bytes.
std::optional<std::string> readBytes(const std::filesystem::path& path, std::size_t largest, std::string& error,
                                     Links links, std::size_t most = SIZE_MAX) {
    struct stat st {};
    const Descriptor file{openPlainFile(path, largest, error, links, st)};
    if (file.fd < 0) return std::nullopt;
    // Read to its end, not to the size it had: a file of /proc says 0 and holds more, and one may
    // grow while it is read. One byte past the bound tells it is too large.
    std::string text;
    text.reserve(std::min(static_cast<std::size_t>(st.st_size), most));
    char chunk[1 << 16];
    while (true) {
        // (Without a bound, SIZE_MAX, the byte past it would wrap the room to none.)
        const std::size_t left = largest - text.size();
        const std::size_t room = left == SIZE_MAX ? left : left + 1;
        const ssize_t n = ::read(file.fd, chunk, room < sizeof chunk ? room : sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = failure(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() >= most) {
            text.resize(most);
            break;
        }
        if (text.size() > largest) {
            error = largerError(largest);
            return std::nullopt;
        }
    }
    return text;
}

} // namespace

std::optional<std::string> readFile(const std::filesystem::path& path, std::size_t largest, std::string& error,
                                    Links links) {
    return readBytes(path, largest, error, links);
}

std::optional<std::string> readFileStart(const std::filesystem::path& path, std::size_t most, std::size_t largest,
                                         std::string& error, Links links) {
    return readBytes(path, largest, error, links, most);
}

bool syncFolderOf(const std::filesystem::path& file) {
    const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool plainFileOrNothing(const std::filesystem::path& path, std::string& error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        error = openError(path, errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    error = kindError(st.st_mode);
    return false;
}

} // namespace vigil
