#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# scripts/play.sh, copied as a fresh clone has it, tells at once whether a
# desktop can be reached and refuses before it installs or builds anything.
# Each case runs it in a clean environment where the programs it would
# install and build with (dpkg-query, apt-get, sudo, cmake) are stand-ins
# that log their call and fail: a refused case must log nothing, a case with
# a desktop must go on to the installation. A real X server (Xvfb) stands
# for a local display, and sockets made here for Wayland's.
#
# Usage: tests/scripts/test_play_desktop.sh
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
# shellcheck source=SCRIPTDIR/../desktop/desktop.sh
source "$here/../desktop/desktop.sh"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"

desktop_start --no-wm --keyboard ''
x=$DISPLAY
unset DISPLAY
scratch=$DESKTOP_TMP/play
mkdir -p "$scratch/tree" "$scratch/bin" "$scratch/home"
cp -r "$source/scripts" "$scratch/tree/"
for tool in dpkg-query apt-get sudo cmake; do
    # shellcheck disable=SC2016 # $* and $PLAY_CALLS are the stand-in's own
    printf '#!/bin/sh\necho "%s $*" >>"$PLAY_CALLS"\nexit 1\n' "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done
# Runtime folders: one with Wayland's default socket, one with a plain file
# of that name, one empty.
mkdir -p "$scratch/run-socket" "$scratch/run-file" "$scratch/run-empty"
perl -MSocket -e 'socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "$!\n";
    bind($s, pack_sockaddr_un($ARGV[0])) or die "$!\n"' \
    "$scratch/run-socket/wayland-0"
: >"$scratch/run-file/wayland-0"
# A local display that no server has.
free=9
while [[ -e /tmp/.X11-unix/X$free || -e /tmp/.X$free-lock ]]; do free=$((free + 1)); done

# expected (refuses / goes-on) | the environment, as NAME=VALUE words
cases=(
    "refuses|"
    "refuses|DISPLAY= WAYLAND_DISPLAY= WAYLAND_SOCKET= QT_QPA_PLATFORM="
    "refuses|DISPLAY=:$free"
    "refuses|DISPLAY=unix:$free.0"
    "refuses|DISPLAY=nocolon"
    "refuses|XDG_RUNTIME_DIR=$scratch/run-empty"
    "refuses|XDG_RUNTIME_DIR=$scratch/run-file"
    "refuses|QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-1"
    "refuses|QT_QPA_PLATFORM=wayland DISPLAY=$x"
    "refuses|QT_QPA_PLATFORM=xcb;wayland-egl DISPLAY=:$free XDG_RUNTIME_DIR=$scratch/run-empty"
    "goes-on|DISPLAY=$x"
    "goes-on|DISPLAY=$x.0"
    "goes-on|DISPLAY=unix$x"
    "goes-on|DISPLAY=elsewhere.example.org:0"
    "goes-on|WAYLAND_DISPLAY=wayland-1"
    "goes-on|WAYLAND_SOCKET=3"
    "goes-on|XDG_RUNTIME_DIR=$scratch/run-socket"
    "goes-on|QT_QPA_PLATFORM=offscreen"
    "goes-on|QT_QPA_PLATFORM=;"
    "goes-on|QT_QPA_PLATFORM=xcb;offscreen"
    "goes-on|QT_QPA_PLATFORM=XCB DISPLAY=$x"
    "goes-on|QT_QPA_PLATFORM=xcb:nograb DISPLAY=$x"
    "goes-on|QT_QPA_PLATFORM=wayland-egl XDG_RUNTIME_DIR=$scratch/run-socket"
)

slowest=0
for row in "${cases[@]}"; do
    expected=${row%%|*}
    read -r -a assignments <<<"${row#*|}"
    calls=$scratch/calls
    rm -rf "$calls" "$scratch/tree/build-play" "$scratch/tree/play"
    status=0
    start=$(date +%s%N)
    env -i PATH="$scratch/bin:$PATH" HOME="$scratch/home" PLAY_CALLS="$calls" "${assignments[@]}" \
        bash "$scratch/tree/scripts/play.sh" </dev/null >"$scratch/out" 2>&1 || status=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    what="play.sh with [${row#*|}]"
    if [[ $expected == refuses ]]; then
        ((ms > slowest)) && slowest=$ms
        [[ $status != 0 ]] || fail "$what exited with 0"
        [[ ! -e $calls ]] || fail "$what went on to install or build: $(tr '\n' ';' <"$calls")"
        [[ ! -e $scratch/tree/build-play ]] || fail "$what made build-play/"
        grep -q '^No desktop session here' "$scratch/out" ||
            fail "$what did not say why: $(head -3 "$scratch/out")"
    else
        [[ -s $calls ]] || fail "$what stopped before the installation: $(head -3 "$scratch/out")"
    fi
done

checks_end "play.sh: every case as expected; the slowest refusal took $slowest ms"
