#pragma once

// What the save's proofs share: saves made as the game makes them, runs of the whole program in a
// forked child, and the store's contents as one comparable value.

#include "../app/runSupport.hpp"
#include "platform/core/log.hpp"
#include "platform/store/sqlite/sqliteStore.hpp"
#include "state/progressFormat.hpp"
#include "state/progressKeys.hpp"
#include "support/forkSafety.hpp"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace vigil::test {

using SaveValue = std::variant<std::int32_t, std::string>;
using SaveKeys = std::vector<std::pair<std::string, SaveValue>>;
/// A whole store, key by key, as it can be compared and kept in a set.
using Snapshot = std::map<std::string, SaveValue>;

/// A save that continue accepts: the initial record, then `keys` over it.
inline void prepareSave(const std::filesystem::path& file, const SaveKeys& keys) {
    Log log;
    log.quiet(true);
    auto store = openSaveStore(file, log, &progressFormat());
    writeInitialRecord(*store, kTagValid);
    for (const auto& [key, value] : keys) {
        if (const auto* n = std::get_if<std::int32_t>(&value))
            store->setInt(key, *n);
        else
            store->setString(key, std::get<std::string>(value));
    }
}

inline Snapshot snapshotOf(const std::vector<Store::Entry>& entries) {
    Snapshot s;
    for (const auto& e : entries) s.emplace(e.key, e.value);
    return s;
}

/// Every file in `dir` with a digest of its bytes: what a reading of the save must leave as it was.
inline std::map<std::string, std::size_t> filesIn(const std::filesystem::path& dir) {
    std::map<std::string, std::size_t> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file()) {
            out[e.path().filename().string()] = static_cast<std::size_t>(e.symlink_status().type());
            continue;
        }
        // Read in one go: the log is megabytes, and a sanitized build reads byte by byte slowly.
        std::string bytes(static_cast<std::size_t>(e.file_size()), '\0');
        std::ifstream(e.path(), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out[e.path().filename().string()] = std::hash<std::string>{}(bytes) ^ bytes.size();
    }
    return out;
}

/// Runs `body` in a forked child that leaves through _exit, its log lines gone (or kept in
/// `lines`); its wait status. Only from a process of one thread: a child forked while another
/// thread runs (a store's worker) may find a lock that thread held taken for ever (the
/// allocator's, under the sanitizers) and hang. Run the program itself (`runProgram`) instead.
inline int inChild(const std::function<int()>& body, const std::filesystem::path& lines = "/dev/null") {
    if (const int threads = ownThreads(); threads != 1) {
        ADD_FAILURE() << "inChild with " << threads << " threads running: the child could hang";
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(lines.c_str(), "w", stderr)) _exit(98);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

/// Runs the program itself with `args`, its output and its lines in `said`; its wait status.
/// A child that only executes is safe to fork from a process of any number of threads.
inline int runProgram(const std::vector<std::string>& args, const std::filesystem::path& said) {
    std::vector<char*> argv{const_cast<char*>("vigil")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) _exit(98);
        ::execv(VIGIL_BINARY, argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

/// What a wait status says, for a message.
inline std::string statusText(int status) {
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exited with " + std::to_string(WEXITSTATUS(status));
}

/// The last lines of a file, for a message.
inline std::string tailOf(const std::filesystem::path& file, std::size_t bytes = 1500) {
    std::ifstream in(file, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return all.size() > bytes ? all.substr(all.size() - bytes) : all;
}

/// The arguments of a headless run of `script` on `save`, reporting to `report` when given.
inline std::vector<std::string> runArgs(const std::filesystem::path& save, const std::string& script,
                                        const std::string& seconds, const std::string& report = "") {
    std::vector<std::string> args{"--data", VIGIL_GAME_DATA_DIR, "--headless", "--seconds", seconds, "--seed", "3",
                                  "--save", save.string(),       "--script",   script};
    if (!report.empty()) args.insert(args.end(), {"--report", report});
    return args;
}

} // namespace vigil::test
