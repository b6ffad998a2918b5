# shellcheck shell=bash disable=SC2034 # DISPLAY_* variables are read by the sourcing script
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The one table of environments in which the game decides whether it can open
# a window, read by the test of the game (tests/e2e/test_display.sh) and by
# the test of scripts/play.sh (tests/scripts/test_play_desktop.sh), so that
# the two rules cannot drift apart. Each test runs every row.
#
# Sourced after tests/desktop/desktop.sh:
#     display_fixtures          starts the displays the rows name
#     for row in "${display_cases[@]}"; do display_row "$row"; ...; done
#     display_cleanup           from the script's EXIT trap
#
# The fixtures, which belong to the test alone (no row depends on which
# display numbers other tests use):
#   $display_x        a live X display (Xvfb, no window manager), ":N"
#   $display_held     an X display number held here: its abstract and file
#                     sockets and its TCP port are bound and take no
#                     connection, as a server's stale socket file; its lock
#                     file keeps X servers off it
#   $display_live     a runtime folder with a live Wayland compositor
#                     (weston, headless) on wayland-0
#   $display_stale    a runtime folder whose wayland-0 is a socket that takes
#                     no connection
#   $display_plain    a runtime folder whose wayland-0 is a plain file
#   $display_empty    an empty runtime folder
#   $display_nothing  a path where nothing is

# Starts the fixtures in $DESKTOP_TMP/displays; starts the private X server
# first when there is none yet (desktop_start --no-wm).
display_fixtures() {
    [[ -n ${DESKTOP_TMP:-} ]] || desktop_start --no-wm --keyboard ''
    trap 'display_cleanup' EXIT
    trap 'display_cleanup; exit 130' INT
    trap 'display_cleanup; exit 143' TERM
    display_x=$DISPLAY
    unset DISPLAY
    local scratch=$DESKTOP_TMP/displays
    mkdir -p "$scratch"
    display_live=$scratch/live display_stale=$scratch/stale display_plain=$scratch/plain
    display_empty=$scratch/empty display_nothing=$scratch/nothing
    mkdir -m 700 "$display_live" "$display_stale" "$display_plain" "$display_empty"
    : >"$display_plain/wayland-0"
    perl -MSocket -e 'socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "socket: $!\n";
        bind($s, pack_sockaddr_un($ARGV[0])) or die "bind $ARGV[0]: $!\n"' "$display_stale/wayland-0"

    # The held X display: the first number from one of this process's own
    # whose sockets, port and lock file are all free; the holder prints it and
    # keeps them until it is ended.
    perl -MSocket -MPOSIX -e '
        my $n = 30000 + $$ % 29000;
        my @held;
        for (my $tries = 0; $tries < 1000; $tries++, $n = $n >= 59000 ? 30000 : $n + 1) {
            my ($file, $lock) = ("/tmp/.X11-unix/X$n", "/tmp/.X$n-lock");
            next if -e $file || -e $lock;
            socket(my $abstract, PF_UNIX, SOCK_STREAM, 0) or die "socket: $!\n";
            next unless bind($abstract, pack_sockaddr_un("\0$file"));
            socket(my $tcp, PF_INET, SOCK_STREAM, 0) or die "socket: $!\n";
            next unless bind($tcp, pack_sockaddr_in(6000 + $n, inet_aton("127.0.0.1")));
            sysopen(my $l, $lock, O_WRONLY | O_CREAT | O_EXCL, 0444) or next;
            printf $l "%10d\n", $$;
            close $l;
            socket(my $named, PF_UNIX, SOCK_STREAM, 0) or die "socket: $!\n";
            bind($named, pack_sockaddr_un($file)) or do { unlink $lock; next };
            @held = ($abstract, $tcp, $named, $file, $lock);
            last;
        }
        @held or die "no X display number free to hold\n";
        $SIG{TERM} = sub { unlink $held[3], $held[4]; exit 0 };
        $| = 1;
        print "$n\n";
        sleep 1 while 1;
    ' >"$scratch/held" 2>"$scratch/held.err" </dev/null &
    display_holder_pid=$!
    local deadline=$((SECONDS + DESKTOP_TIMEOUT))
    until [[ -s $scratch/held ]]; do
        if ((SECONDS >= deadline)) || ! kill -0 "$display_holder_pid" 2>/dev/null; then
            echo "could not hold an X display: $(cat "$scratch/held.err")" >&2
            return 1
        fi
        sleep 0.05
    done
    display_held=$(cat "$scratch/held")

    env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET XDG_RUNTIME_DIR="$display_live" \
        weston --backend=headless-backend.so --socket=wayland-0 --idle-time=0 \
        --log="$scratch/weston.log" </dev/null >"$scratch/weston.out" 2>&1 &
    display_weston_pid=$!
    deadline=$((SECONDS + DESKTOP_TIMEOUT))
    until [[ -S $display_live/wayland-0 ]]; do
        if ((SECONDS >= deadline)) || ! kill -0 "$display_weston_pid" 2>/dev/null; then
            echo "weston did not start:" >&2
            tail -20 "$scratch/weston.out" "$scratch/weston.log" >&2
            return 1
        fi
        sleep 0.05
    done
    display_rows
}

