#pragma once

// Whether this process may fork a child that goes on running code (not one that only executes
// another program): a child forked while another thread runs may find a lock that thread held
// (the allocator's, under the sanitizers) taken for ever, and hang.

#include <filesystem>

namespace vigil::test {

/// Threads the test's own code runs: those of the process, less ThreadSanitizer's own background
/// thread, which its runtime makes and keeps safe across a fork.
inline int ownThreads() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
#if defined(__SANITIZE_THREAD__)
    if (n > 1) --n;
#endif
    return n;
}

} // namespace vigil::test
