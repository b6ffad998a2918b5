#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Plays a short game with a real screen reader (Orca) listening, on a private
# desktop, and checks what Orca said: the stake box with its prompt, a word
# step to the end of the stake (Ctrl+Right) with the game still answering,
# the coins read whole, each throw's outcome spoken once, the last coin's
# outcome before «Выход», which then has the focus, and the error box of a
# first run.
#
# Usage: tests/e2e/test_orca.sh GAME_BINARY SCREENSHOT_FOLDER
#
# Orca logs each utterance to its debug file ("SPEECH OUTPUT: '...'") before
# it would hand it to a speech server; it is given none, so it never waits on
# a synthesizer. Only the stable pieces of what it says are checked (the
# game's own texts, the numbers, how often each is said), not Orca's words
# around them, which differ between its versions.
#
# Orca refuses to start while another Orca runs for the same user. It runs as
# nobody when run as root (else as the caller), with a home, a runtime folder
# and a D-Bus session of its own, so that runs of this test in other clones
# and builds at the same time do not meet; the game runs as that user too, on
# the same session. Never with
# --replace or --setup, which end every Orca of the user: Orca, its session
# and the game are ended by their process ids.
#
# The throws the fixed clock gives are worked out in e2e_common.sh.
set -euo pipefail
# shellcheck source=SCRIPTDIR/e2e_common.sh
source "$(dirname "$0")/e2e_common.sh" "$@"

# ---- The reader's user ---------------------------------------------------

# The reader's user: nobody when run as root, else the caller. Runs of this
# test elsewhere on the machine go on beside this one: a wait for them would
# count against this test's own deadline.
reader_uid() {
    if [[ $(id -u) -ne 0 ]]; then
        id -u
    else
        id -u nobody
    fi
}

# Runs COMMAND... as the reader's user, in its environment.
as_reader() {
    local switch=()
    [[ $(id -u) -eq 0 ]] && switch=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --)
    "${switch[@]}" env -i PATH=/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$home/run" \
        XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
        DISPLAY="$DISPLAY" LANG=C.UTF-8 ${bus:+DBUS_SESSION_BUS_ADDRESS="$bus"} "$@"
}

uid=$(reader_uid)
# The reader's user reads its files below the desktop's scratch folder.
chmod 755 "$DESKTOP_TMP"
home=$DESKTOP_TMP/reader
mkdir -p "$home/run" "$home/settings" "$home/config" "$home/data" "$home/cache"
# Orca refuses to start while `pgrep -u UID -x orca` finds another Orca of its
# user, anywhere on the machine: the player's own, or this test's run in
# another root or clone. This Orca has a home, a bus and a session of its own,
# so only an Orca of this home counts.
mkdir -p "$home/bin"
cat >"$home/bin/pgrep" <<'SH'
#!/bin/sh
for pid in $(/usr/bin/pgrep "$@"); do
    case $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) in
    *"$HOME/settings"*) echo "$pid" ;;
    esac
done
SH
chmod 755 "$home/bin" "$home/bin/pgrep"
chmod 700 "$home/run"
readers=0
speech=
# Orca loads this at start-up: no speech server, and each line of its debug
# file on disk at once (its own is block-buffered).
cat >"$home/settings/orca-customizations.py" <<'EOF'
import orca.debug
import orca.settings
orca.settings.speechServerFactory = None
orca.debug.debugFile.reconfigure(line_buffering=True)
EOF
bus=

orca_pid=
session_pid=
# The processes of the reader's sessions: those of its user whose
# environment names this test's home (the session's bus, the accessibility
# bus and its registry, what the buses started, Orca, the game).
reader_processes() {
    local pid
    for pid in $(pgrep -u "$uid" || true); do
        grep -qxF "HOME=$home" <<<"$(tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null)" && echo "$pid"
    done
    return 0
}

