#!/usr/bin/env bash
# The benchmarks measured the way the README's figures are: pinned to one core, several
# repetitions, medians; the results are written as JSON (build/bench.json) and the README's table
# of figures is made again from them. `vigil simulate` (eight runs side by side) is timed on the
# cores of VIGIL_SIM_CORES (default: the benchmark's core and the two after it) into
# build/simulate.json. On a shared machine, keep the cores for the measurement quiet and say the
# load beside the figures (the table does).
# Usage: scripts/bench.sh [CORE] [REPETITIONS]   (defaults: core 12, 5 repetitions)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
core=${1:-12}
reps=${2:-5}
last=$(($(nproc) - 1))
sim_cores=${VIGIL_SIM_CORES:-$core-$((core + 2 > last ? last : core + 2))}

"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=ON -DVIGIL_BENCHMARKS=ON
taskset -c "$core" "$root/build/bench/vigil_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$root/build/bench.json" --benchmark_out_format=json
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
walls=()
for ((i = 0; i < reps; i++)); do
    start=$EPOCHREALTIME
    taskset -c "$sim_cores" "$root/build/src/vigil" simulate --data "$root/data" --policy steady --hours 10 \
        --runs 8 --jobs 8 --out "$out/report" >/dev/null 2>&1
    walls+=("$start:$EPOCHREALTIME")
done
python3 - "$root/build/simulate.json" "$sim_cores" "${walls[@]}" <<'PY'
import json, os, statistics, sys
path, cores = sys.argv[1], sys.argv[2]
walls = [float(b) - float(a) for a, b in (w.split(":") for w in sys.argv[3:])]
json.dump({"command": "vigil simulate --policy steady --hours 10 --runs 8 --jobs 8", "cores": cores,
           "wall_seconds": walls, "median_wall_seconds": statistics.median(walls),
           "load_avg": list(os.getloadavg())}, open(path, "w"), indent=1)
PY
python3 "$root/tools/benchTable.py" "$root/build/bench.json" "$root/README.md"
echo "bench: figures written to README.md from build/bench.json and build/simulate.json"
