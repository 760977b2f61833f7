#!/usr/bin/env bash
# The reports of every shipped script, made headless with a fixed seed and a fresh save, so two
# builds can be compared byte for byte: `scripts/golden.sh OUT` before and after a change, then
# `diff -r`. Each script runs as it is and again after `--scene scene_1`; the soak runs 1800 s at
# two widths and two seeds. Wall-clock seconds are left out of the reports, as they differ run to run.
# Usage: scripts/golden.sh OUT_DIR [VIGIL_BINARY]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:?usage: scripts/golden.sh OUT_DIR [VIGIL_BINARY]}
vigil=${2:-"$root/build/src/vigil"}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() { # name, then the arguments after the common ones
    local name=$1; shift
    local dir="$work/$name"
    mkdir -p "$dir"
    "$vigil" --data "$root/data" --headless --save "$dir/save.db" --report "$dir/report.json" "$@" \
        >/dev/null 2>&1 || true
    if [[ -f "$dir/report.json" ]]; then
        python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); r.pop("wall_seconds",None); json.dump(r,open(sys.argv[2],"w"),indent=1,sort_keys=True)' \
            "$dir/report.json" "$out/$name.json"
    else
        echo "no report" >"$out/$name.json"
    fi
}

for script in "$root"/tests/scripts/*.txt; do
    name=$(basename "$script" .txt)
    [[ $name == soak ]] && continue
    run "$name" --seconds 400 --seed 1 --script "$script" &
    run "$name.scene_1" --seconds 400 --seed 1 --script "$script" --scene scene_1 &
    wait
done
for width in 160 320; do
    for seed in 1 2; do
        run "soak.w$width.s$seed" --seconds 1800 --seed "$seed" --width "$width" --script "$root/tests/scripts/soak.txt" &
    done
done
wait
(cd "$out" && sha256sum ./*.json) >"$out/SUMS"
echo "golden: $(ls "$out"/*.json | wc -l) reports in $out"