# Ends Orca, then its session (which ends what it started for the reader:
# the accessibility bus and its registry). Anything of the session left over
# (the session's bus when the session itself had to be ended) is ended by
# its id.
reader_stop() {
    local pid i
    [[ -z $orca_pid ]] || kill -TERM "$orca_pid" 2>/dev/null || true
    [[ -z $orca_pid ]] || kill -CONT "$orca_pid" 2>/dev/null || true
    if [[ -n $session_pid ]]; then
        for ((i = 0; i < 40; i++)); do
            kill -0 "$session_pid" 2>/dev/null || break
            sleep 0.05
        done
        kill -TERM "$session_pid" 2>/dev/null || true
        wait "$session_pid" 2>/dev/null || true
    fi
    for pid in $(reader_processes); do
        kill -KILL "$pid" 2>/dev/null || true
    done
    orca_pid='' session_pid='' bus=''
}
reader_cleanup() {
    reader_stop
    desktop_cleanup
}
trap reader_cleanup EXIT
trap 'reader_cleanup; exit 130' INT
trap 'reader_cleanup; exit 143' TERM
# What the game needs, copied into a folder of the reader's: the checkout and
# the build may lie below a folder the reader cannot enter (root's home, or
# one made by mktemp -d). The leak checker's suppressions go along, with this
# test's own.
kit=$home/game
mkdir -p "$kit"
cp "$game" "$kit/"
cp "$DESKTOP_CLOCK_LIB" "$kit/libfixed_clock.so"
DESKTOP_CLOCK_LIB=$kit/libfixed_clock.so
game=$kit/$(basename "$game")
suppressions=$(sed -n 's/^\(.*:\)\{0,1\}suppressions=\([^:]*\).*$/\2/p' <<<"${LSAN_OPTIONS:-}")
{
    [[ -z $suppressions ]] || cat "$suppressions"
    cat "$(dirname "$0")/orca-lsan.supp"
} >"$kit/lsan.supp"
[[ $(id -u) -eq 0 ]] && chown -R "$uid:$uid" "$home"
if ! as_reader test -x "$game" -a -r "$DESKTOP_CLOCK_LIB"; then
    echo "the reader's user (uid $uid) cannot reach $kit: run with a TMPDIR it can enter" >&2
    exit 1
fi

# Starts a session and Orca in it, with a log of its own in $speech: the
# session's address and Orca's id land in files.
reader_start() {
    readers=$((readers + 1))
    speech=$home/orca-$readers.log
    rm -f "$home/bus" "$home/orca.pid"
    # The accessibility bus of an earlier session is named on the screen's
    # root window, where the AT-SPI library of Orca 51 looks first: a
    # session's Orca must find its own.
    xprop -root -remove AT_SPI_BUS 2>/dev/null || true
    as_reader dbus-run-session -- bash -c \
        'printf %s "$DBUS_SESSION_BUS_ADDRESS" >"$HOME/bus"; echo $$ >"$HOME/orca.pid"
         PATH="$HOME/bin:$PATH" exec orca -u "$HOME/settings" --debug-file="$1"' \
        reader "$speech" </dev/null >"$home/session.out" 2>&1 &
    session_pid=$!
    if ! _desktop_until_about "$session_pid" "$home/session.out" "Orca to start" orca_ready; then
        tail -20 "$speech" >&2 2>/dev/null || true
        exit 1
    fi
    orca_pid=$(cat "$home/orca.pid")
    bus=$(cat "$home/bus")
}
orca_ready() { [[ -s $home/orca.pid && -s $home/bus ]] && grep -q "Screen reader on" "$speech" 2>/dev/null; }

# Each game is started with an Orca that has not seen another program end.
# Orca 48 keeps the objects it found gone by their Python hash, an address,
# for a minute: the objects of a program started in that minute are taken
# as gone whenever one lands on an address of those, and Orca drops their
# events ("Ignoring defunct object"), the new program's first window among
# them, a fault of Orca's own (its AXObject.KNOWN_DEAD).
reader_restart() {
    reader_stop
    reader_start
}
reader_start

