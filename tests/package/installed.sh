# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Checks of an installed tree of the game, sourced by the installation's and
# the package's tests (after tests/desktop/desktop.sh). Each check that fails
# calls `fail` with what it found; the caller counts the failures.
#
#   installed_files ROOT PREFIX SOURCE
#       The files under ROOT, a tree installed for the prefix PREFIX (ROOT is
#       PREFIX itself or a copy of it elsewhere): the launcher, the program
#       and the launcher's message program, the starting files, the desktop entry and the metadata as their
#       validators take them, the icons at their sizes (the 32 x 32 one is
#       the window's own picture SOURCE/ui/Tambrel.xpm) and no licence file
#       of the source tree beside them, and the manual page, which
#       `man tambrel` opens too.
#
#   installed_play ROOT SOURCE SHOTS
#       installed_first_run, then installed_failures.
#
#   installed_first_run ROOT SOURCE SHOTS
#       Starts ROOT's launcher on the private desktop with HOME set to a new
#       empty folder: the stake dialog and the main window show the game's
#       icon and the window class the desktop entry names, and the player's
#       folder is seeded with the starting files. Screenshots go to SHOTS.
#
#   installed_failures ROOT SOURCE SHOTS
#       In a player's folder whose data.dm cannot be read, the error box shows
#       the game's icon too. Then, for a home that cannot hold the player's
#       folder, at a path that is not UTF-8, the launcher, with no terminal,
#       shows the reason in the game's error box, which a screen reader reads
#       as the launcher's sentence followed by the path, and ends with status
#       1. Screenshots go to SHOTS.

# shellcheck source=SCRIPTDIR/../values.sh
source "$(dirname "${BASH_SOURCE[0]}")/../values.sh"

installed_id=org.tambrel.tambrel
installed_stake_title=$test_stake_title
installed_main_title=$test_main_title

installed_manual_page() { # ROOT: prints the path of the installed page
    local page
    for page in "$1/share/man/man6/tambrel-play.6" "$1/share/man/man6/tambrel-play.6.gz"; do
        [[ -f $page ]] && { echo "$page"; return 0; }
    done
    return 1
}

installed_files() {
    local root=$1 prefix=$2 source=$3 f out
    for f in games/tambrel-play lib/games/tambrel/Tambrel lib/games/tambrel/tambrel-message; do
        [[ -f $root/$f && -x $root/$f ]] || fail "no program $f"
    done
    [[ $(cat "$root/share/games/tambrel/data.dm" 2>/dev/null) == 0 ]] ||
        fail "the starting data.dm is not 0"
    [[ $(cat "$root/share/games/tambrel/via.pb" 2>/dev/null) == 20 ]] ||
        fail "the starting via.pb is not 20"

    local desktop=$root/share/applications/$installed_id.desktop
    local metainfo=$root/share/metainfo/$installed_id.metainfo.xml
    if [[ -f $desktop ]]; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate failed"
        [[ -z $out ]] || fail "desktop-file-validate: $out"
        grep -qx "Exec=$prefix/games/tambrel-play" "$desktop" ||
            fail "the desktop entry does not start $prefix/games/tambrel-play: $(grep ^Exec= "$desktop")"
        grep -qx "Icon=$installed_id" "$desktop" || fail "the desktop entry's icon is not $installed_id"
    else
        fail "no desktop entry $desktop"
    fi
    if [[ -f $metainfo ]]; then
        out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
            fail "appstreamcli validate failed: $out"
        if grep -E '^[EW]:' <<<"$out" >/dev/null; then fail "appstreamcli validate: $out"; fi
        grep -q "<launchable type=\"desktop-id\">$installed_id.desktop</launchable>" "$metainfo" ||
            fail "the metadata does not launch $installed_id.desktop"
    else
        fail "no metadata $metainfo"
    fi

    local icons=$root/share/icons/hicolor size got
    [[ -f $icons/scalable/apps/$installed_id.svg ]] || fail "no scalable icon"
    for size in 32 48 64 128 256; do
        f=$icons/${size}x${size}/apps/$installed_id.png
        got=$(identify -format '%wx%h' "$f" 2>/dev/null) || got=missing
        [[ $got == "${size}x$size" ]] || fail "icon ${size}x$size: $got"
    done
    # The same picture as the windows' icon, pixel for pixel.
    got=$(compare -metric AE "$source/ui/Tambrel.xpm" "$icons/32x32/apps/$installed_id.png" null: 2>&1) ||
        true
    # The count of pixels that differ, first: ImageMagick 7 adds the share
    # of them in brackets ("12 (0.0004)").
    local differ
    read -r differ _ <<<"$got" || true
    [[ $differ == 0 ]] || fail "the 32x32 icon is not the window's picture ($got pixels differ)"

    local page
    if page=$(installed_manual_page "$root"); then
        out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) ||
            fail "man cannot format $page"
        [[ -z $out ]] || fail "man warns about $page: $out"
        # The page opens under the game's name too, as man finds it.
        local by_name
        by_name=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$root/share/man" -E UTF-8 -Tutf8 -P cat 6 tambrel 2>&1) ||
            fail "man tambrel finds no page: $by_name"
        [[ $by_name == "$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -Tutf8 -P cat -l "$page" 2>&1)" ]] ||
            fail "man tambrel shows another page than tambrel-play(6): $(head -3 <<<"$by_name")"
        [[ $(gzip -dcf "$page") == *$'\n.SH KEYBOARD AND SCREEN READERS\n'* ]] ||
            fail "the manual page has no section on the keyboard and screen readers"
    else
        fail "no manual page tambrel-play(6)"
    fi

    # The licence files beside the icons are the source tree's; the
    # installed system has the package's copyright file.
    out=$(find "$root" -name '*.license')
    [[ -z $out ]] || fail "licence files of the source tree are installed: $out"
}

