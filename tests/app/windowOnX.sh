#!/usr/bin/env bash
# The window as a desktop places it: a real X server (Xvfb, 1280x800) with a window manager
# (openbox). A place and size remembered on a larger screen, and --window 1280x576 with a
# remembered x of 400, must leave the whole window, frame included, on the screen; the window's
# WM_CLASS must be the desktop entry's StartupWMClass, so a dock matches it to its launcher.
# Exits 77 (skipped) without Xvfb, openbox, xdotool or xprop (Debian: xvfb, openbox, xdotool,
# x11-utils).
#
#   windowOnX.sh VIGIL DATA_DIR DESKTOP_ENTRY
set -u
vigil=$1 data=$2 entry=$3
for tool in Xvfb openbox xdotool xprop xwininfo; do
    command -v $tool >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
xpid=
game= wm=
# Only the processes started here, by their ids (an empty one is left out, never "kill 0").
trap 'for p in $game $wm $xpid; do kill "$p" 2>/dev/null; done' EXIT
# A display number no other server has (others may run side by side): a few tries.
for _ in 1 2 3 4 5; do
    display=:$((100 + RANDOM % 400))
    [[ -e /tmp/.X11-unix/X${display#:} ]] && continue
    Xvfb $display -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & xpid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
    kill -0 "$xpid" 2>/dev/null && break
    xpid=
done
[[ -n $xpid ]] || { echo "skipped: Xvfb does not start"; exit 77; }
export DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data SDL_AUDIODRIVER=dummy
openbox >/dev/null 2>&1 & wm=$!
sleep 1
failures=0
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }

# Starts the game with these settings and arguments, and leaves $win its window.
start() {
    mkdir -p "$work/config/vigil"
    printf '%s\n' "$1" >"$work/config/vigil/settings.json"
    shift
    "$vigil" --data "$data" --save "$work/save.db" --mute --scene scene_enter "$@" >"$work/run.log" 2>&1 & game=$!
    win=
    for _ in $(seq 100); do
        win=$(xdotool search --name '^Vigil$' 2>/dev/null | head -1)
        [[ -n $win ]] && break
        sleep 0.1
    done
    sleep 2 # the desktop frames and maps it; the game fits it to the screen
}
stop() {
    [[ -n $game ]] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
    game=
}

# The frame's rectangle on the screen: the inside's place and size with the frame's extents.
inside_screen() { # what
    [[ -n $win ]] || { fail "$1: no window"; return; }
    # xwininfo's absolute place is the inside's (xdotool's adds the frame once more).
    local info X Y WIDTH HEIGHT
    info=$(xwininfo -id "$win")
    X=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
    WIDTH=$(awk '/^ *Width:/ { print $NF }' <<<"$info")
    HEIGHT=$(awk '/^ *Height:/ { print $NF }' <<<"$info")
    local l=0 r=0 t=0 b=0 ext
    ext=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -o '[0-9, ]*$')
    [[ -n $ext ]] && IFS=', ' read -r l r t b <<<"$ext"
    local left=$((X - l)) top=$((Y - t)) right=$((X + WIDTH + r)) bottom=$((Y + HEIGHT + b))
    if ((left < 0 || top < 0 || right > 1280 || bottom > 800)); then
        fail "$1: the frame reaches $left,$top to $right,$bottom on a 1280x800 screen"
    else
        echo "ok    $1: $left,$top to $right,$bottom"
    fi
}

start '{"window_width": 1440, "window_height": 1296, "window_x": 400, "window_y": 20}'
inside_screen "a place and size kept on a 1920x1080 screen"
class=$(xprop -id "$win" WM_CLASS 2>/dev/null)
wanted=$(sed -n 's/^StartupWMClass=//p' "$entry")
if [[ $class =~ \"([^\"]*)\",\ \"([^\"]*)\" ]] && [[ ${BASH_REMATCH[2]} == "$wanted" ]]; then
    echo "ok    WM_CLASS $class matches StartupWMClass=$wanted"
else
    fail "WM_CLASS is $class, the desktop entry says StartupWMClass=$wanted"
fi
stop

start '{"window_x": 400, "window_y": 100}' --window 1280x576
inside_screen "--window 1280x576 with a remembered x of 400"
stop

((failures == 0)) || { echo "see $work/run.log"; exit 1; }
rm -rf "$work"
