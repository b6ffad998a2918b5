#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Where the real game's windows go when a Wayland compositor (weston, headless)
# runs beside an X server (the private desktop): to the X display, unless the
# player names a Qt platform; natively to Wayland when there is no X display.
#
# Usage: tests/e2e/test_wayland.sh GAME_BINARY
set -euo pipefail
game=$(realpath "$1")
source "$(dirname "$0")/../desktop/desktop.sh"
# shellcheck source=SCRIPTDIR/../values.sh
source "$(dirname "$0")/../values.sh"

epoch=$test_clock
main_title=$test_main_title
stake_title=$test_stake_title
# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "$0")/../checks.sh"
weston_pid=

cleanup() {
    if [[ -n $weston_pid ]]; then
        kill -TERM "$weston_pid" 2>/dev/null || true
        wait "$weston_pid" 2>/dev/null || true
        weston_pid=
    fi
    desktop_cleanup
}

desktop_start
trap cleanup EXIT
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM

# The compositor, in a runtime folder of its own, with the debug protocol on
# so that weston-debug can list the windows it shows.
runtime=$DESKTOP_TMP/runtime
mkdir -m 700 "$runtime"
wayland="wayland-tambrel"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
    weston --backend=headless-backend.so --socket="$wayland" --idle-time=0 --debug \
    --log="$DESKTOP_TMP/weston.log" </dev/null >"$DESKTOP_TMP/weston.out" 2>&1 &
weston_pid=$!

# Weston's scene graph: one line per view, naming its client's process and,
# for a window, its title.
scene_graph() {
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$wayland" \
        timeout 10 weston-debug scene-graph 2>/dev/null
}

# Whether weston shows a window titled TITLE of process PID. awk reads the
# scene graph to its end: under pipefail, a `| grep -q` that has its match
# before the writer's last line fails the pipeline by SIGPIPE.
on_wayland() { # PID TITLE
    scene_graph | awk -v pid="PID $1," -v title="top-level window '$2'" \
        'index($0, pid) && index($0, title) { found = 1 } END { exit !found }'
}

# Waits until weston shows window TITLE of process PID.
wait_on_wayland() { # PID TITLE
    local deadline=$((SECONDS + DESKTOP_TIMEOUT))
    until on_wayland "$1" "$2"; do
        if ((SECONDS >= deadline)) || ! kill -0 "$1" 2>/dev/null; then
            fail "weston never showed \"$2\"; its windows:"
            scene_graph | grep -F "top-level" >&2 || true
            echo "the game's errors:" >&2
            tail -20 "$DESKTOP_ERR" >&2
            return 1
        fi
        sleep 0.1
    done
}

deadline=$((SECONDS + DESKTOP_TIMEOUT))
until grep -q "^Output" <<<"$(scene_graph)"; do
    if ((SECONDS >= deadline)) || ! kill -0 "$weston_pid" 2>/dev/null; then
        echo "weston did not start:" >&2
        tail -20 "$DESKTOP_TMP/weston.out" "$DESKTOP_TMP/weston.log" >&2
        exit 1
    fi
    sleep 0.1
done

folder=$(mktemp -d "$DESKTOP_TMP/play.XXXX")
printf 0 >"$folder/data.dm"
printf 20 >"$folder/via.pb"

# Starts the game as in a Wayland session, with both displays named and
# QT_QPA_PLATFORM unset; ENV... goes to env(1) before that, to unset DISPLAY or
# to name a Qt platform. Sets pid.
start_game() { # [ENV...]
    desktop_start_program "$folder" "$epoch" env -u QT_QPA_PLATFORM "$@" \
        XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$wayland" XDG_SESSION_TYPE=wayland "$game"
    pid=$DESKTOP_PID
}

# Ends a game left waiting in its stake dialog on Wayland, where nothing can
# answer it.
end_game() {
    kill -TERM "$pid"
    desktop_wait_exit "$pid"
}

echo "== both displays: the windows go to the X display"
start_game
dialog=$(desktop_wait_window "$stake_title")
on_wayland "$pid" "$stake_title" && fail "the stake dialog was shown on Wayland too"
desktop_key "$dialog" Return
win=$(desktop_wait_window "$main_title")
# The window stands where it places itself, its frame's corner at (369, 286).
frame=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    END {print x, y}')
read -r left top <<<"$frame"
extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
read -r frame_left _ frame_top _ <<<"$extents"
[[ $((left - frame_left)) == 369 && $((top - frame_top)) == 286 ]] ||
    fail "the window's frame stands at ($((left - frame_left)), $((top - frame_top))), not (369, 286)"
desktop_key "$win" alt+F4
desktop_wait_exit "$pid"
[[ $DESKTOP_STATUS == 0 ]] || fail "the game ended with status $DESKTOP_STATUS"

# No X display at all, or one that no server answers on.
nowhere=60000
while [[ -e /tmp/.X11-unix/X$nowhere ]] || grep -q "@/tmp/.X11-unix/X$nowhere\$" /proc/net/unix; do
    nowhere=$((nowhere + 1))
done
for x in -u\ DISPLAY DISPLAY=:$nowhere; do
    echo "== only a Wayland display ($x): the game runs on Wayland"
    # shellcheck disable=SC2086 # the words on purpose
    start_game $x
    wait_on_wayland "$pid" "$stake_title" || true
    end_game
done

echo "== both displays, the player names the Wayland platform: it stands"
start_game QT_QPA_PLATFORM=wayland
wait_on_wayland "$pid" "$stake_title" || true
desktop_window_shown "$stake_title" && fail "the stake dialog was shown on the X display"
end_game

checks_end "all Wayland checks passed"
