#!/usr/bin/env bash
# Records a session played in a real window under Xvfb with real input (xdotool clicks and keys),
# replays it headless, and checks that the replay ends with the same save and the same hashes;
# then replays it against changed data, which must stop at the first second that differs.
# Needs xvfb, xdotool and openbox (Debian packages). Not part of the test suite: it needs a display.
# Usage: scripts/record-replay.sh [BUILD_DIR] [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-"$root/build"}
work=${2:-$(mktemp -d)}
vigil="$build/src/vigil"
for tool in Xvfb xdotool openbox; do
    command -v "$tool" >/dev/null || { echo "record-replay: $tool is missing (apt-get install xvfb xdotool openbox)" >&2; exit 2; }
done
[[ -x "$vigil" ]] || { echo "record-replay: no $vigil; build first" >&2; exit 2; }
mkdir -p "$work"

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
sleep 0.5

export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/xdg"
"$vigil" --save "$work/window.db" --record "$work/session.vrec" --window 800x720 >"$work/window.log" 2>&1 &
game=$!
window=$(xdotool search --sync --name Vigil | head -1)
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
# The title's CONTINUE (virtual 80,80 at five pixels a pixel) once its opening fade is over (the
# fade takes every tap until then), the dialogue, then the fight.
sleep 12
xdotool mousemove --window "$window" 400 400 click 1
sleep 1
xdotool mousemove --window "$window" 400 400 click 1
sleep 5
for _ in $(seq 40); do xdotool mousemove --window "$window" 400 300 click 1; sleep 0.3; done
for _ in $(seq 150); do xdotool mousemove --window "$window" 500 300 click 1; sleep 0.12; done
xdotool key --window "$window" space
sleep 1
# Escape with nothing to close pauses; Q quits from the pause.
xdotool key --window "$window" Escape
sleep 1
xdotool key --window "$window" q
wait "$game" || true
echo "record-replay: recorded $(grep -c '^f' "$work/session.vrec") frames in $work/session.vrec"

"$vigil" --headless --replay "$work/session.vrec" --report "$work/replay.json"
"$vigil" save dump --save "$work/window.db" >"$work/window.dump"
python3 - "$work/replay.json" >"$work/replay.dump" <<'EOF'
import json, sys
store = json.load(open(sys.argv[1]))["store"]
for key in sorted(store):
    value = store[key]
    print(key, "int" if isinstance(value, int) else "text", value, sep="\t")
EOF
diff "$work/window.dump" "$work/replay.dump"
echo "record-replay: the replay ends with the window's save"

rm -rf "$work/data" && cp -r "$root/data" "$work/data"
sed -i 's/"defaultHp": 8,/"defaultHp": 9,/' "$work/data/prefabs/enemy_slime.json"
if "$vigil" --headless --replay "$work/session.vrec" --data "$work/data" 2>"$work/changed.err"; then
    echo "record-replay: the replay against changed data did not notice" >&2
    exit 1
fi
grep "replay: second" "$work/changed.err"
echo "record-replay: all as expected"
