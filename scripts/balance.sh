#!/usr/bin/env bash
# Makes the committed balance report, docs/balance/: the shipped policies played from a fresh save
# with fixed seeds (8 runs of 10 hours each; idle 2 runs of 2 hours), and, when a git revision is
# given, each policy's report against the game's data as it was at that revision, on the same axes.
# The charts need gnuplot (Debian's gnuplot-nox); without it the rest is written all the same.
# Usage: scripts/balance.sh [BEFORE_REV]       (BUILD_DIR defaults to build/, JOBS to the cores)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-"$root/build"}
jobs=${JOBS:-$(nproc)}
vigil="$build/src/vigil"
out="$root/docs/balance"
[[ -x "$vigil" ]] || { echo "balance: no $vigil; build first" >&2; exit 2; }
command -v gnuplot >/dev/null || echo "balance: gnuplot is missing (apt-get install gnuplot-nox): no charts" >&2

before=""
if [[ $# -ge 1 ]]; then
    before=$(mktemp -d)
    trap 'rm -rf "$before"' EXIT
    git -C "$root" archive "$1" data | tar -x -C "$before"
fi

play() { # NAME POLICY HOURS RUNS DATA OUT
    nice -n 10 "$vigil" simulate --data "$5" --policy "$root/data/policies/$2.json" --hours "$3" --runs "$4" \
        --jobs "$jobs" --seed 1 --out "$6" </dev/null
    rm -rf "$6/runs"
}

rm -rf "$out"
mkdir -p "$out"
for p in steady casual optimal idle; do
    hours=10 runs=8
    [[ $p == idle ]] && hours=2 runs=2
    play "$p" "$p" "$hours" "$runs" "$root/data" "$out/$p"
    if [[ -n "$before" ]]; then
        # Labelled by their folders: "before-steady" against "steady".
        play "$p" "$p" "$hours" "$runs" "$before/data" "$before/before-$p"
        "$vigil" simulate --compare "$before/before-$p" "$out/$p" --out "$out/$p-before-after" </dev/null
    fi
done
echo "balance: the report is in $out (open $out/steady/index.html)"
