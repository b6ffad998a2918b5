# shellcheck shell=bash disable=SC2034 # DESKTOP_* variables are read by the sourcing script
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# A private desktop for the tests and benchmarks that need real windows: an X
# server of its own (Xvfb, on a display it picks itself, so that parallel runs
# never share a screen, its focus or its screenshots), a window manager
# (openbox) unless told otherwise, a keyboard layout, and programs started
# under a fixed wall clock (the preload library fixed_clock, built with the
# tests), driven with xdotool like a player would. Every process started here
# is ended by its id. Every wait that gives up says why (see desktop_explain).
#
# Sourced from a bash script (it works under `set -euo pipefail`):
#     source tests/desktop/desktop.sh
#     desktop_start
#     desktop_start_program "$folder" 1700000000 ./Tambrel
#     win=$(desktop_wait_window "Добро пожаловать!")
#     desktop_type "$win" "100"
#     desktop_key "$win" Return
#
# Run as a command, for callers written in other languages (see "Commands"
# at the end).
#
# Functions (each prints its failure on stderr and returns non-zero; waits end
# after DESKTOP_TIMEOUT seconds, 30 unless set; fractions such as 1.5 work):
#
#   desktop_start [--no-wm] [--wm-config FILE] [--keyboard LAYOUTS] [WxHxD]
#       Starts Xvfb on a display it picks itself (-displayfd; default screen
#       1024x768x24) and waits until it answers; starts `openbox --sm-disable`
#       (with --config-file FILE when given; not at all with --no-wm) and waits
#       until it manages windows (the root property _NET_WORKAREA); sets the
#       keyboard to LAYOUTS (default `us,ru`, so that xdotool can type
#       Cyrillic; an empty LAYOUTS leaves the server's own), and exports
#       DISPLAY. Installs desktop_cleanup as the EXIT, INT and TERM trap; a
#       script with a trap of its own must call desktop_cleanup from it. Sets
#       DESKTOP_TMP, a private scratch folder removed by the cleanup.
#
#   desktop_start_program FOLDER EPOCH COMMAND [ARG...]
#       Starts COMMAND in the background in FOLDER, stdin from /dev/null, with
#       the clock fixed at EPOCH (seconds since 1970 UTC, optionally with
#       ".mmm"; the wall clock stands still there, the monotonic clock runs)
#       by preloading DESKTOP_CLOCK_LIB into the program alone, with
#       LC_ALL=C.UTF-8, and on this X server whatever
#       QT_QPA_PLATFORM the caller has (ctest may set offscreen). Sets
#       DESKTOP_PID to its process id and DESKTOP_OUT / DESKTOP_ERR to the files
#       that take its standard output and error. Call it directly, not in
#       $(...), or the variables are lost. A relative COMMAND path is taken
#       from FOLDER.
#
#   desktop_wait_window TITLE
#       Waits until a window whose title is exactly TITLE is mapped (viewable)
#       and prints its id. Fails at once when the latest program started
#       (DESKTOP_PID) has ended, showing its standard error.
#
#   desktop_window_shown TITLE
#       Succeeds when a window whose title is exactly TITLE is mapped now;
#       does not wait.
#
#   desktop_wait_window_gone ID
#       Waits until window ID is unmapped or destroyed.
#
#   desktop_activate ID
#       Gives window ID the keyboard focus through the window manager and waits
#       until it has it.
#
#   desktop_key ID KEY...
#       Activates window ID and presses the keys, xdotool key names such as
#       Return, Escape, Tab, space, alt+F4, one after the other.
#
#   desktop_type ID TEXT
#       Activates window ID and types TEXT (UTF-8, Cyrillic included) with the
#       keyboard.
#
#   desktop_screenshot ID FILE.png
#       Saves the client area of window ID (without the frame) as a PNG.
#
#   desktop_pixel FILE.png X Y
#       Prints the colour of one pixel of a screenshot as #RRGGBB.
#
#   desktop_wait_exit PID
#       Waits until the program PID (started by desktop_start_program) ends and
#       sets DESKTOP_STATUS to its exit code. Call it directly, not in $(...):
#       only the shell that started the program can read its exit code.
#
#   desktop_explain [PID [ERRFILE]]
#       What every wait here prints on stderr when it gives up, about program
#       PID (default DESKTOP_PID) whose standard error is in ERRFILE (default:
#       the file desktop_start_program chose for it):
#         - the last 40 lines of its standard error;
#         - whether it is still running, and what it is blocked in
#           (/proc/PID/wchan, its kernel stack where /proc/PID/stack is
#           readable, and each thread's wchan);
#         - the ids and titles of the windows that are mapped;
#         - the path of a screenshot of the whole screen, NAME-timeout-N.png in
#           DESKTOP_SHOTS.
#
#   desktop_mapped_windows
#       Prints one line "ID TITLE" for each mapped window that has a title.
#
#   desktop_cleanup
#       Ends every program started here, openbox and Xvfb, and removes
#       DESKTOP_TMP. Safe to call more than once.
#
# Variables the caller may set:
#   DESKTOP_TIMEOUT    seconds a wait lasts (30)
#   DESKTOP_CLOCK_LIB  the path of the built libfixed_clock.so (CTest sets it)
#   DESKTOP_SHOTS      the folder for the screenshots of the whole screen taken
#                      when a wait gives up; unset: the folder of the latest
#                      desktop_screenshot, or else a new folder under TMPDIR
#   DESKTOP_NAME       the first part of those screenshots' names (the
#                      script's name)
#
# Needs: Xvfb, xdpyinfo, openbox, xprop, xwininfo, setxkbmap, xdotool,
# ImageMagick's import and convert (scripts/deps.sh test).

