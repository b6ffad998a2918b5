#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Start-up of the real game with a takings file it must refuse, beside a
# start-up without any takings file, measured from outside under a private
# Xvfb (no window manager), in turn, N runs each:
#   missing  no "data.dm": the "File not found." box
#   sparse   a 2 GB sparse "data.dm" without a line break: the "I/O error 223." box
#   zeros    "data.dm" a link to /dev/zero: the "File access denied." box
# For each, the wall time from the start of the process until its error box
# (titled "Tambrel") is mapped, and the process's peak resident memory then;
# the refused files against the missing one as ratios and differences.
# Usage: bench/startup_files.sh [BUILD_DIR] [RUNS]      (defaults: build 20)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-20}
game=$build/Tambrel
watch=$build/bench/mapwatch
for f in "$game" "$watch"; do
    [[ -x $f ]] || { echo "missing $f: build first" >&2; exit 1; }
done

# A desktop of its own, as bench/startup.sh has: the screen alone, no window
# manager and the server's own keyboard.
source tests/desktop/desktop.sh
DESKTOP_NAME=startup_files
desktop_start --no-wm --keyboard "" 1024x768x24
work=$DESKTOP_TMP
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

cases=(missing sparse zeros)
for c in "${cases[@]}"; do
    mkdir "$work/$c"
    printf 20 >"$work/$c/via.pb"
done
truncate -s 2G "$work/sparse/data.dm"
ln -s /dev/zero "$work/zeros/data.dm"

for _ in $(seq "$runs"); do
    for c in "${cases[@]}"; do
        (cd "$work/$c" && "$watch" --until Tambrel -- "$game") 2>/dev/null |
            sed "s/^/$c /" >>"$work/log"
    done
done
# The refused files are still as they were.
[[ $(stat -c %s "$work/sparse/data.dm") == 2147483648 && -L $work/zeros/data.dm ]] ||
    { echo "a refused file was changed" >&2; exit 1; }

awk '
function median(a, n,   i, j, t) {
    for (i = 2; i <= n; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j+1] = a[j]; a[j+1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
$2 == "map" && $5 == "Tambrel" { n[$1]++; t[$1, n[$1]] = $3; m[$1, n[$1]] = $4 }
END {
    split("missing sparse zeros", order, " ")
    for (k = 1; k <= 3; k++) {
        c = order[k]
        if (n[c] == 0) { print "no complete runs of " c > "/dev/stderr"; exit 1 }
        delete tt; delete mm
        for (i = 1; i <= n[c]; i++) { tt[i] = t[c, i]; mm[i] = m[c, i] }
        time[c] = median(tt, n[c]); mem[c] = median(mm, n[c])
    }
    printf "runs: %d each\n", n["missing"]
    printf "to the error box (ms, median): missing %.1f, sparse %.1f, zeros %.1f\n",
        time["missing"], time["sparse"], time["zeros"]
    printf "peak memory then (MB, median): missing %.2f, sparse %.2f, zeros %.2f\n",
        mem["missing"] / 1024, mem["sparse"] / 1024, mem["zeros"] / 1024
    printf "sparse against missing: time ratio %.2f, memory %+.2f MB\n",
        time["sparse"] / time["missing"], (mem["sparse"] - mem["missing"]) / 1024
    printf "zeros against missing: time ratio %.2f, memory %+.2f MB\n",
        time["zeros"] / time["missing"], (mem["zeros"] - mem["missing"]) / 1024
}' "$work/log"
