#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# scripts/play.sh, copied as a fresh clone has it, tells at once whether the
# game could open its window, in each environment of the table of displays
# (tests/display_cases.sh) that the game's own test runs too: it refuses
# before it installs or builds anything where the game would refuse, and
# goes on to the installation where the game would open its window (or where
# it lacks only Qt's Wayland platform, which the play command installs).
# The programs it would install and build with (dpkg-query, apt-get, sudo,
# cmake) are stand-ins that log their call and fail, so nothing is installed.
#
# Usage: tests/scripts/test_play_desktop.sh
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
# shellcheck source=SCRIPTDIR/../desktop/desktop.sh
source "$here/../desktop/desktop.sh"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"
# shellcheck source=SCRIPTDIR/../display_cases.sh
source "$here/../display_cases.sh"

display_fixtures
scratch=$DESKTOP_TMP/play
mkdir -p "$scratch/tree" "$scratch/bin" "$scratch/home"
cp -r "$source/scripts" "$scratch/tree/"
for tool in dpkg-query apt-get sudo cmake; do
    # shellcheck disable=SC2016 # $* and $PLAY_CALLS are the stand-in's own
    printf '#!/bin/sh\necho "%s $*" >>"$PLAY_CALLS"\nexit 1\n' "$tool" >"$scratch/bin/$tool"
    chmod +x "$scratch/bin/$tool"
done

slowest=0
for row in "${display_cases[@]}"; do
    display_row "$row"
    calls=$scratch/calls
    rm -rf "$calls" "$scratch/tree/build-play" "$scratch/tree/play"
    status=0
    start=$(date +%s%N)
    "${DISPLAY_HAND[@]}" env -i PATH="$scratch/bin:$PATH" HOME="$scratch/home" PLAY_CALLS="$calls" \
        "${DISPLAY_SETTINGS[@]}" bash "$scratch/tree/scripts/play.sh" </dev/null >"$scratch/out" 2>&1 ||
        status=$?
    ms=$((($(date +%s%N) - start) / 1000000))
    what="play.sh with [$DISPLAY_WORDS] (the game: $DISPLAY_EXPECTED)"
    if [[ $DISPLAY_EXPECTED == refuses ]]; then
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

checks_end "play.sh: all ${#display_cases[@]} cases as the game decides; the slowest refusal took $slowest ms"