# ---- What Orca said ------------------------------------------------------

# The utterances logged after line N of the log, one a line, as spoken
# (Orca 43 puts the voice's {...} right after the closing quote, Orca 48 a
# blank before it).
said_after() { # N
    tail -n +"$(($1 + 1))" "$speech" |
        sed -n -e "s/^.*SPEECH OUTPUT: '\(.*\)' \?{.*\$/\1/p;t" -e "s/^.*SPEECH OUTPUT: '\(.*\)'\$/\1/p"
}
log_lines() { wc -l <"$speech"; }

# Waits until Orca's log has had no new line for QUIET seconds, the cache
# clearing that Orca 48 logs every 2 s aside.
wait_quiet() { # [QUIET]
    local quiet=${1:-1} last now same=0
    last=$(grep -vc "GENERATOR: Clearing cache" "$speech" || true)
    while ((same < quiet * 10)); do
        sleep 0.1
        now=$(grep -vc "GENERATOR: Clearing cache" "$speech" || true)
        if [[ $now == "$last" ]]; then same=$((same + 1)); else same=0; last=$now; fi
    done
}

# Waits until an utterance after line N holds TEXT.
# (read whole before it is matched: `said_after | grep -q` under pipefail
# fails by SIGPIPE when the match comes before said_after's last line)
_said() { grep -qF -- "$2" <<<"$(said_after "$1")"; }
wait_said() { # N TEXT
    _desktop_until "Orca to say \"$2\"" _said "$1" "$2" || {
        echo "Orca said:" >&2
        said_after "$1" | sed 's/^/  | /' >&2
        return 1
    }
}

# ---- The game --------------------------------------------------------------

# The game as the reader's user, on its session, with accessibility on and
# the clock fixed (env -i drops what desktop_start_program sets, so it is
# given again).
game_launch() { # FOLDER
    local switch=()
    if [[ $(id -u) -eq 0 ]]; then
        chown -R "$uid:$uid" "$1"
        switch=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --)
    fi
    # A sanitizer build's options (the leak checker's suppressions) go along.
    local options=() name
    for name in UBSAN_OPTIONS ASAN_SYMBOLIZER_PATH; do
        [[ -z ${!name:-} ]] || options+=("$name=${!name}")
    done
    # The leak checker reads the reader's copy of the suppressions, and
    # unwinds through Qt's own libraries, built without frame pointers, by
    # their unwind tables, so that a leak's stack names Qt's functions.
    if [[ -n ${ASAN_OPTIONS:-} ]]; then
        options+=("ASAN_OPTIONS=$ASAN_OPTIONS:fast_unwind_on_malloc=0"
            "LSAN_OPTIONS=${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$kit/lsan.supp")
    fi
    desktop_start_program "$1" "$epoch" "${switch[@]}" env -i PATH=/usr/bin:/bin "${options[@]}" \
        HOME="$home" XDG_RUNTIME_DIR="$home/run" DISPLAY="$DISPLAY" \
        DBUS_SESSION_BUS_ADDRESS="$bus" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        LD_PRELOAD="$DESKTOP_CLOCK_LIB" FIXED_CLOCK="$epoch" "$game"
}

# The game answers: it is not spinning (a question it never returns from
# keeps a processor busy).
expect_answering() { expect_idle 49 "$1"; } # WHAT

# Utterances after line N hold NUMBER as a whole once, and never cut short to
# CUT (a number followed or preceded by no other digit).
expect_read_whole() { # N NUMBER CUT WHAT
    local said times before=$failures
    said=$(said_after "$1")
    times=$(grep -cE "(^|[^0-9])$2([^0-9]|\$)" <<<"$said" || true)
    ((times == 1)) || fail "$4: $2 was said $times times"
    if grep -qE "(^|[^0-9])$3([^0-9]|\$)" <<<"$said"; then fail "$4: read cut short to $3"; fi
    ((failures == before)) || sed 's/^/  | /' <<<"$said" >&2
}

