#include "platform/video/ffmpeg/filmSandbox.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sched.h>
#include <seccomp.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace vigil {

namespace {

// What decoding takes once the film is in memory: memory, threads and their locks, clocks and
// sleeps, the signals a thread uses on its way out, and the CPU count FFmpeg asks for. Names
// that a machine's kernel does not have are left out.
constexpr const char* kFreeCalls =
    "brk munmap mremap madvise futex set_robust_list get_robust_list rseq "
    "exit exit_group rt_sigreturn rt_sigprocmask rt_sigaction sigaltstack restart_syscall "
    "gettid getpid getppid clock_gettime clock_getres gettimeofday time "
    "nanosleep clock_nanosleep sched_yield sched_getaffinity getrandom "
    "poll ppoll close shutdown";

// Reads only from the game's two sockets; writes to them and to the error output.
constexpr const char* kReadCalls[] = {"read", "readv", "recvfrom", "recvmsg"};
constexpr const char* kWriteCalls[] = {"write", "writev", "sendto", "sendmsg"};

class Filter {
public:
    Filter() : ctx_(seccomp_init(SCMP_ACT_KILL_PROCESS)) {}
    ~Filter() {
        if (ctx_) seccomp_release(ctx_);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    bool ok() const { return ctx_ && rc_ == 0; }
    int rc() const { return ctx_ ? rc_ : -ENOMEM; }
    scmp_filter_ctx ctx() const { return ctx_; }

    // One rule; a call this kernel does not know (a negative pseudo-number) is skipped.
    template <typename... Args> void add(std::uint32_t action, const char* name, Args... args) {
        if (!ok()) return;
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr == __NR_SCMP_ERROR || nr < 0) return;
        rc_ = seccomp_rule_add(ctx_, action, nr, sizeof...(args), args...);
    }
    template <typename... Args> void allow(const char* name, Args... args) { add(SCMP_ACT_ALLOW, name, args...); }

    void set(scmp_filter_attr attr, std::uint32_t value) {
        if (ok()) rc_ = seccomp_attr_set(ctx_, attr, value);
    }

private:
    scmp_filter_ctx ctx_;
    int rc_ = 0;
};

} // namespace

bool lockDownFilmDecoder(std::string& why) {
    // No new privileges first: a filter cannot be loaded without it, and nothing run later
    // (were anything let run) could gain rights through a set-user-ID file.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no new privileges refused: ") + std::strerror(errno);
        return false;
    }
    Filter f;
    std::istringstream free(kFreeCalls);
    for (std::string name; free >> name;) f.allow(name.c_str());
    for (const char* name : kReadCalls)
        for (int fd : {kFilmControlFd, kFilmSoundFd})
            f.allow(name, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
    for (const char* name : kWriteCalls)
        for (int fd : {2, kFilmControlFd, kFilmSoundFd})
            f.allow(name, SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd)));
#if defined(__SANITIZE_ADDRESS__)
    // Under the sanitizers their runtime tells readable memory from unreadable by writing it
    // into a pipe of its own: that pipe, and only descriptors past the decoder's, are let be.
    f.allow("pipe2");
    for (const char* name : {"read", "write"})
        f.allow(name, SCMP_A0(SCMP_CMP_GT, static_cast<scmp_datum_t>(kFilmSoundFd)));
#endif
    // Signals to its own threads only (a thread's way out, abort): the game is another process
    // of the same user, and a decoder let signal any group could stop or kill it.
    f.allow("tgkill", SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid())));
    // Memory that holds no file and can never run code.
    f.allow("mmap", SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0),
            SCMP_A3(SCMP_CMP_MASKED_EQ, MAP_ANONYMOUS, MAP_ANONYMOUS));
    f.allow("mprotect", SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0));
    // Threads, never processes. clone3 hides its flags in memory a filter cannot read: it is
    // refused as unknown, and the C library falls back on clone.
    f.allow("clone", SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD));
    f.add(SCMP_ACT_ERRNO(ENOSYS), "clone3");
    // Every thread already running is held to it as well as those to come.
    f.set(SCMP_FLTATR_CTL_TSYNC, 1);
    if (!f.ok()) {
        why = std::string("the decoder's filter could not be made: ") + std::strerror(-f.rc());
        return false;
    }
    if (const int rc = seccomp_load(f.ctx()); rc != 0) {
        why = std::string("the decoder's filter was refused: ") + std::strerror(-rc);
        return false;
    }
    return true;
}

} // namespace vigil