DESKTOP_CLOCK_LIB=${DESKTOP_CLOCK_LIB:-}
DESKTOP_TIMEOUT=${DESKTOP_TIMEOUT:-30}
DESKTOP_SHOTS=${DESKTOP_SHOTS:-}
# Run as a command, the library works on a desktop served earlier, named by
# the environment; sourced, it starts from nothing.
if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    DESKTOP_NAME=${DESKTOP_NAME:-desktop}
    DESKTOP_TMP=${DESKTOP_TMP:-}
    DESKTOP_PID=${DESKTOP_PID:-}
    DESKTOP_ERR=${DESKTOP_ERR:-}
else
    _desktop_script=${0##*/}
    DESKTOP_NAME=${DESKTOP_NAME:-${_desktop_script%.sh}}
    DESKTOP_TMP=
    DESKTOP_PID=
    DESKTOP_ERR=
fi
DESKTOP_OUT=
DESKTOP_STATUS=
_desktop_xvfb_pid=
_desktop_wm_pid=
_desktop_program_pids=()
# The standard error file of each program started, by process id.
declare -gA _desktop_program_errors=()

_desktop_say() { echo "desktop: $*" >&2; }

_desktop_fail() {
    _desktop_say "$@"
    return 1
}

# The X tools read and write window titles in the locale's encoding.
_desktop_x() { LC_ALL=C.UTF-8 "$@"; }

# Microseconds on the wall clock of this shell (never the fixed one), in
# _desktop_now; EPOCHREALTIME has six decimals after the locale's separator.
_desktop_tick() { _desktop_now=${EPOCHREALTIME//[.,]/}; }

# The moment DESKTOP_TIMEOUT from now, in _desktop_deadline.
_desktop_set_deadline() {
    local whole=${DESKTOP_TIMEOUT%%.*} fraction=000000
    [[ $DESKTOP_TIMEOUT == *.* ]] && fraction=${DESKTOP_TIMEOUT#*.}000000
    _desktop_tick
    _desktop_deadline=$((_desktop_now + 10#${whole:-0} * 1000000 + 10#${fraction:0:6}))
}

_desktop_past_deadline() {
    _desktop_tick
    ((_desktop_now >= _desktop_deadline))
}

# Runs COMMAND... until it succeeds; after DESKTOP_TIMEOUT seconds says what it
# waited for, explains what program PID (standard error in ERRFILE) is doing,
# and fails.
_desktop_until_about() {
    local pid=$1 errors=$2 what=$3 _desktop_deadline _desktop_now
    shift 3
    _desktop_set_deadline
    until "$@"; do
        if _desktop_past_deadline; then
            _desktop_say "timed out after $DESKTOP_TIMEOUT s waiting for $what"
            desktop_explain "$pid" "$errors"
            return 1
        fi
        sleep 0.05
    done
}

# The same about the latest program started.
_desktop_until() { _desktop_until_about "$DESKTOP_PID" "$DESKTOP_ERR" "$@"; }

_desktop_x_answers() { xdpyinfo >/dev/null 2>&1; }

_desktop_wm_ready() {
    local workarea
    workarea=$(xprop -root _NET_WORKAREA 2>/dev/null) || return 1
    [[ $workarea == *=* ]]
}

desktop_start() {
    local screen=1024x768x24 wm=openbox wm_config='' keyboard=us,ru
    while (($# > 0)); do
        case $1 in
        --no-wm) wm= ;;
        --wm-config)
            wm_config=${2:?desktop_start: --wm-config needs a file}
            shift
            ;;
        --keyboard)
            keyboard=${2?desktop_start: --keyboard needs layouts}
            shift
            ;;
        -*) _desktop_fail "desktop_start: unknown option $1" || return 1 ;;
        *) screen=$1 ;;
        esac
        shift
    done
    DESKTOP_TMP=$(mktemp -d "${TMPDIR:-/tmp}/desktop.XXXXXX")
    # Nothing here may reach the caller's own display, not even what a
    # failure explains before Xvfb answers.
    unset DISPLAY
    trap desktop_cleanup EXIT
    trap 'desktop_cleanup; exit 130' INT
    trap 'desktop_cleanup; exit 143' TERM

    # -noreset: otherwise the server resets each time its last client leaves
    # (such as the xdpyinfo probes below), losing the keyboard layout, and
    # refuses a client that connects during the reset.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$DESKTOP_TMP/display" </dev/null >"$DESKTOP_TMP/xvfb.log" 2>&1 &
    _desktop_xvfb_pid=$!
    _desktop_until_about "$_desktop_xvfb_pid" "$DESKTOP_TMP/xvfb.log" \
        "Xvfb to choose a display" test -s "$DESKTOP_TMP/display" || return 1
    local display
    display=$(head -n1 "$DESKTOP_TMP/display")
    export DISPLAY=":$display"
    _desktop_until_about "$_desktop_xvfb_pid" "$DESKTOP_TMP/xvfb.log" \
        "Xvfb to answer on $DISPLAY" _desktop_x_answers || return 1

    if [[ -n $wm ]]; then
        local options=(--sm-disable)
        [[ -z $wm_config ]] || options+=(--config-file "$wm_config")
        openbox "${options[@]}" </dev/null >"$DESKTOP_TMP/openbox.log" 2>&1 &
        _desktop_wm_pid=$!
        # openbox announces itself before it manages windows; the work area
        # appears once it does.
        _desktop_until_about "$_desktop_wm_pid" "$DESKTOP_TMP/openbox.log" \
            "openbox to manage windows" _desktop_wm_ready || return 1
    fi
    if [[ -n $keyboard ]]; then
        setxkbmap -layout "$keyboard" || _desktop_fail "setxkbmap failed"
    fi
}

desktop_start_program() {
    local folder=$1 epoch=$2
    shift 2
    [[ -n $DESKTOP_TMP ]] || _desktop_fail "desktop_start first" || return 1
    [[ -r $DESKTOP_CLOCK_LIB ]] ||
        _desktop_fail "no fixed-clock library at '$DESKTOP_CLOCK_LIB' (set DESKTOP_CLOCK_LIB)" ||
        return 1
    local n=${#_desktop_program_pids[@]}
    DESKTOP_OUT="$DESKTOP_TMP/program$n.out"
    DESKTOP_ERR="$DESKTOP_TMP/program$n.err"
    # env runs in the process that then becomes the program, so the library
    # is preloaded into the program alone.
    (
        cd "$folder" || exit 127
        exec env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 \
            LD_PRELOAD="$DESKTOP_CLOCK_LIB" FIXED_CLOCK="$epoch" "$@"
    ) </dev/null >"$DESKTOP_OUT" 2>"$DESKTOP_ERR" &
    DESKTOP_PID=$!
    _desktop_program_pids+=("$DESKTOP_PID")
    _desktop_program_errors[$DESKTOP_PID]=$DESKTOP_ERR
}

# shellcheck disable=SC2016 # the sed expression is meant literally
_desktop_regex_quote() { printf '%s' "$1" | sed 's/[][\.*^$(){}?+|/]/\\&/g'; }

_desktop_viewable() {
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    [[ $info == *"Map State: IsViewable"* ]]
}

# Prints the id of a viewable window titled exactly $1, if there is one.
_desktop_find_window() {
    local title=$1 id ids
    ids=$(_desktop_x xdotool search --all --name "^$(_desktop_regex_quote "$title")\$" 2>/dev/null) ||
        true
    for id in $ids; do
        # xdotool matches regardless of case; the title must match exactly.
        [[ $(_desktop_x xdotool getwindowname "$id" 2>/dev/null) == "$title" ]] || continue
        _desktop_viewable "$id" || continue
        echo "$id"
        return 0
    done
    return 1
}

_desktop_window_or_death() {
    if [[ -n $DESKTOP_PID ]] && ! _desktop_running "$DESKTOP_PID"; then
        _desktop_fail "the program ended before its window \"$1\" was mapped; its errors:" || true
        cat "$DESKTOP_ERR" >&2
        return 2
    fi
    _desktop_find_window "$1"
}

desktop_wait_window() {
    local title=$1 status _desktop_deadline _desktop_now
    _desktop_set_deadline
    while true; do
        status=0
        _desktop_window_or_death "$title" || status=$?
        case $status in
        0) return 0 ;;
        2) return 1 ;;
        esac
        if _desktop_past_deadline; then
            _desktop_say "no window \"$title\" was mapped within $DESKTOP_TIMEOUT s"
            desktop_explain
            return 1
        fi
        sleep 0.05
    done
}

desktop_window_shown() { _desktop_find_window "$1" >/dev/null; }

_desktop_gone() { ! _desktop_viewable "$1"; }

desktop_wait_window_gone() { _desktop_until "window $1 to go" _desktop_gone "$1"; }

_desktop_focused() {
    [[ $(xdotool getactivewindow 2>/dev/null) == "$1" ]] &&
        [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]
}

desktop_activate() {
    _desktop_focused "$1" && return 0
    xdotool windowactivate "$1" 2>/dev/null || true
    _desktop_until "window $1 to get the focus" _desktop_focused "$1"
}

desktop_key() {
    local id=$1
    shift
    desktop_activate "$id" || return 1
    xdotool key --clearmodifiers --delay 30 "$@"
}

desktop_type() {
    desktop_activate "$1" || return 1
    _desktop_x xdotool type --clearmodifiers --delay 30 -- "$2"
}

desktop_screenshot() {
    import -window "$1" "$2" || return 1
    # The screenshots of the whole screen go beside the caller's own.
    if [[ -n $DESKTOP_TMP ]]; then
        realpath "$(dirname "$2")" >"$DESKTOP_TMP/shots" 2>/dev/null || true
    fi
}

desktop_pixel() {
    local pixel
    pixel=$(convert "$1" -crop "1x1+$2+$3" -depth 8 txt:-) || return 1
    [[ $pixel =~ \#[0-9A-Fa-f]{6} ]] || _desktop_fail "no pixel at $2,$3 in $1" || return 1
    echo "${BASH_REMATCH[0]}"
}

# Whether process $1 still runs (a process that ended but is not reaped yet
# counts as ended).
_desktop_running() {
    local stat
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # "pid (name) state ...": the name may hold blanks and parentheses.
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]]
}

_desktop_ended() { ! _desktop_running "$1"; }

desktop_wait_exit() {
    local pid=$1
    _desktop_until_about "$pid" "${_desktop_program_errors[$pid]:-}" "program $pid to end" \
        _desktop_ended "$pid" || return 1
    DESKTOP_STATUS=0
    wait "$pid" || DESKTOP_STATUS=$?
}

desktop_mapped_windows() {
    local id title tree
    tree=$(xwininfo -root -tree 2>/dev/null) || return 1
    # Lines such as `     0x400006 "Tambrel v1.2": ("Tambrel" "Tambrel") ...`;
    # windows without a name say (has no name) instead.
    while read -r id; do
        _desktop_viewable "$id" || continue
        title=$(_desktop_x xdotool getwindowname "$id" 2>/dev/null) || continue
        [[ -n $title ]] && echo "$((id)) $title"
    done < <(sed -n 's/^ *\(0x[0-9a-fA-F]*\) ".*/\1/p' <<<"$tree")
    return 0
}

# Copies standard input to standard error, each line after PREFIX.
_desktop_indent() {
    local line
    while IFS= read -r line || [[ -n $line ]]; do
        printf '%s%s\n' "$1" "$line" >&2
    done
}

_desktop_state_name() {
    case $1 in
    R) echo "running on a processor" ;;
    S) echo "sleeping" ;;
    D) echo "in an uninterruptible wait" ;;
    T) echo "stopped" ;;
    t) echo "stopped by a tracer" ;;
    *) echo "state $1" ;;
    esac
}

