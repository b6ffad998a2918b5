#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The installed launcher as players start it, without a display: with odd or
# missing home settings, with entries already in the game folder, when it
# cannot prepare the folder, the modes of what it makes, and three at once on
# a fresh folder (also where hard links cannot be made). As root, also with a
# second user (uid 4242): game folders and folders on the way that are not
# the player's own, and that user swapping the launcher's temporaries for
# links as they appear. It runs a copy of a tree installed by
# `cmake --install`, whose program is a stand-in that records the folder it
# was started in and the state files it found there, and whose message
# program is a stand-in that records the message.
#
# Usage: tests/package/test_launcher.sh BUILD_DIR [ROUNDS]
# (ROUNDS of three launchers at once, 300 unless given; on a machine too
# busy to run them all within RACE_SECONDS, 30 unless given, as many as fit,
# and never fewer than 30)
set -euo pipefail
build=$(realpath "$1")
rounds=${2:-300}
race_seconds=${RACE_SECONDS:-30}
here=$(dirname "$(realpath "$0")")

# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"

# The folders made here are the player's own to the launcher whatever the
# caller's umask: the player's group here is not one of the player alone.
umask 022
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tambrel-launcher.XXXXXX")
# The cases leave folders that cannot be written.
trap 'chmod -R u+rwX "$scratch"; rm -rf "$scratch"' EXIT
# The unprivileged player below must reach the trees and its home.
chmod 755 "$scratch"
cmake --install "$build" --prefix "$scratch/installed" >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; exit 1; }
starting=$scratch/installed/share/games/tambrel

# The tree the cases run: a copy of the installed one, elsewhere, with the
# two stand-ins.
tree=$scratch/copy/of/the/tree
mkdir -p "$tree"
cp -a "$scratch/installed/." "$tree/"
cat >"$tree/lib/games/tambrel/Tambrel" <<'EOF'
#!/bin/sh
# Records the folder and the checksums of the state files it holds.
for f in data.dm via.pb; do
    if [ -f "$f" ]; then set -- "$@" "$(cksum <"$f")"; else set -- "$@" "no $f"; fi
done
printf '%s\n' "$PWD" "$@" >"$STAND_IN_LOG"
EOF
cat >"$tree/lib/games/tambrel/tambrel-message" <<'EOF'
#!/bin/sh
# Records its arguments.
printf '%s\n' "$@" >"$MESSAGE_LOG"
EOF
chmod 755 "$tree/lib/games/tambrel/Tambrel" "$tree/lib/games/tambrel/tambrel-message"
launcher=$tree/games/tambrel-play
whole="$(cksum <"$starting/data.dm")"$'\n'"$(cksum <"$starting/via.pb")"

# The player is unprivileged: root could write anywhere.
as_player=()
if [[ $(id -u) == 0 ]]; then
    as_player=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    player=65534:65534
else
    player=$(id -u):$(id -g)
fi

n=0
# new_home: sets home to a new empty home folder, owned by the player, with
# an empty folder cwd/ in it to start from.
new_home() {
    n=$((n + 1))
    home=$scratch/home$n
    mkdir -p "$home/cwd"
    chown -R "$player" "$home"
}

