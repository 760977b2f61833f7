#!/usr/bin/env bash
# The mix in a fight, measured: a minute of fast tapping with both skills in stage 5, played in a
# real window under Xvfb with SDL's disk audio driver writing what the mixer sends the device,
# three times: music alone, effects alone, both. Prints each one's RMS and peak (sox) and the
# effects' lead over the music; the effects should stand about 6 dB over it and the peak stay at
# or under -1 dBFS. A check for developers; it needs the Debian packages xvfb and sox, and a
# built game. The device runs in 32-bit floats, so that is how the raw files are read.
#
#   scripts/mix-check.sh [BUILD_DIR]
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
vigil=$build/src/vigil
for tool in Xvfb sox; do
    command -v $tool >/dev/null || { echo "mix-check: $tool is missing"; exit 2; }
done
[[ -x $vigil ]] || { echo "mix-check: no game at $vigil"; exit 2; }
out=$(mktemp -d /tmp/vigil-mix-XXXXXX)

# A knight who survives the minute with both skills to use: levels bought at no price. The music
# starts as the title would have started it.
cat >"$out/fight.txt" <<'EOF'
at 0 invoke HeroVariables ContinueGame
at 0 invoke HeroVariables playIntroBg
at 0.1 invoke HeroVariables increaseSkillHeal 0 0
at 0.1 invoke HeroVariables increaseSkillDamage 0 0
every 0.02 invoke HeroVariables increaseHp 0 from 0.2 until 1.5
every 0.02 invoke HeroVariables increaseSp 0 from 0.2 until 1.0
every 0.12 tap AttackBtn from 3 until 63
every 0.7 key 1 from 3 until 63
every 0.9 key 2 from 3.3 until 63
at 64 quit
EOF

display=:$((90 + RANDOM % 9))
Xvfb $display -screen 0 1024x768x24 >/dev/null 2>&1 & xpid=$!
trap 'kill $xpid 2>/dev/null' EXIT
sleep 1

measure() { # name, music on, effects on
    local dir=$out/$1
    mkdir -p "$dir/config/vigil" "$dir/data"
    printf '{"music_volume": 100, "effects_volume": 100, "music_on": %s, "effects_on": %s, "ads": false, "pause_on_focus_loss": false}\n' \
        "$2" "$3" >"$dir/config/vigil/settings.json"
    DISPLAY=$display XDG_CONFIG_HOME=$dir/config XDG_DATA_HOME=$dir/data SDL_AUDIODRIVER=disk \
        SDL_DISKAUDIOFILE=$dir/out.raw timeout 120 "$vigil" --data "$here/data" --save "$dir/save.db" \
        --scene scene_5 --script "$out/fight.txt" >"$dir/run.log" 2>&1
    # The fight from its third second to its last, past the scene's fade and its first steps.
    sox -t raw -r 44100 -e floating-point -b 32 -c 2 "$dir/out.raw" -n trim 6 58 stat 2>&1 |
        awk -v name="$1" '/RMS     amplitude/ { rms = $3 } /Maximum amplitude/ { hi = $3 } /Minimum amplitude/ { lo = -$3 }
            END { peak = hi > lo ? hi : lo; printf "%-8s RMS %6.1f dBFS  peak %6.1f dBFS\n", name, 20 * log(rms) / log(10), 20 * log(peak) / log(10); print rms > "/dev/stderr" }' \
        2>"$dir/rms"
}
measure music true false
measure effects false true
measure both true true
awk -v m="$(cat "$out/music/rms")" -v e="$(cat "$out/effects/rms")" \
    'BEGIN { printf "effects over music: %.1f dB\n", 20 * log(e / m) / log(10) }'
echo "mix-check: files in $out"
