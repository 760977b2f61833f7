#!/usr/bin/env bash
# Fuzzes one target with clang's libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer
# (float-to-int conversions checked too), in a build folder of its own.
# Usage: scripts/fuzz.sh TARGET [SECONDS]   TARGET: scene, script, save, filmWire, filmIndex or json (default 60 seconds)
# Inputs it finds new paths with stay in build-fuzz/corpus-TARGET; an input that makes it fail is
# written to fuzz/regressions/TARGET/, where the ordinary test suite replays it from then on.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:?usage: scripts/fuzz.sh scene|script|save|filmWire|filmIndex|json [SECONDS]}
seconds=${2:-60}
case "$target" in scene|script|save|filmWire|filmIndex|json) ;; *) echo "fuzz.sh: unknown target $target (scene, script, save, filmWire, filmIndex, json)" >&2; exit 2;; esac

need=()
for pkg in clang libclang-rt-14-dev; do
    [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true) == "install ok installed" ]] || need+=("$pkg")
done
if ((${#need[@]})); then
    sudo=(); [[ $(id -u) -eq 0 ]] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

build="$root/build-fuzz"
CXX=clang++ VIGIL_TARGET="fuzz_$target" "$root/scripts/setup.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DVIGIL_FUZZ=ON \
    -DVIGIL_TESTS=OFF -DVIGIL_BENCHMARKS=OFF >/dev/null

work="$build/corpus-$target"
mkdir -p "$work" "$root/fuzz/regressions/$target"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 -print_final_stats=1 \
    -artifact_prefix="$root/fuzz/regressions/$target/" "$work" "$root/fuzz/corpus/$target"
