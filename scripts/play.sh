#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game alone (without its tests) in
# build-play/, and starts it in play/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Whether the game can open a window here, by its own rules, told before
# anything is installed: an X display or a Wayland display whose socket takes
# a connection, or a Qt platform in QT_QPA_PLATFORM that needs no display
# (offscreen, a frame buffer...). Qt's Wayland platform is among the packages
# installed below, so a Wayland display counts without it.

# Whether a socket takes a connection: "unix PATH" (an abstract name starts
# with "@") or "tcp HOST PORT". Perl's own Socket modules are in every Debian
# system, before anything is installed.
connects() {
    perl -MSocket -MIO::Socket::IP -e '
        my ($kind, $where, $port) = @ARGV;
        if ($kind eq "unix") {
            $where =~ s/^@/\0/;
            socket(my $s, PF_UNIX, SOCK_STREAM, 0) or exit 1;
            connect($s, pack_sockaddr_un($where)) or exit 1;
            exit 0;
        }
        IO::Socket::IP->new(PeerHost => $where, PeerPort => $port, Timeout => 5) or exit 1;
    ' "$@" 2>/dev/null
}
# DISPLAY as the X library reads it, [PROTOCOL/]HOST:NUMBER[.SCREEN]: the
# local display's sockets (abstract, then the file, then TCP on this host
# when no host is named), or TCP on HOST.
x_display_here() {
    local display=${DISPLAY:-} protocol="" host number
    [[ $display == *:* ]] || return 1
    if [[ $display == /* ]]; then
        connects unix "${display%:*}"
        return
    fi
    if [[ ${display%%:*} == */* ]]; then
        protocol=${display%%/*}
        display=${display#*/}
    fi
    host=${display%:*}
    number=${display##*:}
    number=${number%%.*}
    [[ $number =~ ^[0-9]+$ ]] || return 1
    number=$((10#$number))
    case $protocol:$host in
    unix:* | :unix | :)
        connects unix "@/tmp/.X11-unix/X$number" || connects unix "/tmp/.X11-unix/X$number" ||
            { [[ -z $host && -z $protocol ]] && connects tcp localhost $((6000 + number)); }
        ;;
    *) [[ -n $host ]] && connects tcp "$host" $((6000 + number)) ;;
    esac
}
# WAYLAND_SOCKET, a socket handed over by the compositor, as a descriptor
# open here; else WAYLAND_DISPLAY ("wayland-0" when unset), in
# XDG_RUNTIME_DIR unless it is a path, taking a connection.
wayland_display_here() {
    local handed=${WAYLAND_SOCKET:-} name=${WAYLAND_DISPLAY:-wayland-0}
    if [[ -n $handed ]]; then
        # A decimal number, as strtol(3) reads it.
        [[ $handed =~ ^[[:space:]]*([+-]?)([0-9]{1,10})$ ]] || return 1
        handed=$((10#${BASH_REMATCH[2]}))
        [[ ${BASH_REMATCH[1]} != - || $handed == 0 ]] && ((handed <= 2147483647)) &&
            [[ -S /proc/self/fd/$handed ]]
        return
    fi
    if [[ $name != /* ]]; then
        [[ ${XDG_RUNTIME_DIR:-} == /* ]] || return 1
        name=$XDG_RUNTIME_DIR/$name
    fi
    connects unix "$name"
}
desktop_here() {
    local platforms platform name x=false wayland=false
    if [[ -z ${QT_QPA_PLATFORM:-} ]]; then
        x=true wayland=true
    else
        IFS=';' read -r -a platforms <<<"$QT_QPA_PLATFORM"
        for platform in "${platforms[@]}"; do
            [[ -n $platform ]] || continue
            name=${platform%%:*}
            case ${name,,} in
            xcb) x=true ;;
            wayland*) wayland=true ;;
            *) return 0 ;; # a platform that needs no display
            esac
        done
        $x || $wayland || return 0 # no platform named at all: Qt's own choice
    fi
    { $x && x_display_here; } || { $wayland && wayland_display_here; }
}
if ! desktop_here; then
    echo "No desktop session here (no X display or Wayland display can be reached:" \
        "DISPLAY=${DISPLAY:-(unset)}, WAYLAND_DISPLAY=${WAYLAND_DISPLAY:-(unset)}," \
        "WAYLAND_SOCKET=${WAYLAND_SOCKET:-(unset)}," \
        "QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-(unset)}): cannot open the game window." \
        "Run this from a terminal on the desktop." >&2
    exit 1
fi

echo "== Checking the packages the game needs"
scripts/deps.sh play

jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8
echo "== Building the game in build-play/"
# A folder of its own: the test command's build/ has the tests configured in.
log=$(mktemp)
if ! cmake -S . -B build-play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
cmake --build build-play -j"$jobs"

if [[ ! -x build-play/Tambrel ]]; then
    echo "The game window is not built yet: there is nothing to start." >&2
    exit 1
fi

# The game keeps its state files in its working folder. A new play folder gets
# the starting files, so that the first game can pay; existing state files are
# never touched.
echo "== Starting the game in play/"
mkdir -p play
for f in data.dm via.pb; do
    [[ -e play/$f ]] || cp "share/$f" "play/$f"
done
cd play
exec ../build-play/Tambrel
