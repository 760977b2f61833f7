#!/usr/bin/env bash
# The power-cut test at length: N simulated power cuts in all (at random times, inside whole
# records, at every step of the save's worker, at the database file's writes and syncs), each
# judged for a sound save, a prefix of the writes, at most a quarter second lost and a clean
# restart. The shards run side by side; each prints its figures. Unlike the suite, it holds every
# cut to the quarter second even when the machine is too busy to run the save's worker on time:
# run it on a quiet machine.
# Usage: scripts/powertest.sh [N]   (default 1000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cuts=${1:-1000}
jobs=${VIGIL_JOBS:-$(nproc 2>/dev/null || echo 2)}
"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=ON >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
(cd "$root/build" && VIGIL_CUTS=$cuts ctest -R 'Shards/PowerCutTest' -j "$jobs" --output-on-failure -V) >"$out" 2>&1 || status=$?
grep -E 'Failure|damaged:|no prefix|lost [0-9]+ writes|the restart said' "$out" || true
python3 - "$out" <<'PY'
import re, sys
cuts = damaged = unclean = lossy = 0
worst = 0.0
for line in open(sys.argv[1]):
    m = re.search(r"shard \d+: (\d+) power cuts, (\d+) damaged saves, (\d+) unclean restarts; (\d+) cuts lost writes, the oldest made ([\d.e+-]+) ms", line)
    if m:
        cuts += int(m[1]); damaged += int(m[2]); unclean += int(m[3]); lossy += int(m[4]); worst = max(worst, float(m[5]))
print(f"powertest: {cuts} power cuts, {damaged} damaged saves, {unclean} unclean restarts; "
      f"{lossy} cuts lost writes, at most {worst:.1f} ms of them (the promise: 250)")
PY
exit $status