# Ends what display_fixtures started, by process id.
display_cleanup() {
    local pid
    for pid in ${display_weston_pid:-} ${display_holder_pid:-}; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    display_weston_pid='' display_holder_pid=''
    desktop_cleanup
}

# The table. Each row: what the game does | where Qt's Wayland platform is |
# the environment, as NAME=VALUE words (beside none of DISPLAY,
# WAYLAND_DISPLAY, WAYLAND_SOCKET, XDG_RUNTIME_DIR, QT_QPA_PLATFORM,
# QT_PLUGIN_PATH and QT_QPA_PLATFORM_PLUGIN_PATH).
#
# What the game does:
#   opens               it opens its window; play.sh goes on
#   refuses:NAME        it says `cannot open the display "NAME"` and ends
#                       with status 1; play.sh stops before installing
#   lacks-plugin:NAME   it refuses as above for want of Qt's Wayland
#                       platform alone; play.sh goes on, since the play
#                       command installs that platform
# Where Qt's Wayland platform is (the game's test arranges it; play.sh
# decides before it is installed, and ignores it):
#   installed           as this machine has it
#   none                nowhere
#   system:FILE         in Qt's own plugin folder, as platforms/FILE
#   path:FILE           in a folder of QT_PLUGIN_PATH, as platforms/FILE
#   qpa:FILE            in the folder QT_QPA_PLATFORM_PLUGIN_PATH, as FILE
#   fake:FILE           nowhere, but another platform (offscreen) stands in
#                       Qt's own plugin folder as platforms/FILE
# WAYLAND_SOCKET=handed stands for a socket connected to the live compositor,
# handed over as a descriptor.
display_rows() {
    local x=$display_x held=$display_held live=$display_live
    display_cases=(
        # Nothing named, or blank.
        "refuses:(none)|installed|"
        "refuses:(none)|installed|DISPLAY= WAYLAND_DISPLAY= WAYLAND_SOCKET= QT_QPA_PLATFORM="
        # X displays.
        "opens|installed|DISPLAY=$x"
        "opens|installed|DISPLAY=$x.0"
        "opens|installed|DISPLAY=unix/$x"
        "refuses::$held|installed|DISPLAY=:$held"
        "refuses:unix:$held.0|installed|DISPLAY=unix:$held.0"
        "refuses:127.0.0.1:$held|installed|DISPLAY=127.0.0.1:$held"
        "refuses:nocolon|installed|DISPLAY=nocolon"
        "refuses:$display_nothing:0|installed|DISPLAY=$display_nothing:0"
        # Wayland displays.
        "opens|installed|XDG_RUNTIME_DIR=$live"
        "opens|installed|WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR=$live"
        "opens|installed|WAYLAND_DISPLAY=$live/wayland-0"
        "opens|installed|WAYLAND_SOCKET=handed"
        "refuses:WAYLAND_SOCKET=7|installed|WAYLAND_SOCKET=7"
        "refuses:WAYLAND_SOCKET=x|installed|WAYLAND_SOCKET=x XDG_RUNTIME_DIR=$live"
        # Standard input is open, but no socket; a handed socket stands
        # over the display's.
        "refuses:WAYLAND_SOCKET=0|installed|WAYLAND_SOCKET=0 XDG_RUNTIME_DIR=$live"
        "refuses:wayland-9|installed|WAYLAND_DISPLAY=wayland-9 XDG_RUNTIME_DIR=$live"
        "refuses:$display_nothing|installed|WAYLAND_DISPLAY=$display_nothing"
        "refuses:wayland-0|installed|WAYLAND_DISPLAY=wayland-0"
        "refuses:(none)|installed|XDG_RUNTIME_DIR=$display_empty"
        "refuses:(none)|installed|XDG_RUNTIME_DIR=$display_plain"
        "refuses:(none)|installed|XDG_RUNTIME_DIR=$display_stale"
        "refuses:wayland-1|installed|WAYLAND_DISPLAY=wayland-1 XDG_RUNTIME_DIR=$display_stale"
        # Both: X first, Wayland when X cannot be reached.
        "opens|installed|DISPLAY=:$held XDG_RUNTIME_DIR=$live"
        "opens|installed|DISPLAY=$x XDG_RUNTIME_DIR=$display_stale"
        "refuses::$held|installed|DISPLAY=:$held WAYLAND_DISPLAY=wayland-7 XDG_RUNTIME_DIR=$display_empty"
        # Qt's Wayland platform found by its key, whatever its file is
        # called and in whichever folder Qt searches.
        "opens|system:libqwayland-generic.so|XDG_RUNTIME_DIR=$live"
        "opens|system:libqwayland.so|XDG_RUNTIME_DIR=$live"
        "opens|path:libqwayland.so|XDG_RUNTIME_DIR=$live"
        "opens|path:libqwayland-generic.so|WAYLAND_DISPLAY=$live/wayland-0"
        "opens|qpa:libqwayland.so|XDG_RUNTIME_DIR=$live"
        "lacks-plugin:(none)|none|XDG_RUNTIME_DIR=$live"
        "lacks-plugin:wayland-0|fake:libqwayland.so|WAYLAND_DISPLAY=wayland-0 XDG_RUNTIME_DIR=$live"
        "lacks-plugin:(none)|fake:libqwayland-generic.so|XDG_RUNTIME_DIR=$live"
        "lacks-plugin::$held|none|DISPLAY=:$held XDG_RUNTIME_DIR=$live"
        "opens|none|DISPLAY=$x XDG_RUNTIME_DIR=$live"
        # Qt platforms named: they stand, in any case of their names.
        "refuses::$held|installed|QT_QPA_PLATFORM=xcb DISPLAY=:$held"
        "refuses::$held|installed|QT_QPA_PLATFORM=XCB DISPLAY=:$held"
        "refuses:(none)|installed|QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=$live/wayland-0"
        "refuses:(none)|installed|QT_QPA_PLATFORM=wayland DISPLAY=$x"
        "refuses:(none)|installed|QT_QPA_PLATFORM=wayland DISPLAY=:$held XDG_RUNTIME_DIR=$display_empty"
        "refuses::$held|installed|QT_QPA_PLATFORM=wayland;xcb DISPLAY=:$held XDG_RUNTIME_DIR=$display_empty"
        "refuses::$held|installed|QT_QPA_PLATFORM=Wayland;Xcb DISPLAY=:$held XDG_RUNTIME_DIR=$display_empty"
        "refuses::$held|installed|QT_QPA_PLATFORM=xcb;wayland-egl DISPLAY=:$held XDG_RUNTIME_DIR=$display_empty"
        "opens|installed|QT_QPA_PLATFORM=XCB DISPLAY=$x"
        "opens|installed|QT_QPA_PLATFORM=xcb:nograb DISPLAY=$x"
        "opens|installed|QT_QPA_PLATFORM=wayland;xcb DISPLAY=$x XDG_RUNTIME_DIR=$display_empty"
        "opens|installed|QT_QPA_PLATFORM=wayland XDG_RUNTIME_DIR=$live"
        # Platforms without a display: Qt opens them itself.
        "opens|installed|QT_QPA_PLATFORM=offscreen"
        "opens|installed|QT_QPA_PLATFORM=offscreen;xcb"
        "opens|installed|QT_QPA_PLATFORM=xcb;offscreen"
        "opens|installed|QT_QPA_PLATFORM=minimal"
    )
}

