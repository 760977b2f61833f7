// A film decoder gone bad, for the tests: it starts as the real one does (started by the game with
// its sockets), locks itself down the same way, then does what a decoder broken by a hostile film
// might try (VIGIL_TRESPASS: open, connect, socket, exec, fork, signal the game or map a descriptor). The lockdown must
// end it there.

#include "platform/video/ffmpeg/filmSandbox.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

int main() {
    std::string why;
    if (!vigil::lockDownFilmDecoder(why)) {
        std::fprintf(stderr, "lockdown failed: %s\n", why.c_str());
        return 3;
    }
    const char* trespass = std::getenv("VIGIL_TRESPASS");
    const std::string what = trespass ? trespass : "";
    if (what == "open") {
        if (::open("/etc/hostname", O_RDONLY | O_CLOEXEC) >= 0) return 4;
    } else if (what == "socket") {
        if (::socket(AF_INET, SOCK_STREAM, 0) >= 0) return 4;
    } else if (what == "connect") {
        // A socket it kept from before would still not reach anywhere.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(80);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(vigil::kFilmControlFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return 4;
    } else if (what == "exec") {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        ::execv("/bin/true", argv);
    } else if (what == "fork") {
        if (::fork() >= 0) return 4;
    } else if (what == "signal") {
        // The game is a process of the same user: a signal to it (0 only asks whether one may).
        if (::syscall(SYS_tgkill, ::getppid(), ::getppid(), 0) == 0) return 4;
    } else if (what == "map") {
        // The socket it was handed, mapped as a file would be.
        if (::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, vigil::kFilmControlFd, 0) != MAP_FAILED) return 4;
    } else if (what == "read") {
        // What it was not handed: the game's terminal.
        char c;
        if (::read(0, &c, 1) >= 0) return 4;
    }
    return 5; // the call was refused without killing it: the lockdown is too soft
}
