#!/usr/bin/env bash
# The kill test at length: the game killed N times in all at random moments of its runs (a random
# store step, a random time, a random step of the save's worker), beside the kills at every step
# of every whole-record write and of the worker's first rounds.
# Usage: scripts/killtest.sh [N]   (default 1000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kills=${1:-1000}
"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=ON >/dev/null
# The suite's three runs share the N kills.
VIGIL_KILLS=$(( (kills + 2) / 3 )) exec "$root/build/tests/save_tests" --gtest_filter='Runs/KillTest.*'
