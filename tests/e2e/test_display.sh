#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The real game started in each environment of the table of displays
# (tests/display_cases.sh): where it cannot open a display it says so in one
# line on standard error and ends with status 1, before anything else happens
# (no abort, no message of Qt's, no state file touched); where it can, it runs
# until it is ended, waiting in its stake dialog.
#
# Where a row places Qt's Wayland platform, the game runs in a mount
# namespace of its own, where Qt's platforms folder is a copy made here: the
# machine's platform plugins but the Wayland one, and the row's file.
#
# Usage: tests/e2e/test_display.sh GAME_BINARY
set -euo pipefail
game=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
# shellcheck source=SCRIPTDIR/../desktop/desktop.sh
source "$here/../desktop/desktop.sh"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"
# shellcheck source=SCRIPTDIR/../display_cases.sh
source "$here/../display_cases.sh"

display_fixtures
work=$DESKTOP_TMP/game
mkdir -p "$work"

# Qt's own platforms folder, and its Wayland platform: the file with the key
# "wayland", named as on Debian 12 and 13 or as from Qt 6.9 on.
platforms=$(qtpaths6 --query QT_INSTALL_PLUGINS)/platforms
wayland_plugin=
for name in libqwayland-generic.so libqwayland.so; do
    [[ -e $platforms/$name ]] && wayland_plugin=$platforms/$name && break
done
[[ -n $wayland_plugin ]] || { echo "Qt's Wayland platform is not in $platforms" >&2; exit 1; }
# The machine's platform plugins without it, for the copy of the folder.
others=$work/others
mkdir "$others"
for plugin in "$platforms"/*.so; do
    [[ $plugin == "$wayland_plugin" ]] || cp "$plugin" "$others/"
done
# A mount namespace: as root, or as anyone where user namespaces are allowed.
isolate=(unshare --mount --propagation private)
((EUID == 0)) || isolate=(unshare --map-root-user --mount --propagation private)
can_isolate=true
"${isolate[@]}" true 2>/dev/null || can_isolate=false

# Makes the folders of $DISPLAY_PLUGIN; sets plugin_env (settings for the
# game) and plugin_run (the command before it).
arrange_plugin() {
    local kind=${DISPLAY_PLUGIN%%:*} file=${DISPLAY_PLUGIN#*:} own=$work/plugins
    plugin_env=() plugin_run=()
    [[ $kind == installed ]] && return
    rm -rf "$own"
    mkdir -p "$own/system" "$own/path/platforms" "$own/qpa"
    cp "$others"/* "$own/system/"
    case $kind in
    none) ;;
    system) cp "$wayland_plugin" "$own/system/$file" ;;
    path)
        cp "$wayland_plugin" "$own/path/platforms/$file"
        plugin_env=(QT_PLUGIN_PATH="$own/path")
        ;;
    qpa)
        cp "$wayland_plugin" "$own/qpa/$file"
        plugin_env=(QT_QPA_PLATFORM_PLUGIN_PATH="$own/qpa")
        ;;
    fake) cp "$platforms/libqoffscreen.so" "$own/system/$file" ;;
    *) echo "unknown plugin place $DISPLAY_PLUGIN" >&2; exit 2 ;;
    esac
    # shellcheck disable=SC2016 # $1 and $2 are the inner shell's
    plugin_run=("${isolate[@]}" sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh
        "$own/system" "$platforms")
}

# Runs the game for at most SECONDS in a new folder of the starting files, in
# the row's environment; sets $folder and $status, and leaves its output in
# $work/out and $work/err.
run_game() { # SECONDS
    folder=$(mktemp -d "$work/game.XXXX")
    printf 0 >"$folder/data.dm"
    printf 20 >"$folder/via.pb"
    status=0
    (cd "$folder" && ulimit -c 0 &&
        exec "${plugin_run[@]}" "${DISPLAY_HAND[@]}" env "${display_clear[@]}" \
            "${plugin_env[@]}" "${DISPLAY_SETTINGS[@]}" timeout "$1" "$game") \
        </dev/null >"$work/out" 2>"$work/err" || status=$?
}

skipped=0
for row in "${display_cases[@]}"; do
    display_row "$row"
    what="[${DISPLAY_WORDS:-no display named}] with the Wayland platform $DISPLAY_PLUGIN"
    echo "== $what"
    if [[ $DISPLAY_PLUGIN != installed ]] && ! $can_isolate; then
        echo "skipped: no mount namespace can be made here to place Qt's platforms"
        skipped=$((skipped + 1))
        continue
    fi
    arrange_plugin
    if [[ $DISPLAY_EXPECTED == opens ]]; then
        # It waits in the stake dialog until it is ended.
        run_game 2
        ((status == 124)) ||
            fail "$what: ended by itself with status $status; it should have run until ended: $(head -5 "$work/err")"
        ! grep -q "cannot open the display" "$work/err" ||
            fail "$what: it said it cannot open the display: $(cat "$work/err")"
        continue
    fi
    run_game 20
    ((status == 1)) || fail "$what: ended with status $status, expected 1"
    expected="Tambrel: cannot open the display \"$DISPLAY_NAME\""
    [[ $(cat "$work/err") == "$expected" && $(wc -l <"$work/err") == 1 ]] ||
        fail "$what: standard error held '$(cat "$work/err")', expected the one line '$expected'"
    [[ ! -s $work/out ]] || fail "$what: standard output held '$(cat "$work/out")'"
    held=$(cd "$folder" && find . -mindepth 1 -printf '%P ' | tr ' ' '\n' | sort | tr '\n' ' ')
    [[ $held == "data.dm via.pb " ]] || fail "$what: the game folder holds: $held"
    [[ $(cat "$folder/data.dm") == 0 && $(cat "$folder/via.pb") == 20 ]] ||
        fail "$what: a state file was changed"
done

checks_end "all ${#display_cases[@]} display cases passed ($skipped skipped)"
