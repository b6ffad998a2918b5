#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# A takings file whose first line is no integer text, at the longest a first
# line may be, beside a short one, measured from outside under a private Xvfb
# (no window manager), in turn, N runs each:
#   short  "data.dm" holding "abc"
#   long   "data.dm" holding 1,048,576 digits 7 (a number far out of range)
# Start-up shows the box «'…' is not a valid integer value.», no stake dialog.
# For each: the time from the start of the process until the box is mapped;
# from Enter in the box until it is unmapped and until the main window is
# mapped; from the press of «Выход» until the program has ended. Then the
# long line against the short one, as ratios; the benchmark fails when the
# ratio of the box, of the main window or of the end passes MAX_RATIO (1.5
# unless set), or when a state file was changed. The box's unmapping takes
# under a millisecond either way and is shown, not checked.
# Usage: bench/long_line.sh [BUILD_DIR] [RUNS]      (defaults: build 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-20}
max_ratio=${MAX_RATIO:-1.5}
game=$build/Tambrel
watch=$build/bench/boxwatch
for f in "$game" "$watch"; do
    [[ -x $f ]] || { echo "missing $f: build first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "xdotool is needed" >&2; exit 1; }

source tests/desktop/desktop.sh
# shellcheck source=SCRIPTDIR/../tests/values.sh
source tests/values.sh
DESKTOP_NAME=long_line
desktop_start --no-wm --keyboard "" 1024x768x24
work=$DESKTOP_TMP
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

cases=(short long)
mkdir "$work/short" "$work/long"
printf abc >"$work/short/data.dm"
head -c 1048576 /dev/zero | tr '\0' 7 >"$work/long/data.dm"
for c in "${cases[@]}"; do
    printf 20 >"$work/$c/via.pb"
    cp "$work/$c/data.dm" "$work/$c.expected"
done

for _ in $(seq "$runs"); do
    for c in "${cases[@]}"; do
        (cd "$work/$c" && "$watch" Tambrel "$test_main_title" -- "$game") 2>/dev/null |
            sed "s/^/$c /" >>"$work/log"
    done
done
for c in "${cases[@]}"; do
    cmp -s "$work/$c/data.dm" "$work/$c.expected" && [[ $(cat "$work/$c/via.pb") == 20 ]] ||
        { echo "the $c case changed a state file" >&2; exit 1; }
done

awk -v max="$max_ratio" '
function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j+1] = a[j]; a[j+1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
$2 == "box" { nb[$1]++; b[$1, nb[$1]] = $3 }
$2 == "dismissed" { nd[$1]++; g[$1, nd[$1]] = $3; w[$1, nd[$1]] = $4 }
$2 == "exited" && $4 == 0 { ne[$1]++; e[$1, ne[$1]] = $3 }
END {
    split("short long", order, " ")
    for (k = 1; k <= 2; k++) {
        c = order[k]
        if (ne[c] == 0) { print "no complete runs of " c > "/dev/stderr"; exit 1 }
        delete x; for (i = 1; i <= nb[c]; i++) x[i] = b[c, i]; box[c] = median(x, nb[c])
        delete x; for (i = 1; i <= nd[c]; i++) x[i] = g[c, i]; gone[c] = median(x, nd[c])
        delete x; for (i = 1; i <= nd[c]; i++) x[i] = w[c, i]; win[c] = median(x, nd[c])
        delete x; for (i = 1; i <= ne[c]; i++) x[i] = e[c, i]; ex[c] = median(x, ne[c])
    }
    printf "complete runs: short %d, long %d\n", ne["short"], ne["long"]
    printf "%-36s %10s %10s %7s\n", "(ms, median)", "short", "long", "ratio"
    split("box gone win ex", keys, " ")
    label["box"] = "start to the box mapped"
    label["gone"] = "Enter to the box unmapped"
    label["win"] = "Enter to the main window mapped"
    label["ex"] = "«Выход» to the end of the program"
    fail = 0
    for (k = 1; k <= 4; k++) {
        key = keys[k]
        if (key == "box") { s = box["short"]; l = box["long"] }
        if (key == "gone") { s = gone["short"]; l = gone["long"] }
        if (key == "win") { s = win["short"]; l = win["long"] }
        if (key == "ex") { s = ex["short"]; l = ex["long"] }
        r = s > 0 ? l / s : 0
        printf "%-36s %10.1f %10.1f %7.2f\n", label[key], s, l, r
        if (key != "gone" && r > max) fail = 1
    }
    fflush()
    if (fail) { printf "a ratio is above %s\n", max > "/dev/stderr"; exit 1 }
}' "$work/log"
