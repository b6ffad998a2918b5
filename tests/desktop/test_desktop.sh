#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The desktop library's waits explain themselves when they give up. A program
# that shows one window and then gets stuck before its own (stuck_window)
# makes each wait fail once its timeout has passed, and not much later, and
# print the program's last 40 lines of standard error, that it still runs and
# what it is blocked in, the titles of the mapped windows, and the path of a
# screenshot of the whole screen that shows them.
#
# Usage: tests/desktop/test_desktop.sh STUCK_WINDOW_BINARY SCREENSHOT_FOLDER
set -euo pipefail
program=$(realpath "$1")
shots=$(realpath -m "$2")
mkdir -p "$shots"
# shellcheck source=SCRIPTDIR/desktop.sh
source "$(dirname "$0")/desktop.sh"
DESKTOP_SHOTS=$shots

# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "$0")/../checks.sh"
# shellcheck source=SCRIPTDIR/../values.sh
source "$(dirname "$0")/../values.sh"

desktop_start 640x480x24
fifo=$DESKTOP_TMP/never-written
mkfifo "$fifo"
desktop_start_program "$DESKTOP_TMP" "$test_clock" "$program" "$fifo"
pid=$DESKTOP_PID
other=$(desktop_wait_window "Ещё одно окно")
# Stuck from the fiftieth line of its standard error on.
for _ in $(seq 100); do
    (($(wc -l <"$DESKTOP_ERR") >= 50)) && break
    sleep 0.05
done
sleep 0.2

# Where window ID's client area has its middle on the screen, as "X Y".
middle_of() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { print int(x + w / 2), int(y + h / 2) }'
}

# Checks what a wait printed when it gave up (REPORT, a file), and how long it
# took (ELAPSED, in milliseconds, against the timeout of 1.5 s).
check_report() { # WAIT REPORT ELAPSED
    local wait=$1 report=$2 elapsed=$3 wchan stack line shot x y
    ((elapsed >= 1500)) || fail "$wait gave up after $elapsed ms, before its timeout"
    ((elapsed < 4500)) || fail "$wait gave up after $elapsed ms, long after its timeout"

    # The last 40 lines of the standard error, in order, and nothing before.
    local expected=()
    for line in $(seq 11 50); do expected+=("  | start-up line $line"); done
    [[ $(grep '^  | ' "$report") == "$(printf '%s\n' "${expected[@]}")" ]] ||
        fail "$wait did not print the last 40 lines of the program's standard error"
    # (Qt may add a warning or two of its own.)
    grep -Eq "the last 40 of 5[0-9] lines" "$report" || fail "$wait did not say how long the error was"

    # Still running, and where it is blocked, as the kernel says it.
    grep -q "program $pid (.*stuck_window.*) is still running" "$report" ||
        fail "$wait did not say that the program still runs"
    wchan=$(cat "/proc/$pid/wchan")
    [[ $wchan =~ ^[a-z_]+ ]] || fail "the kernel names no wait for the program: '$wchan'"
    grep -qx "desktop:   blocked in: $wchan" "$report" ||
        fail "$wait did not say that the program is blocked in $wchan"
    stack=$(head -n1 "/proc/$pid/stack" 2>/dev/null) || stack=
    if [[ -n $stack ]]; then
        grep -qF "      $stack" "$report" || fail "$wait did not print the kernel stack"
    else
        grep -q "its kernel stack: not readable" "$report" ||
            fail "$wait did not say that the kernel stack is not readable"
    fi

    # The mapped windows: the one shown, not the one never shown.
    grep -qx "      $other Ещё одно окно" "$report" || fail "$wait did not list the mapped window"
    grep -Eq "^ +[0-9]+ Окно, которого нет" "$report" &&
        fail "$wait listed a window that was never shown"

    # The screenshot: of the whole screen, beside the others, showing the window.
    shot=$(sed -n 's/^desktop: screenshot of the whole screen: //p' "$report")
    [[ $(dirname "$shot") == "$shots" ]] || fail "$wait saved its screenshot as '$shot'"
    [[ $(identify -format %wx%h "$shot" 2>/dev/null) == 640x480 ]] ||
        fail "$wait's screenshot '$shot' is not of the whole 640 x 480 screen"
    read -r x y < <(middle_of "$other")
    [[ $(desktop_pixel "$shot" "$x" "$y" 2>/dev/null) == "#FF00FF" ]] ||
        fail "$wait's screenshot does not show the mapped window at $x,$y"
}

wait_for_the_window() { desktop_wait_window "Окно, которого нет" >/dev/null; }
wait_for_the_other_window_to_go() { desktop_wait_window_gone "$other"; }
wait_for_the_end() { desktop_wait_exit "$pid"; }

DESKTOP_TIMEOUT=1.5
waits=(wait_for_the_window wait_for_the_other_window_to_go wait_for_the_end)
checked=0
for wait in "${waits[@]}"; do
    echo "== $wait"
    report=$DESKTOP_TMP/$wait.report
    start=${EPOCHREALTIME//[.,]/}
    if "$wait" 2>"$report"; then
        fail "$wait succeeded"
    fi
    elapsed=$(((${EPOCHREALTIME//[.,]/} - start) / 1000))
    check_report "$wait" "$report" "$elapsed"
    if ((failures > 0)); then
        echo "what $wait printed:" >&2
        cat "$report" >&2
        break
    fi
    checked=$((checked + 1))
done
# A wait that broke the loop off (a shell error) has not been checked.
((failures > 0 || checked == ${#waits[@]})) || fail "only $checked of ${#waits[@]} waits were checked"

checks_end "every wait that gave up explained itself; screenshots in $shots"
