#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Plays the built game as a player would: the real binary in a real window on
# a private X server with a window manager, keys typed into it, its state
# files read back afterwards.
#
# Usage: tests/e2e/test_play.sh GAME_BINARY SCREENSHOT_FOLDER
#
# With the fixed clock (e2e_common.sh), after five throws from 15 coins and
# spread 20 the player has 15 - 5 + 10 = 20 coins, the takings are 5 - 10 =
# -5, and the spread saved is the one in force when the fifth throw began: 36.
set -euo pipefail
# shellcheck source=SCRIPTDIR/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh" "$@"

expect_file() { # FILE EXPECTED
    local got
    got=$(cat "$1" 2>/dev/null) || got="<missing>"
    [[ $got == "$2" ]] || fail "$(basename "$1") holds '$got', expected '$2'"
}

# The reel inside its two-pixel sunken border, in the window's client area.
reel_inside=50x48+80+26

# The reel in screenshot FILE shows red figures on white: it holds only white,
# red and their blends (whose green and blue stay equal), and some red. A
# selection would paint its own colours.
expect_reel_red_on_white() { # FILE
    local counts other red
    counts=$(convert "$1" -crop "$reel_inside" +repage -depth 8 txt:- | awk -F'[ ,:()]+' '
        NR > 1 { if ($3 < 250 || $4 - $5 > 8 || $5 - $4 > 8) other++; else if ($4 < 64) red++ }
        END { print other + 0, red + 0 }')
    read -r other red <<<"$counts"
    ((other == 0)) || fail "the reel in $(basename "$1") has $other pixels that are not red on white"
    ((red > 50)) || fail "the reel in $(basename "$1") shows no red figures"
}

# The reels of two screenshots are the same, pixel for pixel.
expect_same_reel() { # FILE FILE
    local out differ
    convert "$1" -crop "$reel_inside" +repage "$DESKTOP_TMP/reel1.png"
    convert "$2" -crop "$reel_inside" +repage "$DESKTOP_TMP/reel2.png"
    out=$(compare -metric AE "$DESKTOP_TMP/reel1.png" "$DESKTOP_TMP/reel2.png" null: 2>&1) ||
        true
    # The count of pixels that differ, first: ImageMagick 7 adds the share
    # of them in brackets ("12 (0.0004)").
    read -r differ _ <<<"$out" || true
    [[ $differ == 0 ]] ||
        fail "the reel in $(basename "$1") differs from $(basename "$2") in $out pixels"
}

# The window style's focus frame on a button: a dotted line inside its
# bevel. Its left side runs down the band left of the caption, where a button
# without the focus shows only its light face.
declare -A focus_band=([Button1]=6x21+65+106 [Button2]=6x21+217+314)

# Whether BUTTON in screenshot FILE shows the focus frame: dark dots in that
# band. Prints nothing; the status tells.
has_focus_frame() { # BUTTON FILE
    local dots
    dots=$(convert "$2" -crop "${focus_band[$1]}" +repage -depth 8 txt:- | awk -F'[ ,:()]+' '
        NR > 1 && $3 + $4 + $5 < 150 { dots++ } END { print dots + 0 }')
    ((dots >= 5))
}

expect_focus_frame() { # BUTTON FILE
    local other=Button1
    [[ $1 == Button1 ]] && other=Button2
    has_focus_frame "$1" "$2" || fail "$1 in $(basename "$2") has no focus frame"
    ! has_focus_frame "$other" "$2" || fail "$other in $(basename "$2") has a focus frame too"
}

# Waits until BUTTON of window ID shows the focus frame, in screenshot FILE,
# or the game has ended.
_focus_frame_shown() {
    ! _desktop_running "$pid" || { desktop_screenshot "$2" "$3" && has_focus_frame "$1" "$3"; }
}
wait_focus_frame() { # BUTTON ID FILE
    if ! _desktop_until "the focus frame on $1" _focus_frame_shown "$1" "$2" "$3"; then
        fail "$1 never showed the focus frame"
    elif ! _desktop_running "$pid"; then
        fail "the game ended before $1 showed the focus frame"
    else
        expect_focus_frame "$1" "$3"
    fi
}

echo "== a game from the starting files: stake, five throws, exit"
start_game "$play" 0 20
wait_stake_dialog
desktop_screenshot "$dialog" "$shots/play-stake-dialog.png"
# The icons come from the picture compiled in: no image plugin (SVG, where
# installed, among them) has been loaded by the time the stake dialog shows.
plugins=$(grep -o '/imageformats/[^ ]*' "/proc/$pid/maps" | sort -u || true)
[[ -z $plugins ]] || fail "image plugins loaded before the stake dialog: $plugins"
stake 75
desktop_screenshot "$win" "$shots/play-start.png"
# Waiting for the player costs no processor time: no timers, no polling.
sleep 0.3
expect_idle 1 "waiting for the player"
for _ in 1 2 3 4 5; do
    desktop_key "$win" space
    sleep 0.1
done
desktop_screenshot "$win" "$shots/play-after-five-throws.png"
# Nothing is written during play.
expect_file "$play/data.dm" 0
expect_file "$play/via.pb" 20
to_exit_button "$win"
desktop_key "$win" space
expect_game_ended "the game of five throws"
expect_file "$play/data.dm" -5
expect_file "$play/via.pb" 36

echo "== the last coin: the throw button greys out, the focus goes to «Выход», Return saves"
start_game "$play" 0 20
wait_stake_dialog
stake 5 # one coin
desktop_screenshot "$win" "$shots/play-one-coin.png"
expect_focus_frame Button1 "$shots/play-one-coin.png"
desktop_key "$win" space # 560: lost, no coins left
wait_focus_frame Button2 "$win" "$shots/play-no-coins.png"
expect_reel_red_on_white "$shots/play-no-coins.png"
desktop_key "$win" Return
expect_game_ended "the game of the last coin"
expect_file "$play/data.dm" 1
expect_file "$play/via.pb" 20

echo "== Return held through the last throw, its repeats included, leaves the window open"
# From spread 0 every throw loses: the press throws the first of three coins
# and the key's repeats the other two; the repeats after them meet «Выход».
start_game "$play" 0 0
wait_stake_dialog
stake 15 # three coins
desktop_activate "$win"
xdotool keydown Return
wait_focus_frame Button2 "$win" "$shots/play-held-return.png"
# The key repeats every 40 ms after the first 660 ms (the X server's
# defaults): held a second more, it sends «Выход» some 25 repeats.
sleep 1
xdotool keyup Return
sleep 0.3
if _desktop_running "$pid"; then
    expect_file "$play/data.dm" 0
    desktop_screenshot "$win" "$shots/play-held-return-released.png"
    expect_focus_frame Button2 "$shots/play-held-return-released.png"
    desktop_key "$win" Return # pressed afresh
    expect_game_ended "the game of the held Return"
    # Three throws, all lost: the first from the press, two from its repeats.
    expect_file "$play/data.dm" 3
    expect_file "$play/via.pb" -2
else
    fail "the held Return pressed «Выход» and ended the game"
    expect_game_ended "the game of the held Return"
fi

echo "== closing the window with Alt+F4 writes nothing"
start_game "$play" 7 20
wait_stake_dialog
desktop_key "$dialog" Escape # Cancel: the default 100 rubles
wait_main_window
desktop_key "$win" space space
sleep 0.1
desktop_key "$win" alt+F4
expect_game_ended "the game closed with Alt+F4"
expect_file "$play/data.dm" 7
expect_file "$play/via.pb" 20

echo "== a first run without state files: the error box comes first"
fresh=$(mktemp -d "$DESKTOP_TMP/fresh.XXXX")
start_game "$fresh"
wait_error_box
desktop_screenshot "$box" "$shots/first-run-error-box.png"
# The box stands alone: neither the window nor the stake dialog is there yet.
desktop_window_shown "$main_title" &&
    fail "the main window was mapped before the error box was dismissed"
desktop_key "$box" Return
wait_main_window
desktop_window_shown "$stake_title" &&
    fail "the stake dialog was shown although start-up had failed"
desktop_screenshot "$win" "$shots/first-run-window.png"
desktop_key "$win" space # spread 0: the offset comes from a huge range and loses
sleep 0.1
desktop_screenshot "$win" "$shots/first-run-throw.png"
# The number is longer than the reel and shows from its start: as it does once
# the player has moved the reel's cursor there (Tab into the reel, which
# selects it all, then Home). Shift+Tab goes back to "Кинуть".
desktop_key "$win" Tab Home
sleep 0.1
desktop_screenshot "$win" "$shots/first-run-throw-home.png"
expect_same_reel "$shots/first-run-throw.png" "$shots/first-run-throw-home.png"
desktop_key "$win" shift+Tab
to_exit_button "$win"
desktop_key "$win" space
expect_game_ended "the first run"
expect_file "$fresh/data.dm" 1
expect_file "$fresh/via.pb" 0

echo "== what a screen reader sees (AT-SPI): the stake box, the window"
# The game on a D-Bus session of its own, with accessibility on; the session
# starts the accessibility bus that the tree is read from.
bus_dir=$(mktemp -d "$DESKTOP_TMP/bus.XXXX")
dbus-daemon --session --nofork --print-address=3 3>"$bus_dir/address" \
    </dev/null >"$bus_dir/log" 2>&1 &
bus_pid=$!
trap 'kill "$bus_pid" 2>/dev/null || true; desktop_cleanup' EXIT
_desktop_until_about "$bus_pid" "$bus_dir/log" "the D-Bus session" test -s "$bus_dir/address"
bus=$(head -n1 "$bus_dir/address")
atspi_tree() { DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 "$(dirname "$0")/atspi_tree.py" "$@"; }
DBUS_SESSION_BUS_ADDRESS=$bus QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_game "$play" 0 20
wait_stake_dialog
atspi_tree stake "$stake_title" "$prompt" || fail "the stake dialog as AT-SPI shows it"
stake 75
atspi_tree window "$main_title" || fail "the main window as AT-SPI shows it"
# Questions beyond the payout columns' ends print nothing.
if grep -q "out of range" "$game_errors"; then
    fail "the game printed while asked about its columns:"
    grep -m 5 "out of range" "$game_errors" >&2
fi
to_exit_button "$win"
desktop_key "$win" space
expect_game_ended "the game read through AT-SPI"
kill "$bus_pid" 2>/dev/null || true
wait "$bus_pid" 2>/dev/null || true

checks_end "all end-to-end checks passed; screenshots in $shots"
