#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The real game started where no display can be reached: it says so in one
# line on standard error and ends with status 1, before anything else
# happens (no abort, no message of Qt's, no state file touched). A platform
# without a display named in QT_QPA_PLATFORM runs all the same.
#
# Usage: tests/e2e/test_display.sh GAME_BINARY
set -euo pipefail
game=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/display.XXXXXX")
trap 'rm -rf "$work"' EXIT
# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "$0")/../checks.sh"

# An X display number that no server listens on, by socket file or by
# abstract socket.
nowhere=60000
while [[ -e /tmp/.X11-unix/X$nowhere ]] || grep -q "@/tmp/.X11-unix/X$nowhere\$" /proc/net/unix; do
    nowhere=$((nowhere + 1))
done
# A runtime folder without any Wayland socket in it.
mkdir -m 700 "$work/runtime"
runtime=$work/runtime

# Each case: the environment the game gets (beside none of DISPLAY,
# WAYLAND_DISPLAY, WAYLAND_SOCKET, XDG_RUNTIME_DIR and QT_QPA_PLATFORM), then
# after "|" the display the message names.
cases=(
    "DISPLAY=:$nowhere|:$nowhere"
    "|(none)"
    "DISPLAY=|(none)"
    "DISPLAY=:$nowhere QT_QPA_PLATFORM=xcb|:$nowhere"
    "DISPLAY=:$nowhere QT_QPA_PLATFORM=wayland;xcb XDG_RUNTIME_DIR=$runtime|:$nowhere"
    "WAYLAND_DISPLAY=wayland-7 XDG_RUNTIME_DIR=$runtime|wayland-7"
    "XDG_RUNTIME_DIR=$runtime|(none)"
    "DISPLAY=:$nowhere WAYLAND_DISPLAY=wayland-7 XDG_RUNTIME_DIR=$runtime|:$nowhere"
    "DISPLAY=:$nowhere QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=$runtime|(none)"
    "WAYLAND_DISPLAY=wayland-7|wayland-7"
    # Qt takes platform names in any case, and so does the display check.
    "DISPLAY=:$nowhere QT_QPA_PLATFORM=XCB|:$nowhere"
    "DISPLAY=:$nowhere QT_QPA_PLATFORM=Wayland;Xcb XDG_RUNTIME_DIR=$runtime|:$nowhere"
)

# Runs the game for at most SECONDS in a new folder of the starting files,
# with no display in its environment but the SETTINGS (NAME=VALUE words);
# sets $folder and $status, and leaves its output in $work/out and $work/err.
run_game() { # SECONDS SETTING...
    local seconds=$1
    shift
    folder=$(mktemp -d "$work/game.XXXX")
    printf 0 >"$folder/data.dm"
    printf 20 >"$folder/via.pb"
    status=0
    (cd "$folder" && ulimit -c 0 &&
        exec env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR \
            -u QT_QPA_PLATFORM "$@" timeout "$seconds" "$game") \
        </dev/null >"$work/out" 2>"$work/err" || status=$?
}

for case in "${cases[@]}"; do
    settings=${case%|*}
    name=${case##*|}
    echo "== ${settings:-no display named}"
    # shellcheck disable=SC2086 # the settings are words on purpose
    run_game 20 $settings
    ((status == 1)) || fail "ended with status $status, expected 1"
    expected="Tambrel: cannot open the display \"$name\""
    [[ $(cat "$work/err") == "$expected" && $(wc -l <"$work/err") == 1 ]] ||
        fail "standard error held '$(cat "$work/err")', expected the one line '$expected'"
    [[ ! -s $work/out ]] || fail "standard output held '$(cat "$work/out")'"
    held=$(cd "$folder" && find . -mindepth 1 -printf '%P ' | tr ' ' '\n' | sort | tr '\n' ' ')
    [[ $held == "data.dm via.pb " ]] || fail "the game folder holds: $held"
    [[ $(cat "$folder/data.dm") == 0 && $(cat "$folder/via.pb") == 20 ]] ||
        fail "a state file was changed"
done

# A platform without a display, named in QT_QPA_PLATFORM, stands: the game
# runs there without any display (it waits in the stake dialog until it is
# ended) and never says it cannot open one.
for platform in offscreen "offscreen;xcb" minimal; do
    echo "== QT_QPA_PLATFORM=$platform without a display"
    run_game 3 QT_QPA_PLATFORM="$platform"
    ((status == 124)) || fail "ended by itself with status $status; it should have run until ended"
    ! grep -q "cannot open the display" "$work/err" ||
        fail "it said it cannot open the display: $(cat "$work/err")"
done

checks_end "all display checks passed"
