# shellcheck shell=bash disable=SC2034 # DESKTOP_* variables are read by the sourcing script
# A private desktop for end-to-end tests: an X server of its own (Xvfb), a
# window manager (openbox), a US + Russian keyboard, and programs started
# under a fixed clock (the preload library fixed_clock, built with the tests),
# driven with xdotool like a player would.
#
# Source it from a bash test script (it works under `set -euo pipefail`):
#     source tests/e2e/desktop.sh
#     desktop_start
#     desktop_start_program "$folder" 1700000000 ./Tambrel
#     win=$(desktop_wait_window "Добро пожаловать!")
#     desktop_type "$win" "100"
#     desktop_key "$win" Return
#
# Functions (each prints its failure on stderr and returns non-zero; waits end
# after DESKTOP_TIMEOUT seconds, 30 unless set):
#
#   desktop_start [WxHxD]
#       Starts Xvfb on a display it picks itself (-displayfd, so parallel runs
#       never collide; default screen 1024x768x24), waits until it answers,
#       starts `openbox --sm-disable` and waits until it manages windows (the
#       root property _NET_WORKAREA), sets the keyboard to `us,ru` so that
#       xdotool can type Cyrillic, and exports DISPLAY. Installs
#       desktop_cleanup as the EXIT, INT and TERM trap; a script with a trap of
#       its own must call desktop_cleanup from it. Sets DESKTOP_TMP, a private
#       scratch folder removed by the cleanup.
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
#   desktop_cleanup
#       Ends every program started here, openbox and Xvfb, and removes
#       DESKTOP_TMP. Safe to call more than once.
#
# Needs: Xvfb, xdpyinfo, openbox, xprop, xwininfo, setxkbmap, xdotool,
# ImageMagick's import and convert (scripts/deps.sh test), and in
# DESKTOP_CLOCK_LIB the path of the built libfixed_clock.so (CTest sets it).

DESKTOP_CLOCK_LIB=${DESKTOP_CLOCK_LIB:-}
DESKTOP_TIMEOUT=${DESKTOP_TIMEOUT:-30}
DESKTOP_TMP=
DESKTOP_PID=
DESKTOP_OUT=
DESKTOP_ERR=
DESKTOP_STATUS=
_desktop_xvfb_pid=
_desktop_wm_pid=
_desktop_program_pids=()

_desktop_fail() {
    echo "desktop: $*" >&2
    return 1
}

# The X tools read and write window titles in the locale's encoding.
_desktop_x() { LC_ALL=C.UTF-8 "$@"; }

# Runs COMMAND... until it succeeds; fails after DESKTOP_TIMEOUT seconds.
_desktop_until() {
    local what=$1
    shift
    local deadline=$((SECONDS + DESKTOP_TIMEOUT))
    until "$@"; do
        if ((SECONDS >= deadline)); then
            _desktop_fail "timed out waiting for $what"
            return 1
        fi
        sleep 0.05
    done
}

_desktop_x_answers() { xdpyinfo >/dev/null 2>&1; }

_desktop_wm_ready() {
    local workarea
    workarea=$(xprop -root _NET_WORKAREA 2>/dev/null) || return 1
    [[ $workarea == *=* ]]
}

desktop_start() {
    local screen=${1:-1024x768x24}
    DESKTOP_TMP=$(mktemp -d "${TMPDIR:-/tmp}/desktop.XXXXXX")
    trap desktop_cleanup EXIT
    trap 'desktop_cleanup; exit 130' INT
    trap 'desktop_cleanup; exit 143' TERM

    # -noreset keeps the keyboard layout when the last client disconnects.
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset \
        3>"$DESKTOP_TMP/display" >"$DESKTOP_TMP/xvfb.log" 2>&1 &
    _desktop_xvfb_pid=$!
    _desktop_until "Xvfb to choose a display" test -s "$DESKTOP_TMP/display" || {
        cat "$DESKTOP_TMP/xvfb.log" >&2
        return 1
    }
    local display
    display=$(head -n1 "$DESKTOP_TMP/display")
    export DISPLAY=":$display"
    _desktop_until "Xvfb to answer on $DISPLAY" _desktop_x_answers || return 1

    openbox --sm-disable >"$DESKTOP_TMP/openbox.log" 2>&1 &
    _desktop_wm_pid=$!
    _desktop_until "openbox to manage windows" _desktop_wm_ready || {
        cat "$DESKTOP_TMP/openbox.log" >&2
        return 1
    }
    setxkbmap -layout us,ru || _desktop_fail "setxkbmap failed"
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
        _desktop_fail "the program ended before its window \"$1\" was mapped; its errors:"
        cat "$DESKTOP_ERR" >&2
        return 2
    fi
    _desktop_find_window "$1"
}

desktop_wait_window() {
    local title=$1 deadline=$((SECONDS + DESKTOP_TIMEOUT)) status
    while true; do
        status=0
        _desktop_window_or_death "$title" || status=$?
        case $status in
        0) return 0 ;;
        2) return 1 ;;
        esac
        ((SECONDS < deadline)) || _desktop_fail "no window \"$title\" was mapped" || return 1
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

desktop_screenshot() { import -window "$1" "$2"; }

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
    _desktop_until "program $pid to end" _desktop_ended "$pid" || return 1
    DESKTOP_STATUS=0
    wait "$pid" || DESKTOP_STATUS=$?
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