# launch HOME TERMINAL ENV...: runs the launcher as the player from HOME/cwd
# with only ENV set (besides PATH), under the umask $launch_umask (022
# unless set), standard error on a terminal when
# TERMINAL is "terminal", else in a file. Sets status, err (the standard
# error), started (what the stand-in recorded, or "") and message (what the
# message program was given, or "").
launch() {
    local home=$1 terminal=$2
    shift 2
    local logs=$scratch/logs$n
    rm -rf "$logs" && mkdir -p "$logs" && chown "$player" "$logs"
    local command=(env -i PATH="$PATH" STAND_IN_LOG="$logs/started" MESSAGE_LOG="$logs/message"
        "$@" "$launcher")
    status=0
    if [[ $terminal == terminal ]]; then
        # script gives the launcher a terminal and copies what it prints there
        # (standard error alone: the launcher and the stand-ins print nothing
        # else), with the terminal's line ends. It runs the command in SHELL,
        # and without one (as under env -i) in the player's login shell,
        # which for nobody is nologin.
        (umask "${launch_umask:-022}" && cd "$home/cwd" && "${as_player[@]}" env SHELL=/bin/sh \
            script -qec "$(printf '%q ' "${command[@]}")" /dev/null </dev/null |
            tr -d '\r' >"$logs/err") || status=$?
    else
        (umask "${launch_umask:-022}" && cd "$home/cwd" && "${as_player[@]}" "${command[@]}" </dev/null >/dev/null 2>"$logs/err") ||
            status=$?
    fi
    err=$(cat "$logs/err" 2>/dev/null) || err=""
    started=$(cat "$logs/started" 2>/dev/null) || started=""
    message=$(cat "$logs/message" 2>/dev/null) || message=""
}

# Fails when FOLDER holds any name other than data.dm and via.pb (such as a
# temporary that was left).
expect_only_state_files() { # WHAT FOLDER
    local extra
    extra=$(cd "$2" 2>/dev/null && find . -mindepth 1 -maxdepth 1 ! -name data.dm ! -name via.pb) || true
    [[ -z $extra ]] || fail "$1: the folder holds more than the state files: $extra"
}

