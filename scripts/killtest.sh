#!/usr/bin/env bash
# The kill test at length: the game killed N times at random moments in each of its runs, beside
# the kills at every step of every whole-record write that the suite makes anyway.
# Usage: scripts/killtest.sh [N]   (default 1000)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kills=${1:-1000}
"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=ON >/dev/null
# The suite's two runs share the N kills.
VIGIL_KILLS=$(( (kills + 1) / 2 )) exec "$root/build/tests/save_tests" --gtest_filter='Runs/KillTest.*'
