#!/usr/bin/env bash
# The threaded parts under ThreadSanitizer: the save's worker (the store, its log and backups, the
# flood), the sound stream (the mixer's feed from a film or the music), the film process's reaper
# and the video worker (a film decoded in the background, adverts fetched ahead). Builds in
# build-tsan, runs their tests, and prints how many ran and how many races were found; any race
# fails the script. scripts/test.sh (and so CI) runs it: on two cores from a clean clone its
# build takes some four and a half minutes and its tests half a minute.
# Usage: scripts/tsan.sh
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-tsan"
jobs=${VIGIL_JOBS:-$(nproc 2>/dev/null || echo 2)}
flags="-fsanitize=thread -g -O1 -fno-omit-frame-pointer -Wno-maybe-uninitialized"
"$root/scripts/setup.sh" "$build" -DVIGIL_TESTS=ON -DVIGIL_BENCHMARKS=OFF -DVIGIL_SANITIZE=OFF \
    "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" >/dev/null
tests='(^|/)(SqliteStoreTest|RedoLog|BrokenSaveTest|SaveNotice|StoreFlood|Backups|SaveRestore|SoundOutput|AudioFeed|SampleQueue|FfmpegVideo|FilmProcess|IntroFilm|RewardRig|RewardedVideo)\.'
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# halt_on_error: the first race fails its test; second_deadlock_stack for readable lock reports.
(cd "$build" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 exitcode=66 print_suppressions=1 suppressions=$root/scripts/tsan.supp" \
    ctest -R "$tests" -j "$jobs" --output-on-failure) >"$log" 2>&1 || status=$?
races=$(grep -c "WARNING: ThreadSanitizer" "$log" || true)
suppressed=$(grep -c "ThreadSanitizer: Matched" "$log" || true)
ran=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | awk '{print $NF}' | tail -1)
grep -E "WARNING: ThreadSanitizer|SUMMARY: ThreadSanitizer|\*\*\*Failed" "$log" | head -40 || true
echo "tsan: ${ran:-0} tests of the threaded parts, $races races ($suppressed runs met a suppression of scripts/tsan.supp)"
exit $status