echo "== where the game folder is"
# name | environment (@ stands for the home) | the folder the game starts in,
# relative to the home, or "none" where the launcher must fail
cases=(
    "HOME alone|HOME=@|.local/share/tambrel"
    "an absolute XDG_DATA_HOME|HOME=@ XDG_DATA_HOME=@/data|data/tambrel"
    "a relative XDG_DATA_HOME, ignored|HOME=@ XDG_DATA_HOME=data|.local/share/tambrel"
    "a relative XDG_DATA_HOME that looks like an option|HOME=@ XDG_DATA_HOME=-p|.local/share/tambrel"
    "an empty XDG_DATA_HOME|HOME=@ XDG_DATA_HOME=|.local/share/tambrel"
    "an absolute XDG_DATA_HOME and no HOME|XDG_DATA_HOME=@/data|data/tambrel"
    "a desktop in Russian|HOME=@ LANG=C.UTF-8 LANGUAGE=ru|.local/share/tambrel"
    "neither HOME nor XDG_DATA_HOME||none"
    "an empty HOME|HOME=|none"
    "a relative HOME|HOME=home|none"
    "a relative HOME that looks like an option|HOME=-p|none"
    "a relative HOME and a relative XDG_DATA_HOME|HOME=home XDG_DATA_HOME=data|none"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name settings expected <<<"$row"
    new_home
    read -ra vars <<<"${settings//@/$home}"
    launch "$home" file "${vars[@]}"
    leftover=$(cd "$home" && find . -mindepth 1 ! -path ./cwd)
    [[ -z $(ls -A "$home/cwd") ]] || fail "$name: the launcher wrote in the current folder"
    if [[ $expected == none ]]; then
        [[ $status == 1 ]] || fail "$name: status $status, not 1"
        [[ $err == "tambrel-play: no home folder"* && $err != *$'\n'* ]] ||
            fail "$name: the launcher printed '$err', not one line naming the missing home"
        [[ -z $started ]] || fail "$name: the game was started in $(head -1 <<<"$started")"
        [[ -z $leftover ]] || fail "$name: the launcher created $leftover"
        [[ $message == "Не удалось найти папку игры: не задана домашняя папка (HOME)" ]] ||
            fail "$name: the message shown is '$message'"
    else
        [[ $status == 0 ]] || fail "$name: status $status: $err"
        [[ $started == "$home/$expected"$'\n'"$whole" ]] ||
            fail "$name: the game started as '$started', not in $home/$expected on the starting files"
        expect_only_state_files "$name" "$home/$expected"
    fi
done

echo "== what already stands in the game folder"
# name | what to put in the folder first (run there) | what the game must find
cases=(
    "state files of a game played|echo -3 >data.dm; printf 0x14 >via.pb|kept"
    "a dangling data.dm link|ln -s gone data.dm|no data.dm"
    "a data.dm link to a file|printf 5 >../five; ln -s ../five data.dm|kept"
    "a folder named data.dm|mkdir data.dm|no data.dm"
)
# The type, inode, time, size and link target of each of NAMES in FOLDER.
entries() { # FOLDER NAMES
    local e
    for e in $2; do
        stat -c '%n %F %i %Y %s' -- "$1/$e"
        [[ ! -L $1/$e ]] || readlink -- "$1/$e"
    done
}
for row in "${cases[@]}"; do
    IFS='|' read -r name setup expected <<<"$row"
    new_home
    folder=$home/.local/share/tambrel
    mkdir -p "$folder"
    (cd "$folder" && eval "$setup")
    touch -h -d 2001-01-01 "$folder"/*
    chown -hR "$player" "$home"
    names=$(ls -A "$folder")
    before=$(entries "$folder" "$names")
    launch "$home" file HOME="$home"
    [[ $status == 0 ]] || fail "$name: status $status: $err"
    [[ -f $folder/via.pb ]] || fail "$name: no via.pb was seeded"
    after=$(entries "$folder" "$names")
    [[ $after == "$before" ]] || fail "$name: an entry changed: before '$before', after '$after'"
    [[ $(head -1 <<<"$started") == "$folder" ]] || fail "$name: the game did not start in $folder"
    case $expected in
    kept) [[ $started != *"no "* ]] || fail "$name: the game found '$started'" ;;
    *) [[ $(sed -n 2p <<<"$started") == "$expected" ]] ||
        fail "$name: the game found data.dm as '$(sed -n 2p <<<"$started")'" ;;
    esac
    expect_only_state_files "$name" "$folder"
done

echo "== a folder the launcher cannot prepare"
without=$scratch/without/starting/files
mkdir -p "$without"
cp -a "$tree/." "$without/"
rm "$without/share/games/tambrel/data.dm"
# name | how to prepare the home (run in it) | the launcher | the reason |
# the box's text | the path it names (@ for the game folder)
missing_start=$without/games/../share/games/tambrel/data.dm
cases=(
    "a home that cannot hold the folder|chmod 555 .|$launcher|Permission denied|Не удалось подготовить папку игры (Permission denied):|@"
    "a game folder that cannot be written|mkdir -p .local/share/tambrel; chmod 555 .local/share/tambrel|$launcher|Permission denied|Не удалось подготовить папку игры (Permission denied):|@"
    "a folder on the way that cannot be entered|mkdir .local; chmod 600 .local|$launcher|Permission denied|Не удалось подготовить папку игры (Permission denied):|@"
    "an install without its starting files|:|$without/games/tambrel-play|$missing_start: No such file or directory|Не удалось прочитать начальный файл игры (No such file or directory):|$missing_start"
)
for row in "${cases[@]}"; do
    IFS='|' read -r name setup use reason text path <<<"$row"
    for terminal in file terminal; do
        new_home
        folder=$home/.local/share/tambrel
        (cd "$home" && eval "$setup")
        chown -R "$player" "$home"
        saved=$launcher
        launcher=$use
        launch "$home" "$terminal" HOME="$home"
        launcher=$saved
        what="$name (standard error on a $terminal)"
        [[ $status == 1 ]] || fail "$what: status $status, not 1"
        [[ $err == "tambrel-play: cannot prepare the game folder $folder: $reason" ]] ||
            fail "$what: the launcher printed '$err'"
        [[ -z $started ]] || fail "$what: the game was started"
        [[ ! -e $folder/data.dm ]] || fail "$what: data.dm was made"
        expect_only_state_files "$what" "$folder"
        if [[ $terminal == terminal ]]; then
            [[ -z $message ]] || fail "$what: a message was shown: '$message'"
        else
            [[ $message == "$text"$'\n'"${path/#@/$folder}" ]] ||
                fail "$what: the message shown is '$message'"
        fi
    done
done

# The real message program, with no display to show the box on: the
# launcher still ends at once, having printed its reason alone.
new_home
chmod 555 "$home"
saved=$launcher
launcher=$scratch/installed/games/tambrel-play
launch "$home" file HOME="$home"
launcher=$saved
[[ $status == 1 && $err == "tambrel-play: cannot prepare the game folder $home/.local/share/tambrel: Permission denied" ]] ||
    fail "with no display: status $status, the launcher printed '$err'"

echo "== a home whose path is not UTF-8"
# The launcher's own words go to the message program as UTF-8, the path
# apart from them, as the bytes it is (here byte E9, "é" in Latin-1).
new_home
odd=$scratch/caf$'\xe9'/home
mkdir -p "$(dirname "$odd")"
touch "$odd"
launch "$home" file HOME="$odd"
[[ $status == 1 ]] || fail "a home that is a file, in a folder not named in UTF-8: status $status, not 1"
[[ $err == "tambrel-play: cannot prepare the game folder $odd/.local/share/tambrel: Not a directory" ]] ||
    fail "a home that is a file, in a folder not named in UTF-8: the launcher printed '$err'"
[[ $message == "Не удалось подготовить папку игры (Not a directory):"$'\n'"$odd/.local/share/tambrel" ]] ||
    fail "a home that is a file, in a folder not named in UTF-8: the message program got '$message'"

echo "== the modes of new folders and seeded files"
# Each folder the launcher makes is the player's alone, whatever the umask;
# the starting files are made as cp makes them: 0666 less the umask.
# umask | each new folder | each seeded file
for row in "022|700|644" "002|700|664" "077|700|600" "000|700|666"; do
    IFS='|' read -r mask folder_mode file_mode <<<"$row"
    new_home
    launch_umask=$mask launch "$home" file HOME="$home"
    [[ $status == 0 ]] || fail "umask $mask: status $status: $err"
    for f in .local .local/share .local/share/tambrel; do
        got=$(stat -c %a "$home/$f" 2>/dev/null) || got=missing
        [[ $got == "$folder_mode" ]] || fail "umask $mask: $f was made $got, not $folder_mode"
    done
    for f in data.dm via.pb; do
        got=$(stat -c %a "$home/.local/share/tambrel/$f" 2>/dev/null) || got=missing
        [[ $got == "$file_mode" ]] || fail "umask $mask: $f was seeded $got, not $file_mode"
    done
done

# Every entry under folder $1 with its type, owner, group, mode, size, time
# and link target: what a refused launcher must leave as it was.
tree_state() {
    (cd "$1" && find . -printf '%p %y %u %g %m %s %T@ %l\n' | LC_ALL=C sort)
}

other=4242
if [[ $(id -u) != 0 ]]; then
    echo "== whose the game folder is: skipped, it needs root to act as another user (uid $other)"
    echo "== another user swaps the launcher's temporaries: skipped, it needs root to act as uid $other"
else
    echo "== whose the game folder is"
    # The player here has a user-private group: no one else is in group 4241.
    me=4241
    members=$(getent group "$me" | cut -d: -f4) || members=
    if [[ -n $members ]] || getent passwd | awk -F: -v gid="$me" '$4 == gid { found = 1 } END { exit !found }'; then
        fail "group $me has members on this machine: the cases need it to have none"
    fi
    saved_player=$player saved_as_player=("${as_player[@]}")
    player=$me:$me
    as_player=(setpriv --reuid="$me" --regid="$me" --clear-groups)
    # name | made by the player in the home | then made by root there |
    # what must happen: "play FOLDER" (relative to the home), or "refuse
    # WHAT PATH" with WHAT one of owner, link, writable
    cases=(
        "another user's game folder|mkdir -p .local/share|mkdir .local/share/tambrel; chown $other .local/share/tambrel|refuse owner .local/share/tambrel"
        "a game folder that is another user's link|mkdir -p .local/share elsewhere|ln -s ../../elsewhere .local/share/tambrel; chown -h $other .local/share/tambrel|refuse link .local/share/tambrel"
        "a game folder that is another user's link to the player's own|mkdir -p .local/share elsewhere|ln -s ../../elsewhere .local/share/tambrel; chown -h $other:$other .local/share/tambrel|refuse link .local/share/tambrel"
        "a game folder that is the player's link to a folder of his|mkdir -p .local/share elsewhere; ln -s ../../elsewhere .local/share/tambrel|:|play elsewhere"
        "a parent that is another user's link|mkdir -p .local elsewhere|ln -s ../elsewhere .local/share; chown -h $other .local/share|refuse link .local/share"
        "a parent that is root's link|mkdir -p .local elsewhere|ln -s ../elsewhere .local/share|play elsewhere/tambrel"
        "a link that another user made inside the target of the player's link|mkdir -p .local d/target; ln -s ../d/e .local/share|ln -s target d/e; chown -h $other d/e|refuse link d/e"
        "a link that another user made, by an absolute path, inside the target of root's link|mkdir -p .local d/target|ln -s @/d/e .local/share; ln -s @/d/target d/e; chown -h $other d/e|refuse link d/e"
        "a world-writable game folder|mkdir -p .local/share/tambrel; chmod 777 .local/share/tambrel|:|refuse writable .local/share/tambrel"
        "a sticky world-writable game folder|mkdir -p .local/share/tambrel; chmod 1777 .local/share/tambrel|:|refuse writable .local/share/tambrel"
        "a game folder its group may write, a group with other members|mkdir -p .local/share/tambrel; chmod 770 .local/share/tambrel|chgrp 0 .local/share/tambrel|refuse writable .local/share/tambrel"
        "a game folder its group may write, the player's private group|mkdir -p .local/share/tambrel; chmod 775 .local/share/tambrel|:|play .local/share/tambrel"
        "a game folder of the player's private group that an ACL lets another user write|mkdir -p .local/share/tambrel; chmod 770 .local/share/tambrel|setfacl -m u:$other:rwx .local/share/tambrel|refuse writable .local/share/tambrel"
        "a world-writable parent|mkdir .local|mkdir -m 1777 .local/share|play .local/share/tambrel"
        "a parent of another user, the game folder the player's own|mkdir -p .local/share/tambrel|chown $other .local/share|play .local/share/tambrel"
    )
    for row in "${cases[@]}"; do
        IFS='|' read -r name by_player by_root expected <<<"$row"
        if [[ $by_root == *setfacl* ]] && ! setfacl -m "u:$other:r" "$scratch" 2>/dev/null; then
            echo "skipped: $name: no access control lists here (setfacl from the acl package)"
            continue
        fi
        setfacl -b "$scratch" 2>/dev/null || true
        new_home
        (cd "$home" && "${as_player[@]}" sh -c "$by_player") || fail "$name: the player's setup failed"
        (cd "$home" && eval "${by_root//@/$home}") || fail "$name: root's setup failed"
        before=$(tree_state "$home")
        launch "$home" file HOME="$home"
        folder=$home/.local/share/tambrel
        read -r verdict what path <<<"$expected"
        if [[ $verdict == play ]]; then
            [[ $status == 0 ]] || fail "$name: status $status: $err"
            [[ $started == "$home/$what"$'\n'"$whole" ]] ||
                fail "$name: the game started as '$started', not in $home/$what on the starting files"
            expect_only_state_files "$name" "$home/$what"
            continue
        fi
        case $what in
        owner) why="belongs to another user" text="Папка игры принадлежит другому пользователю:" ;;
        link) why="belongs to another user" text="Ссылка на пути к папке игры принадлежит другому пользователю:" ;;
        writable) why="is writable by others" text="Папка игры доступна для записи другим:" ;;
        esac
        path=$home/$path
        [[ $status == 1 ]] || fail "$name: status $status, not 1"
        [[ $err == "tambrel-play: the game folder $folder is not the player's own: $path $why" ]] ||
            fail "$name: the launcher printed '$err'"
        [[ $message == "$text"$'\n'"$path" ]] || fail "$name: the message program got '$message'"
        [[ -z $started ]] || fail "$name: the game was started in $(head -1 <<<"$started")"
        after=$(tree_state "$home")
        [[ $after == "$before" ]] || fail "$name: the launcher changed the home:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
    done
    player=$saved_player as_player=("${saved_as_player[@]}")

    # A second user who may write the game folder renames a link over each
    # temporary as soon as it appears. The file at the end of the link is the
    # player's, one that only the player may read or write; a launcher that
    # wrote through the link would leave it with other bytes or mode.
    echo "== another user swaps the launcher's temporaries"
    [[ -x /usr/bin/python3 ]] || echo "skipped: the second user's watcher needs python3"
    cp "$here/swap_temporaries.py" "$scratch/"
    chmod 755 "$scratch/swap_temporaries.py"
    # name | who plays (uid:gid) | the data home's owner and mode | the game
    # folder's owner and mode | rounds
    cases=(
        "root in another user's data home|0:0|$other 755|$other 755|20"
        "a player in a shared data home|65534:65534|0 1777|$other 777|10"
        "a player in a game folder of his that anyone may write|65534:65534|65534 755|65534 777|10"
    )
    [[ -x /usr/bin/python3 ]] || cases=()
    for row in "${cases[@]}"; do
        IFS='|' read -r name who data_mode folder_mode swap_rounds <<<"$row"
        runner=()
        [[ $who == 0:0 ]] || runner=(setpriv --reuid="${who%:*}" --regid="${who#*:}" --clear-groups)
        changed=0 played=0 swaps=0
        for ((round = 0; round < swap_rounds; round++)); do
            n=$((n + 1))
            base=$scratch/race$n
            mkdir -p "$base/data/tambrel"
            chmod 755 "$base"
            chown "${data_mode% *}" "$base/data" && chmod "${data_mode#* }" "$base/data"
            chown "${folder_mode% *}" "$base/data/tambrel" && chmod "${folder_mode#* }" "$base/data/tambrel"
            printf 'secret\n' >"$base/victim"
            chown "$who" "$base/victim" && chmod 600 "$base/victim"
            victim_before=$(stat -c '%a %s %Y' "$base/victim")$(cat "$base/victim")
            setpriv --reuid=$other --regid=$other --clear-groups \
                /usr/bin/python3 "$scratch/swap_temporaries.py" "$base/data/tambrel" "$base/victim" \
                >"$base/swaps" 2>&1 &
            swapper=$!
            until grep -q ready "$base/swaps" || ! kill -0 "$swapper" 2>/dev/null; do sleep 0.01; done
            grep -q ready "$base/swaps" || fail "$name: the second user could not watch: $(cat "$base/swaps")"
            touch "$base/started" && chmod 666 "$base/started"
            status=0
            (cd "$base" && "${runner[@]}" env -i PATH="$PATH" XDG_DATA_HOME="$base/data" \
                STAND_IN_LOG="$base/started" MESSAGE_LOG=/nonexistent "$launcher" \
                </dev/null >/dev/null 2>"$base/err") || status=$?
            kill "$swapper" 2>/dev/null || true
            wait "$swapper" 2>/dev/null || true
            swaps=$((swaps + $(grep -c '^swapped' "$base/swaps" || true)))
            [[ -s $base/started ]] && played=$((played + 1))
            if [[ $(stat -c '%a %s %Y' "$base/victim")$(cat "$base/victim") != "$victim_before" ]]; then
                changed=$((changed + 1))
            fi
            if [[ $status != 1 ]] ||
                [[ $(cat "$base/err") != "tambrel-play: the game folder $base/data/tambrel is not the player's own: "* ]]; then
                fail "$name, round $round: status $status, the launcher printed '$(cat "$base/err")'"
            fi
        done
        echo "$name: the player's file changed in $changed of $swap_rounds rounds ($swaps temporaries swapped, $played games started)"
        ((changed == 0 && played == 0)) ||
            fail "$name: the player's file changed in $changed of $swap_rounds rounds, $played games started"
    done
fi

echo "== the temporary names"
# A wrapper for ln shows the names the starting files are linked from: never
# the game's own leftovers, ".data.dm." or ".via.pb." and 16 hex digits,
# which a running game removes.
tools=$scratch/tools
mkdir -p "$tools"
real_ln=$(command -v ln)
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>%s/ln.log\nexec %s "$@"\n' "$tools" "$real_ln" >"$tools/ln"
chmod 755 "$tools"/ln
touch "$tools/ln.log" && chmod 666 "$tools/ln.log"
new_home
launch "$home" file HOME="$home" PATH="$tools:$PATH"
[[ $status == 0 ]] || fail "with a logged ln: status $status: $err"
# Each by a name in the game folder, the launcher's current folder, so that
# no folder on the way can be swapped under it.
linked=$(grep -c '^\.seed-' "$tools/ln.log") || true
[[ $linked == 2 ]] || fail "the starting files were not linked from temporaries: $(cat "$tools/ln.log")"
if grep / "$tools/ln.log"; then
    fail "a starting file was linked by a path, not by its name in the game folder"
fi
if grep -E '/\.(data\.dm|via\.pb)\.[0-9a-f]{16}$' "$tools/ln.log"; then
    fail "a temporary has the name of one of the game's leftovers"
fi
expect_only_state_files "with a logged ln" "$home/.local/share/tambrel"

# race WHAT ROUNDS PATH: ROUNDS rounds of three launchers started at once on
# a fresh folder, with PATH: each must start the game on whole starting files.
race() {
    local what=$1 rounds=$2 path=$3 failed=0 torn=0 round i pids
    local until=$((SECONDS + race_seconds))
    echo "== three launchers at once on a fresh folder, $what, up to $rounds rounds"
    # The race is a matter of chance: a busy machine runs fewer rounds in the
    # time given rather than the test running past its own deadline.
    for ((round = 0; round < rounds && (round < 30 || SECONDS < until); round++)); do
        new_home
        pids=()
        for i in 1 2 3; do
            env -i PATH="$path" HOME="$home" STAND_IN_LOG="$home/started$i" "$launcher" \
                </dev/null >/dev/null 2>"$home/err$i" &
            pids+=($!)
        done
        for i in 1 2 3; do
            if ! wait "${pids[i - 1]}"; then
                failed=$((failed + 1))
                ((failed > 3)) || fail "$what, round $round: a launcher failed: $(cat "$home/err$i")"
            elif [[ $(cat "$home/started$i") != "$home/.local/share/tambrel"$'\n'"$whole" ]]; then
                torn=$((torn + 1))
                ((torn > 3)) || fail "$what, round $round: a game started on '$(cat "$home/started$i")'"
            fi
        done
        expect_only_state_files "$what, round $round" "$home/.local/share/tambrel"
        rm -rf "$home"
    done
    echo "$failed of $((3 * round)) launches failed; $torn started on files not whole"
    ((failed == 0 && torn == 0)) || fail "$what: $failed launches failed, $torn started on files not whole"
}

# A folder where hard links cannot be made (as on FAT): ln fails there.
no_links=$scratch/no-links
mkdir -p "$no_links"
printf '#!/bin/sh\necho "ln: failed to create hard link: Operation not permitted" >&2\nexit 1\n' \
    >"$no_links/ln"
chmod 755 "$no_links/ln"

race "hard links" "$rounds" "$PATH"
race_seconds=$((race_seconds / 3 + 1)) race "no hard links" $((rounds / 3 + 1)) "$no_links:$PATH"

checks_end "all checks of the launcher passed"
