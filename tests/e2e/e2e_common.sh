# shellcheck shell=bash disable=SC2034 # the variables set here are read by the sourcing script
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The opening the end-to-end tests that play the real game share: the
# arguments, a private desktop started (tests/desktop/desktop.sh), the shared
# values (tests/values.sh) and counted checks (tests/checks.sh), and the
# steps of a game as a player takes them. Each test keeps only its own checks.
#
# Sourced, with the test's own arguments, from a test run under
# `set -euo pipefail`:
#     source "$(dirname "$0")/e2e_common.sh" "$@"
#
# Arguments: GAME_BINARY SCREENSHOT_FOLDER. Sets:
#   game         the game's binary, as an absolute path
#   shots        the screenshots' folder (made); a wait that gives up leaves
#                its picture of the whole screen there too
#   epoch        the fixed wall clock the game is started at
#   main_title   the main window's title
#   stake_title  the stake dialog's title
#   prompt       the stake dialog's prompt
#   play         an empty folder to play in, below the desktop's scratch
#                folder
#
# The clock is fixed at 2026-12-22 12:34:56.789 UTC, so the generator starts
# from ((12 * 60 + 34) * 60 + 56) * 1000 + 789 = 45296789. Worked out from the
# generator's formula by hand, the throws from there with 15 coins and spread
# 20 show, in turn: 560 (lost), 444 (won 10, spread 19 -> 38), 793, 129, 890,
# all lost after it; with one coin, 560 and no coins left.
#
# Functions (the waits end after DESKTOP_TIMEOUT seconds, and say why):
#   start_game FOLDER [TAKINGS SPREAD]
#       Writes the state files data.dm = TAKINGS and via.pb = SPREAD in FOLDER
#       when they are given, and starts the game there through game_launch;
#       sets pid and game_errors (the file of its standard error).
#   game_launch FOLDER
#       Starts the game in FOLDER on the desktop with the clock fixed. A test
#       that starts it otherwise (as another user, in another environment)
#       defines its own after sourcing this file.
#   wait_stake_dialog     waits for the stake dialog; sets dialog
#   wait_main_window      waits for the main window; sets win
#   wait_error_box        waits for the error box of a failed start; sets box
#   stake RUBLES          types RUBLES over the stake dialog's default (which
#                         stands selected), confirms, and waits for the main
#                         window; sets win
#   to_exit_button WIN    takes the focus from «Кинуть» to «Выход»
#   expect_game_ended WHAT
#       Waits until the game ends, and checks that it ended with status 0;
#       else shows its standard error (a sanitizer's report among it).
#   expect_idle MAX WHAT  checks that the game used at most MAX clock ticks
#                         of processor time in the next second
game=$(realpath "$1")
shots=$(realpath "$2")
mkdir -p "$shots"
# shellcheck source=SCRIPTDIR/../desktop/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../desktop/desktop.sh"
DESKTOP_SHOTS=$shots
# shellcheck source=SCRIPTDIR/../values.sh
source "$(dirname "${BASH_SOURCE[0]}")/../values.sh"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../checks.sh"

epoch=$test_clock
main_title=$test_main_title
stake_title=$test_stake_title
prompt=$test_stake_prompt

game_launch() { # FOLDER
    desktop_start_program "$1" "$epoch" "$game"
}

start_game() { # FOLDER [TAKINGS SPREAD]
    if (($# == 3)); then
        printf %s "$2" >"$1/data.dm"
        printf %s "$3" >"$1/via.pb"
    fi
    game_launch "$1"
    pid=$DESKTOP_PID
    game_errors=$DESKTOP_ERR
}

wait_stake_dialog() { dialog=$(desktop_wait_window "$stake_title"); }
wait_main_window() { win=$(desktop_wait_window "$main_title"); }
# The error box is titled with the program's name.
wait_error_box() { box=$(desktop_wait_window "$(basename "$game" | sed 's/\..*//')"); }

stake() { # RUBLES
    desktop_type "$dialog" "$1"
    desktop_key "$dialog" Return
    wait_main_window
}

# The focus starts on «Кинуть»; Tab goes on through the reel, the coin count
# and both payout columns to «Выход».
to_exit_button() { desktop_key "$1" Tab Tab Tab Tab Tab; }

expect_game_ended() { # WHAT
    if ! desktop_wait_exit "$pid"; then
        fail "$1: the game did not end"
        return
    fi
    if [[ $DESKTOP_STATUS != 0 ]]; then
        fail "$1: the game ended with status $DESKTOP_STATUS; its standard error:"
        sed 's/^/  | /' "$game_errors" >&2
    fi
}

# User and system time of the game, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
expect_idle() { # MAX WHAT
    local before after
    before=$(cpu_ticks)
    sleep 1
    after=$(cpu_ticks)
    ((after - before <= $1)) ||
        fail "$2: the game used $((after - before)) clock ticks in a second (at most $1)"
}

desktop_start
play=$(mktemp -d "$DESKTOP_TMP/play.XXXX")
