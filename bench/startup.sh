#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Start-up of the real game beside a minimal Qt program that shows only the
# same stake dialog, measured from outside under a private Xvfb (no window
# manager), in turn, N runs each:
#   - wall time from the start of the process until the stake dialog is mapped,
#   - the process's peak resident memory at that moment,
#   - for the game, the time from answering the dialog (Enter) until the main
#     window is mapped.
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]      (defaults: build 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-20}
game=$build/Tambrel
minimal=$build/bench/minimal_dialog
watch=$build/bench/mapwatch
for f in "$game" "$minimal" "$watch"; do
    [[ -x $f ]] || { echo "missing $f: build first" >&2; exit 1; }
done

# A desktop of its own: the screen alone, no window manager and the server's
# own keyboard, so that nothing but the program works during the measurement.
source tests/desktop/desktop.sh
# shellcheck source=SCRIPTDIR/../tests/values.sh
source tests/values.sh
DESKTOP_NAME=startup
desktop_start --no-wm --keyboard "" 1024x768x24
work=$DESKTOP_TMP
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

title=$test_stake_title
for i in $(seq "$runs"); do
    printf 0 >"$work/data.dm"
    printf 20 >"$work/via.pb"
    (cd "$work" && "$watch" --answer "$title" --until "$test_main_title" -- "$game") \
        2>/dev/null | sed "s/^/game /" >>"$work/log"
    "$watch" --answer "$title" -- "$minimal" 2>/dev/null | sed "s/^/minimal /" >>"$work/log"
done

awk -v title="$title" '
function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j+1] = a[j]; a[j+1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
$1 == "game" && $2 == "map" && $5 == "Добро" { gd[++ng] = $3; gm[ng] = $4 }
$1 == "game" && $2 == "answer" { ga = $3 }
$1 == "game" && $2 == "map" && $5 == "Tambrel" { gw[++nw] = $3 - ga }
$1 == "minimal" && $2 == "map" { md[++nm] = $3; mm[nm] = $4 }
END {
    if (ng == 0 || nm == 0 || nw == 0) { print "no complete runs" > "/dev/stderr"; exit 1 }
    d1 = median(gd, ng); d2 = median(md, nm); m1 = median(gm, ng); m2 = median(mm, nm)
    printf "runs: game %d, minimal %d\n", ng, nm
    printf "to the stake dialog (ms, median): game %.1f, minimal %.1f, ratio %.2f\n", d1, d2, d1 / d2
    printf "peak memory then (MB, median): game %.1f, minimal %.1f, difference %.1f\n", m1 / 1024, m2 / 1024, (m1 - m2) / 1024
    printf "answer to main window mapped (ms, median): %.1f\n", median(gw, nw)
}' "$work/log"
