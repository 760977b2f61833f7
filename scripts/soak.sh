#!/usr/bin/env bash
# The soak: the headless game plays tests/scripts/soak.txt on a real save for HOURS of wall time
# (days of game time: the headless frame is not paced), while its resident memory is sampled.
# Prints "wall seconds, game seconds reached, resident kB" lines, then the growth per game hour.
# Usage: scripts/soak.sh [HOURS]   (default 1; fractions such as 0.01 work)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
hours=${1:-1}
"$root/scripts/setup.sh" "$root/build" >/dev/null
work=$(mktemp -d)
wall=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
every=$(( wall / 60 > 1 ? wall / 60 : 1 ))

nice -n 10 "$root/build/src/vigil" --data "$root/data" --headless --seconds 10000000 --seed 11 \
    --save "$work/save.db" --script "$root/tests/scripts/soak.txt" 2>"$work/log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
start=$(date +%s)
first="" last=""
echo "wall_s game_s rss_kB"
while kill -0 "$pid" 2>/dev/null; do
    now=$(( $(date +%s) - start ))
    rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
    game=$("$root/build/src/vigil" save dump --save "$work/save.db" 2>/dev/null | awk '$1 == "gametime" { print $3 }')
    [[ -n "$rss" ]] && echo "$now ${game:-0} $rss"
    # The baseline is taken an hour of game time in, once the pools have grown to a fight's size.
    [[ -z "$first" && -n "$rss" && ${game:-0} -ge 3600 ]] && first="$rss ${game:-0}"
    [[ -n "$rss" ]] && last="$rss ${game:-0}"
    (( now >= wall )) && break
    sleep "$every"
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
errors=$(grep -c '^\[error\]' "$work/log" || true)
echo "errors logged: $errors"
if [[ -n "$first" && -n "$last" ]]; then
    read -r r0 g0 <<<"$first"
    read -r r1 g1 <<<"$last"
    awk -v r0="$r0" -v r1="$r1" -v g0="$g0" -v g1="$g1" 'BEGIN {
        h = (g1 - g0) / 3600; if (h <= 0) { print "too short to measure growth"; exit }
        printf "resident memory: %d kB to %d kB over %.1f game hours: %.2f kB per game hour\n", r0, r1, h, (r1 - r0) / h }'
fi
[[ "$errors" == 0 ]]
