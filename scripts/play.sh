#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game alone (without its tests) in
# build-play/, and starts it in play/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether the game can open a window here, by its own rules, told from the
# variables and the local sockets alone, before anything is installed: an X
# display whose local socket is there or that names a host; a Wayland
# display or a socket handed over by the compositor; the default wayland-0
# in XDG_RUNTIME_DIR; or a Qt platform in QT_QPA_PLATFORM that needs no
# display (offscreen, a frame buffer...).
x_display_here() {
    local display=${DISPLAY:-} host number
    [[ $display == *:* ]] || return 1
    host=${display%:*}
    number=${display##*:}
    number=${number%%.*}
    case $host in
    "" | unix) [[ -S /tmp/.X11-unix/X$number ]] ;;
    /*) [[ -S $host ]] ;;
    *) return 0 ;; # a display on another host: only a client can tell
    esac
}
wayland_display_here() {
    [[ -n ${WAYLAND_DISPLAY:-} || -n ${WAYLAND_SOCKET:-} ]] && return 0
    [[ ${XDG_RUNTIME_DIR:-} == /* && -S $XDG_RUNTIME_DIR/wayland-0 ]]
}
desktop_here() {
    local platforms platform name x=false wayland=false
    if [[ -z ${QT_QPA_PLATFORM:-} ]]; then
        x=true wayland=true
    else
        IFS=';' read -r -a platforms <<<"$QT_QPA_PLATFORM"
        for platform in "${platforms[@]}"; do
            [[ -n $platform ]] || continue
            name=${platform%%:*}
            case ${name,,} in
            xcb) x=true ;;
            wayland*) wayland=true ;;
            *) return 0 ;; # a platform that needs no display
            esac
        done
        $x || $wayland || return 0 # no platform named at all: Qt's own choice
    fi
    { $x && x_display_here; } || { $wayland && wayland_display_here; }
}
if ! desktop_here; then
    echo "No desktop session here (no X display or Wayland display can be reached:" \
        "DISPLAY=${DISPLAY:-(unset)}, WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-(unset)}," \
        "QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-(unset)}): cannot open the game window." \
        "Run this from a terminal on the desktop." >&2
    exit 1
fi

echo "== Checking the packages the game needs"
scripts/deps.sh play

jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8
echo "== Building the game in build-play/"
# A folder of its own: the test command's build/ has the tests configured in.
log=$(mktemp)
if ! cmake -S . -B build-play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
cmake --build build-play -j"$jobs"

if [[ ! -x build-play/Tambrel ]]; then
    echo "The game window is not built yet: there is nothing to start." >&2
    exit 1
fi

# The game keeps its state files in its working folder. A new play folder gets
# the starting files, so that the first game can pay; existing state files are
# never touched.
echo "== Starting the game in play/"
mkdir -p play
for f in data.dm via.pb; do
    [[ -e play/$f ]] || cp "share/$f" "play/$f"
done
cd play
exec ../build-play/Tambrel