_desktop_explain_process() {
    local pid=$1 stat state command wchan stack task threads=()
    if [[ -z $pid ]]; then
        _desktop_say "no program was started on this desktop"
        return 0
    fi
    if ! { read -r stat <"/proc/$pid/stat"; } 2>/dev/null; then
        _desktop_say "program $pid has ended"
        return 0
    fi
    state=${stat##*) }
    state=${state:0:1}
    if [[ $state == Z || $state == X ]]; then
        _desktop_say "program $pid has ended (its parent has not collected it yet)"
        return 0
    fi
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || true
    _desktop_say "program $pid (${command% }) is still running: $(_desktop_state_name "$state")"
    wchan=$(cat "/proc/$pid/wchan" 2>/dev/null) || true
    if [[ -z $wchan || $wchan == 0 ]]; then
        _desktop_say "  blocked in: nothing (it is not waiting in the kernel)"
    else
        _desktop_say "  blocked in: $wchan"
    fi
    stack=$(cat "/proc/$pid/stack" 2>/dev/null) || stack=
    if [[ -n $stack ]]; then
        _desktop_say "  its kernel stack:"
        _desktop_indent '      ' <<<"$stack"
    else
        _desktop_say "  its kernel stack: not readable here (/proc/$pid/stack needs root)"
    fi
    for task in "/proc/$pid/task/"*; do
        [[ -r $task/wchan ]] || continue
        threads+=("${task##*/} $(cat "$task/comm" 2>/dev/null || true): $(cat "$task/wchan" 2>/dev/null || true)")
    done
    if ((${#threads[@]} > 1)); then
        _desktop_say "  its threads and what each is blocked in:"
        printf '      %s\n' "${threads[@]}" >&2
    fi
}

_desktop_explain_errors() {
    local errors=$1 total
    if [[ -z $errors ]]; then
        _desktop_say "its standard error: not known (not started by desktop_start_program)"
        return 0
    fi
    if [[ ! -s $errors ]]; then
        _desktop_say "its standard error: empty"
        return 0
    fi
    total=$(awk 'END { print NR }' "$errors")
    if ((total > 40)); then
        _desktop_say "its standard error, the last 40 of $total lines:"
    elif ((total == 1)); then
        _desktop_say "its standard error, its one line:"
    else
        _desktop_say "its standard error, all $total lines:"
    fi
    tail -n 40 "$errors" | _desktop_indent '  | '
}

# The folder for the screenshots of the whole screen.
_desktop_shots_folder() {
    local folder=$DESKTOP_SHOTS
    [[ -n $folder || -z $DESKTOP_TMP ]] || folder=$(cat "$DESKTOP_TMP/shots" 2>/dev/null) || true
    if [[ -z $folder ]]; then
        folder=$(mktemp -d "${TMPDIR:-/tmp}/desktop-shots.XXXXXX") || return 1
        [[ -z $DESKTOP_TMP ]] || echo "$folder" >"$DESKTOP_TMP/shots"
    fi
    mkdir -p "$folder" && echo "$folder"
}

_desktop_explain_screen() {
    local folder n=1 file windows
    windows=$(desktop_mapped_windows) ||
        { _desktop_say "no X server answers on ${DISPLAY:-(no DISPLAY)}: no windows, no screenshot"; return 0; }
    if [[ -n $windows ]]; then
        _desktop_say "mapped windows (id, title):"
        _desktop_indent '      ' <<<"$windows"
    else
        _desktop_say "mapped windows: none with a title"
    fi
    # Numbered per desktop, so that each explanation keeps its own picture.
    if [[ -n $DESKTOP_TMP ]]; then
        n=$(($(cat "$DESKTOP_TMP/explained" 2>/dev/null || echo 0) + 1))
        echo "$n" >"$DESKTOP_TMP/explained" || true
    fi
    folder=$(_desktop_shots_folder) || folder=
    file=$folder/$DESKTOP_NAME-timeout-$n.png
    if [[ -n $folder ]] && import -window root "$file" 2>/dev/null; then
        _desktop_say "screenshot of the whole screen: $file"
    else
        _desktop_say "screenshot of the whole screen: could not be saved as $file"
    fi
}

desktop_explain() {
    local pid=${1-$DESKTOP_PID} errors=${2-}
    if [[ -z $errors && -n $pid ]]; then
        errors=${_desktop_program_errors[$pid]:-}
        [[ -n $errors || $pid != "$DESKTOP_PID" ]] || errors=$DESKTOP_ERR
    fi
    _desktop_explain_errors "$errors"
    _desktop_explain_process "$pid"
    _desktop_explain_screen
    return 0
}

# Ends process $1 (TERM, then KILL after a second) and reaps it.
_desktop_end() {
    local pid=$1 i
    [[ -n $pid ]] || return 0
    if _desktop_running "$pid"; then
        kill -TERM "$pid" 2>/dev/null || true
        for ((i = 0; i < 20; i++)); do
            _desktop_running "$pid" || break
            sleep 0.05
        done
        _desktop_running "$pid" && kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null || true
}

desktop_cleanup() {
    local pid
    for pid in "${_desktop_program_pids[@]}"; do
        _desktop_end "$pid" || true
    done
    _desktop_program_pids=()
    _desktop_program_errors=()
    _desktop_end "$_desktop_wm_pid" || true
    _desktop_wm_pid=
    _desktop_end "$_desktop_xvfb_pid" || true
    _desktop_xvfb_pid=
    if [[ -n $DESKTOP_TMP ]]; then
        rm -rf "$DESKTOP_TMP" || true
        DESKTOP_TMP=
    fi
    DESKTOP_PID=
}

# Commands, for callers that cannot source this file:
#
#   bash desktop.sh serve [desktop_start's options]
#       Starts a desktop as desktop_start does and prints two lines on
#       standard output,
#           DISPLAY=:n
#           DESKTOP_TMP=<its scratch folder>
#       then keeps it until its standard input ends (the caller closes it, or
#       goes away however it ends) or it gets SIGTERM, and cleans up.
#
#   bash desktop.sh wait-window TITLE
#   bash desktop.sh explain WHAT...
#       desktop_wait_window, and desktop_explain after the line WHAT, on a
#       served desktop, about the program whose id and standard error file the
#       environment holds in DESKTOP_PID and DESKTOP_ERR; DISPLAY, DESKTOP_TMP,
#       DESKTOP_NAME, DESKTOP_SHOTS and DESKTOP_TIMEOUT come from there too.
#       wait-window prints the window's id on standard output; what they
#       explain goes to standard error.
_desktop_serve() {
    desktop_start "$@" || exit 1
    printf 'DISPLAY=%s\nDESKTOP_TMP=%s\n' "$DISPLAY" "$DESKTOP_TMP"
    while read -r _; do :; done
    exit 0 # the EXIT trap cleans up
}

if [[ ${BASH_SOURCE[0]} == "$0" ]]; then
    case ${1-} in
    serve)
        shift
        _desktop_serve "$@"
        ;;
    wait-window)
        desktop_wait_window "${2:?wait-window needs a title}"
        ;;
    explain)
        shift
        _desktop_say "$*"
        desktop_explain
        ;;
    *)
        echo "usage: desktop.sh serve [OPTION...] | wait-window TITLE | explain WHAT" >&2
        exit 2
        ;;
    esac
fi
