#!/usr/bin/env bash
# The game as a desktop player meets it: a real window under Xvfb with openbox, driven by real
# clicks and keys from xdotool. A check for developers (CI has no display); it needs the Debian
# packages xvfb, openbox, xdotool, x11-utils and imagemagick, and a built game.
#
#   scripts/desktop-check.sh [BUILD_DIR] [--stage]
#
# Checks that NEW GAME over a save with progress asks and NO keeps the save; that Escape pauses
# and again resumes; that another window taking the focus pauses and the pause stays when the
# focus comes back (see the screenshots); that Escape resumes and Escape then Q quits. With --stage it also plays stage 1 with the
# keyboard alone (space to strike, N to leave the upgrade panel): about two and a half minutes.
# Screenshots of each step go to the output folder it names.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
vigil=$build/src/vigil
data=$here/data
out=$(mktemp -d /tmp/vigil-desktop-XXXXXX)
for tool in Xvfb openbox xdotool xmessage import; do
    command -v $tool >/dev/null || { echo "desktop-check: $tool is missing"; exit 2; }
done
[[ -x $vigil ]] || { echo "desktop-check: no game at $vigil"; exit 2; }

display=:$((70 + RANDOM % 20))
Xvfb $display -screen 0 1024x768x24 >/dev/null 2>&1 & xpid=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & wmpid=$!
sleep 1
export DISPLAY=$display XDG_DATA_HOME=$out SDL_AUDIODRIVER=dummy
failures=0
check() { if eval "$2"; then echo "ok    $1"; else echo "FAIL  $1"; failures=$((failures + 1)); fi; }
shot() { import -window root "$out/$1.png" 2>/dev/null; }
stored() { "$vigil" save dump --save "$out/save.db" | awk -v k="$1" '$1 == k { print $3 }'; }
start() {
    "$vigil" --data "$data" --save "$out/save.db" --window 480x432 "$@" >"$out/run.log" 2>&1 & game=$!
    sleep 10
    win=$(xdotool search --name '^Vigil$' | head -1)
    xdotool windowactivate --sync "$win"; sleep 0.5
}
key() { xdotool key --window "$win" "$1"; sleep "${2:-0.5}"; }
# A point of the 160 x 144 virtual screen, three window pixels each.
click() { xdotool mousemove --window "$win" $(($1 * 3)) $(($2 * 3)) click 1; sleep 0.5; }

# A save with progress: 777 coins.
# (A script is a plain file: the game reads no pipe, so no <(...) here.)
printf 'at 3.5 invoke HeroVariables giveReward 777\n' >"$out/reward.txt"
"$vigil" --data "$data" --headless --seconds 4 --save "$out/save.db" --script "$out/reward.txt" >/dev/null 2>&1
start
click 80 68 # NEW GAME
shot 1-asks
click 106 82 # NO
shot 2-after-no
check "NEW GAME asked and NO kept the save" '[[ $(stored currentCoins) == 777 ]]'
key Escape
shot 3-paused
key Escape
shot 4-resumed
xmessage -geometry 200x80+0+0 "another window" 2>/dev/null & other=$!
sleep 1
xdotool windowactivate --sync "$(xdotool search --class Xmessage | head -1)"; sleep 0.8
shot 5-focus-lost
xdotool windowactivate --sync "$win"; sleep 0.8
shot 6-focus-back
kill $other
key Escape
shot 7-resumed
key Escape
key q 1.5
check "Escape, then Q, quit from the pause" '! kill -0 $game 2>/dev/null'

if [[ ${2:-} == --stage ]]; then
    start --scene scene_1
    for ((i = 0; i < 900; ++i)); do xdotool key --window "$win" space; sleep 0.15; done
    shot 8-upgrade-panel
    key n 2
    shot 9-next-stage
    check "stage 1 played with the keyboard alone" '[[ $(stored kill_count) -ge 21 && $(stored stageNum) -ge 1 ]]'
    kill $game 2>/dev/null
fi

kill $wmpid $xpid 2>/dev/null
echo "screenshots in $out"
exit $((failures > 0))