# Prints the 32 x 32 picture of window $1's _NET_WM_ICON as one ARGB value a
# pixel, in rows, with every transparent pixel as 0.
_installed_window_icon() {
    xprop -id "$1" -notype -f _NET_WM_ICON 32c _NET_WM_ICON 2>/dev/null |
        awk -F'= ' 'NF > 1 {
            n = split($2, v, ", ")
            for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1]) {
                if (v[i] == 32 && v[i + 1] == 32) {
                    for (j = i + 2; j < i + 2 + 1024; j++) printf "%.0f\n", (v[j] < 16777216 ? 0 : v[j])
                    exit
                }
            }
        }'
}

# Prints image $1 the same way.
_installed_image_argb() {
    convert "$1" -depth 8 txt:- | awk -F'[(),]+' '/^[0-9]/ {
        a = $6 ~ /^[0-9]+$/ ? $6 : 255
        printf "%.0f\n", (a == 0 ? 0 : ((a * 256 + $3) * 256 + $4) * 256 + $5)
    }'
}

_installed_expect_icon() { # WINDOW WHAT SOURCE
    local shown expected
    shown=$(_installed_window_icon "$1")
    expected=$(_installed_image_argb "$3/ui/Tambrel.xpm")
    [[ -n $shown ]] || { fail "$2 has no 32x32 icon"; return; }
    [[ $shown == "$expected" ]] || fail "$2 shows an icon other than the game's"
}

_installed_expect_class() { # WINDOW WHAT
    local class
    class=$(xprop -id "$1" WM_CLASS 2>/dev/null)
    [[ $class == *'"Tambrel", "Tambrel"' ]] ||
        fail "$2 has window class '$class', not the desktop entry's Tambrel"
}

installed_play() {
    installed_first_run "$@"
    installed_failures "$@"
}

installed_first_run() {
    local root=$1 source=$2 shots=$3 home folder dialog win got
    mkdir -p "$shots"
    home=$(mktemp -d "$DESKTOP_TMP/home.XXXX")
    folder=$home/.local/share/tambrel
    desktop_start_program "$home" "$test_clock_seconds" env -u XDG_DATA_HOME HOME="$home" \
        "$root/games/tambrel-play"
    dialog=$(desktop_wait_window "$installed_stake_title") || { fail "no stake dialog"; return; }
    desktop_screenshot "$dialog" "$shots/installed-stake-dialog.png"
    _installed_expect_icon "$dialog" "the stake dialog" "$source"
    _installed_expect_class "$dialog" "the stake dialog"
    got=$(cat "$folder/data.dm" 2>/dev/null) || got=missing
    [[ $got == 0 ]] || fail "the player's data.dm holds '$got', not 0"
    got=$(cat "$folder/via.pb" 2>/dev/null) || got=missing
    [[ $got == 20 ]] || fail "the player's via.pb holds '$got', not 20"
    desktop_key "$dialog" Escape
    win=$(desktop_wait_window "$installed_main_title") || { fail "no main window"; return; }
    _installed_expect_icon "$win" "the main window" "$source"
    _installed_expect_class "$win" "the main window"
    desktop_key "$win" alt+F4
    desktop_wait_exit "$DESKTOP_PID" || { fail "the game did not end"; return; }
    [[ $DESKTOP_STATUS == 0 ]] || fail "the game ended with status $DESKTOP_STATUS: $(tail -20 "$DESKTOP_ERR")"
}