# Exactly COUNT utterances after line N hold TEXT.
expect_said_times() { # N COUNT TEXT
    local times
    times=$(said_after "$1" | grep -cF -- "$3" || true)
    ((times == $2)) || fail "Orca said \"$3\" $times times, expected $2"
}

# Each TEXT is said after line N, and first said no earlier than the TEXT
# before it (in the same utterance or a later one).
expect_said_in_order() { # N TEXT...
    local n=$1 said line previous=0 text before=$failures
    shift
    said=$(said_after "$n")
    for text in "$@"; do
        line=$(grep -nF -m 1 -- "$text" <<<"$said" | cut -d: -f1)
        if [[ -z $line ]]; then
            fail "Orca never said \"$text\""
        elif ((line < previous)); then
            fail "Orca said \"$text\" before what comes first"
        fi
        previous=${line:-$previous}
    done
    ((failures == before)) || sed 's/^/  | /' <<<"$said" >&2
}

exit_description="Сохранить выручку и выйти"
# Orca's major version, for the order its versions say things in.
orca_major=0
[[ $(orca --version 2>/dev/null) =~ [0-9]+ ]] && orca_major=${BASH_REMATCH[0]}

chmod 755 "$play"

echo "== the stake box: its prompt, its text whole, Ctrl+Right at its end"
start=$(log_lines)
start_game "$play" 0 20
wait_stake_dialog
wait_said "$start" "$prompt" || fail "the stake dialog's prompt was not said"
wait_quiet
expect_read_whole "$start" 100 10 "the stake box as the dialog opens"
# Back into the box from the OK button: the box is named by its prompt.
mark=$(log_lines)
desktop_key "$dialog" Tab
wait_said "$mark" OK || true
mark=$(log_lines)
desktop_key "$dialog" shift+Tab
if wait_said "$mark" "$prompt"; then
    wait_quiet
else
    fail "back in the stake box, its prompt was not said"
fi
expect_read_whole "$mark" 100 10 "the stake box, back from OK"
# Home leaves the caret at the start; Ctrl+Right takes it word by word to the
# end, where Orca asks for the word there.
desktop_key "$dialog" Home ctrl+Right
sleep 0.5
expect_answering "after Ctrl+Right in the stake box"
desktop_key "$dialog" BackSpace BackSpace BackSpace
desktop_type "$dialog" "75"
mark=$(log_lines)
desktop_key "$dialog" Return
wait_main_window
desktop_screenshot "$win" "$shots/orca-start.png"

echo "== the window opens: the status line, then the coins the stake bought"
wait_said "$mark" "Кидайте монету Ваши монеты 15" || fail "the coins were not said as the window opened"
wait_quiet
expect_said_times "$mark" 1 "Ваши монеты 15"

echo "== four throws: each outcome said once, a repeated message too"
mark=$(log_lines)
desktop_key "$win" space
wait_said "$mark" "Выпавшее число 560" || true
desktop_key "$win" space
wait_said "$mark" "Выпавшее число 444" || true
desktop_key "$win" space
wait_said "$mark" "Выпавшее число 793" || true
desktop_key "$win" space
wait_said "$mark" "Выпавшее число 129" || true
wait_quiet
expect_said_times "$mark" 1 "Ты ничего не выйграл! Выпавшее число 560, Ваши монеты 14"
expect_said_times "$mark" 1 "Ты выйграл 10 монет! Выпавшее число 444, Ваши монеты 23"
expect_said_times "$mark" 1 "Ты ничего не выйграл! Выпавшее число 793, Ваши монеты 22"
expect_said_times "$mark" 1 "Ты ничего не выйграл! Выпавшее число 129, Ваши монеты 21"
expect_said_times "$mark" 4 "Выпавшее число"

