#!/usr/bin/env bash
# Sets everything up and runs the tests: once in a normal build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the benchmarks briefly so they cannot rot.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/setup.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs")

"$root/scripts/setup.sh" "$root/build-sanitize" -DVIGIL_SANITIZE=ON -DVIGIL_BENCHMARKS=OFF
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

"$root/build/bench/vigil_bench" --benchmark_min_time=0.01 >/dev/null
echo "tests: all passed (normal and sanitizer builds)"