installed_failures() {
    local root=$1 source=$2 shots=$3 home folder win box got
    mkdir -p "$shots"
    # A data.dm that is a folder: the launcher leaves it, the game cannot read it.
    home=$(mktemp -d "$DESKTOP_TMP/home.XXXX")
    mkdir -p "$home/.local/share/tambrel/data.dm"
    desktop_start_program "$home" "$test_clock_seconds" env -u XDG_DATA_HOME HOME="$home" \
        "$root/games/tambrel-play"
    box=$(desktop_wait_window "Tambrel") || { fail "no error box"; return; }
    desktop_screenshot "$box" "$shots/installed-error-box.png"
    _installed_expect_icon "$box" "the error box" "$source"
    desktop_key "$box" Return
    win=$(desktop_wait_window "$installed_main_title") || { fail "no main window after the box"; return; }
    desktop_key "$win" alt+F4
    desktop_wait_exit "$DESKTOP_PID" || fail "the game did not end after the error box"

    # A home that cannot hold the player's folder, for a player started from
    # the menu: no terminal, so the launcher shows the reason in the error
    # box too. The home is a file, in a folder whose name is not UTF-8 (byte
    # E9): the box shows the launcher's words as they are, and the path by
    # the rule for any bytes from the system (Windows-1251, where E9 is
    # "й"), as a screen reader reads it.
    local bus_dir bus bus_pid text shown expected odd
    bus_dir=$(mktemp -d "$DESKTOP_TMP/bus.XXXX")
    dbus-daemon --session --nofork --print-address=3 3>"$bus_dir/address" \
        </dev/null >"$bus_dir/log" 2>&1 &
    bus_pid=$!
    _desktop_until_about "$bus_pid" "$bus_dir/log" "the D-Bus session" test -s "$bus_dir/address" ||
        { fail "no D-Bus session"; kill "$bus_pid" 2>/dev/null; return; }
    bus=$(head -n1 "$bus_dir/address")
    odd=$(mktemp -d "$DESKTOP_TMP/caf"$'\xe9'".XXXX")
    home=$odd/home
    touch "$home"
    folder=$home/.local/share/tambrel
    text="tambrel-play: cannot prepare the game folder $folder: Not a directory"
    desktop_start_program "$odd" "$test_clock_seconds" env -u LD_PRELOAD DBUS_SESSION_BUS_ADDRESS="$bus" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 env -u XDG_DATA_HOME HOME="$home" "$root/games/tambrel-play"
    box=$(desktop_wait_window "Tambrel") ||
        { fail "no error box for a home that cannot hold the folder"; kill "$bus_pid"; return; }
    desktop_screenshot "$box" "$shots/installed-launcher-error.png"
    _installed_expect_icon "$box" "the launcher's error box" "$source"
    expected="Не удалось подготовить папку игры (Not a directory): $(printf '%s' "$folder" |
        iconv -f CP1251 -t UTF-8)."
    shown=$(DBUS_SESSION_BUS_ADDRESS=$bus /usr/bin/python3 "$source/tests/package/box_text.py" \
        Tambrel Tambrel) || shown="(none)"
    [[ $shown == "$expected" ]] ||
        fail "the launcher's error box reads '$shown', not '$expected'"
    desktop_key "$box" Return
    desktop_wait_exit "$DESKTOP_PID" ||
        { fail "the launcher did not end after its error box"; kill "$bus_pid"; return; }
    kill "$bus_pid" 2>/dev/null || true
    wait "$bus_pid" 2>/dev/null || true
    [[ $DESKTOP_STATUS == 1 ]] || fail "the launcher ended with status $DESKTOP_STATUS, not 1"
    got=$(cat "$DESKTOP_ERR")
    [[ $got == "$text" ]] || fail "the launcher printed '$got', not '$text'"
    [[ -f $home ]] || fail "the launcher changed the home $home"
}
