#!/usr/bin/env bash
# Sets everything up and runs the tests: once in a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded parts under ThreadSanitizer, the JSON reader's fuzzer
# for 20 seconds, then the benchmarks briefly so they cannot rot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${VIGIL_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Said outright: play.sh builds in the same folder with the tests off, and CMake would keep that.
# Without tests ctest finds none and passes, so none found is a failure here.
"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=ON -DVIGIL_BENCHMARKS=ON
# The sources' formatting (scripts/format.sh), once the set-up has installed clang-format 14: it
# takes a second. VIGIL_FORMAT_CHECK=off leaves it out.
if [[ "${VIGIL_FORMAT_CHECK:-on}" != off ]]; then "$root/scripts/format.sh" --check; fi
(cd "$root/build" && ctest --output-on-failure --no-tests=error -j "$jobs")

# Line tables are all a sanitizer's report needs (file and line of every frame); without the
# rest of the debug information this build compiles in about three quarters of the time.
"$root/scripts/setup.sh" "$root/build-sanitize" -DVIGIL_SANITIZE=ON -DVIGIL_TESTS=ON -DVIGIL_BENCHMARKS=OFF \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure --no-tests=error -j "$jobs")

# The save's worker, the sound stream, the film process's reaper and the video worker under
# ThreadSanitizer: some five minutes on two cores from a clean clone, build included.
VIGIL_JOBS=$jobs "$root/scripts/tsan.sh"

# The one JSON reader under libFuzzer for a short while: it builds from three files, so this
# costs well under a minute (scripts/fuzz.sh installs clang the first time).
"$root/scripts/fuzz.sh" json "${VIGIL_FUZZ_SECONDS:-20}" >"$root/build/fuzz-json.log" 2>&1 ||
    { tail -40 "$root/build/fuzz-json.log"; echo "tests: the JSON reader's fuzzer failed (its input is in fuzz/regressions/json)"; exit 1; }

"$root/build/bench/vigil_bench" --benchmark_min_time=0.01 >/dev/null
"$root/build/bench/vigil_store_bench" --benchmark_min_time=0.01 --benchmark_filter=OnDisk >/dev/null
echo "tests: all passed (normal, address and thread sanitizer builds)"