echo "== the reel and the coins, read whole when they get the focus"
mark=$(log_lines)
desktop_key "$win" Tab
wait_said "$mark" "129" || true
wait_quiet
expect_read_whole "$mark" 129 12 "the reel"
mark=$(log_lines)
desktop_key "$win" Tab
wait_said "$mark" "Ваши монеты" || true
wait_quiet
expect_read_whole "$mark" 21 2 "the coins"
# Ctrl+Right in the coins: the game goes on answering.
desktop_key "$win" Home ctrl+Right
sleep 0.5
expect_answering "after Ctrl+Right in the coins"
desktop_key "$win" Tab Tab Tab space # to "Выход" over both columns
expect_game_ended "the first game"

echo "== the last coin: its outcome said whole, once, then «Выход» with its description"
reader_restart
start_game "$play" 0 20
wait_stake_dialog
stake 5
wait_quiet
mark=$(log_lines)
desktop_key "$win" space
ending="У вас нет монет! Выпавшее число 560, Ваши монеты 0 Кнопка Кинуть недоступна."
wait_said "$mark" "$exit_description" || true
wait_quiet
expect_said_times "$mark" 1 "$ending"
expect_said_times "$mark" 1 "Выпавшее число"
if ((orca_major >= 48)); then
    # Orca 48 takes a focus change before other events that wait in its
    # queue (event_manager.py: focus has a higher priority than "showing"),
    # so it says the button before the outcome announced just before the
    # focus moved. Both are said; the order is noted here, not failed.
    expect_said_in_order "$mark" "Выход" "$exit_description"
    grep -qF -- "$ending" <<<"$(grep -F -m 1 -e "$ending" -e "$exit_description" <<<"$(said_after "$mark")")" ||
        echo "note: Orca $orca_major said «Выход» before the last coin's outcome"
else
    expect_said_in_order "$mark" "$ending" "Выход" "$exit_description"
fi
# Return there, pressed afresh, saves and ends the game.
desktop_key "$win" Return
expect_game_ended "the game of the last coin"
[[ $(cat "$play/data.dm") == 1 ]] || fail "Return on «Выход» did not save the takings"

echo "== a first run: the error box"
fresh=$(mktemp -d "$DESKTOP_TMP/fresh.XXXX")
chmod 755 "$fresh"
reader_restart
mark=$(log_lines)
start_game "$fresh"
wait_error_box
# The game's own texts, whatever Orca's words around them: the title, the
# message and the button.
for piece in Tambrel "File not found." OK; do
    wait_said "$mark" "$piece" || fail "Orca did not say \"$piece\" for the error box"
done
desktop_key "$box" Return
wait_main_window

echo "== the game ends while the reader has not answered a key"
# Qt 6.4 holds each key until the screen reader says whether it takes it;
# Orca, stopped, does not answer, and «Выход» is clicked meanwhile. Qt 6.4
# never frees the keys it still holds then, a leak of its own that the
# sanitizer build is told of (orca-lsan.supp). The key is sent to the window
# itself, and the button clicked with the mouse: a stopped Orca 51 holds keys
# such as Alt+F4 on their way through the X server, and the window manager
# never gets them.
desktop_activate "$win"
kill -STOP "$orca_pid"
xdotool key --window "$win" a
xdotool mousemove --window "$win" 253 324 mousedown 1 mouseup 1
expect_game_ended "the game closed with a key held for the reader"
kill -CONT "$orca_pid"

cat "$home"/orca-*.log >"$shots/orca-debug.log"
echo "Orca said, in full (its debug logs, one after the other: $shots/orca-debug.log):"
for ((n = 1; n <= readers; n++)); do
    speech=$home/orca-$n.log
    said_after 0 | grep -v "^$" | sed 's/^/  | /'
done
checks_end "all screen reader checks passed"