# Reads ROW into DISPLAY_EXPECTED (opens, refuses, lacks-plugin),
# DISPLAY_NAME (the display a refusal names), DISPLAY_PLUGIN,
# DISPLAY_SETTINGS (the environment's words) and DISPLAY_WORDS (the row's
# environment as written, for messages); DISPLAY_HAND is the command to put
# before env(1) so that a handed socket is open as the descriptor the
# settings name.
display_row() { # ROW
    local outcome=${1%%|*} rest=${1#*|} word
    DISPLAY_EXPECTED=${outcome%%:*}
    DISPLAY_NAME=${outcome#*:}
    DISPLAY_PLUGIN=${rest%%|*}
    DISPLAY_WORDS=${rest#*|}
    DISPLAY_SETTINGS=() DISPLAY_HAND=()
    read -r -a words <<<"$DISPLAY_WORDS"
    for word in "${words[@]}"; do
        if [[ $word == WAYLAND_SOCKET=handed ]]; then
            DISPLAY_SETTINGS+=(WAYLAND_SOCKET=5)
            # shellcheck disable=SC2016 # perl's own variables
            DISPLAY_HAND=(perl -MSocket -MPOSIX -e '
                socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "socket: $!\n";
                connect($s, pack_sockaddr_un(shift)) or die "connect: $!\n";
                POSIX::dup2(fileno($s), 5) or die "dup2: $!\n";
                exec { $ARGV[0] } @ARGV or die "exec: $!\n"' "$display_live/wayland-0")
        else
            DISPLAY_SETTINGS+=("$word")
        fi
    done
}

# The env(1) options that clear every variable the rows set.
display_clear=(-u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u XDG_RUNTIME_DIR
    -u QT_QPA_PLATFORM -u QT_PLUGIN_PATH -u QT_QPA_PLATFORM_PLUGIN_PATH)
