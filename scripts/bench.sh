#!/usr/bin/env bash
# The benchmarks measured the way the README's figures are: pinned to one core, several
# repetitions, medians; the results are written as JSON (build/bench.json) and the README's table
# of figures is made again from them.
# Usage: scripts/bench.sh [CORE] [REPETITIONS]   (defaults: core 2, 5 repetitions)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
core=${1:-2}
reps=${2:-5}

"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=ON -DVIGIL_BENCHMARKS=ON
taskset -c "$core" "$root/build/bench/vigil_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$root/build/bench.json" --benchmark_out_format=json
python3 "$root/tools/benchTable.py" "$root/build/bench.json" "$root/README.md"
echo "bench: figures written to README.md from build/bench.json"
