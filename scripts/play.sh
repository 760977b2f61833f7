#!/usr/bin/env bash
# Sets everything up and plays. Arguments go to the game (see `vigil --help`).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" "$root/build" -DVIGIL_TESTS=OFF -DVIGIL_BENCHMARKS=OFF
exec "$root/build/src/vigil" "$@"
