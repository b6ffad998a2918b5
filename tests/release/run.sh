#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The README's test command on another Debian release, as a newcomer meets
# it: a clean root of the release SUITE (default: trixie, Debian 13), made
# with `debootstrap --variant=minbase` from the Debian archive that this
# machine's apt sources name, with a fresh clone of this tree's HEAD in it;
# there, as root, with no display and no standard input, `scripts/test.sh`.
# Prints the time of each of its steps and what failed; exits with its status.
#
# The root runs in a mount namespace (and a PID namespace) of its own: the
# root bound onto itself, so that the tests that mount a small disk can run,
# with /proc, /sys, /dev with /dev/shm and /dev/pts, and a private /tmp and
# /run. The mounts vanish with the namespace, every process left in it with
# them. The root itself is removed afterwards (TAMBREL_KEEP_ROOT=1 keeps it).
#
# The base root is kept as a tarball in /var/cache/tambrel, with the packages
# the suite downloaded, for later runs on this machine; so is the root with
# the packages the test command installs (scripts/deps.sh test package), for
# the package lists of the commit run, so that later runs of the same lists
# skip the installation. Either is made anew when older than a week. Each
# tarball is written to a temporary file and renamed into place, so that
# runs at the same time never read a tarball half written. Needs root and
# debootstrap (installed when missing).
#
# --accept-expired: apt in the root (and only there) takes a Release file
# past its "Valid-Until" date, as a dated snapshot of the archive serves for
# testing and unstable. A run against the live archive never needs it, and
# without it apt keeps its check. This machine's own apt settings are never
# touched.
#
# Usage: tests/release/run.sh [--accept-expired] [SUITE]
set -euo pipefail
expired=0
while [[ ${1:-} == --* ]]; do
    case $1 in
    --accept-expired) expired=1 ;;
    --) shift; break ;;
    *) echo "tests/release/run.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
suite=${1:-trixie}
here=$(dirname "$(realpath "$0")")
tree=$(realpath "$here/../..")
cache=/var/cache/tambrel
me="tests/release/run.sh"

die() {
    echo "$me: $*" >&2
    exit 1
}

[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap, mounts, chroot)"
[[ $suite =~ ^[a-z]+$ ]] || die "not a Debian release name: $suite"
"$tree/scripts/deps.sh" release || die "cannot install debootstrap"

# ---- The Debian archive that this machine's apt sources name

# The archive is the source of this machine's own release; its security
# archive, when named, the source of CODENAME-security.
# shellcheck source=SCRIPTDIR/sources.sh
source "$here/sources.sh"
# shellcheck source=SCRIPTDIR/steps.sh
source "$here/steps.sh"
# shellcheck source=/dev/null
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ -n $codename ]] || die "cannot tell this machine's Debian release (/etc/os-release)"
mirror=$(release_archive /etc "$codename") ||
    die "no Debian archive for '$codename' in this machine's apt sources (/etc/apt/sources.list, /etc/apt/sources.list.d/)"
security=$(release_archive /etc "$codename" security) || security=""
echo "== Debian $suite, from $mirror"

# ---- The base root: debootstrap, or the cached tarball

head=$(git -C "$tree" rev-parse HEAD) || die "$tree is not a git work tree: nothing to clone"
base=$cache/$suite-minbase.tar
# The root with the test command's packages, for the package lists of HEAD.
# (debian/control without its comments, which change no package)
key=$({ git -C "$tree" show "$head:scripts/deps.sh" && git -C "$tree" show "$head:debian/control" |
    grep -v '^#'; } | sha256sum | cut -c1-16) || die "cannot read the package lists of $head"
packaged=$cache/$suite-packages-$key.tar
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/tambrel-$suite.XXXXXX")
root=$scratch/root
mkdir -p "$root" "$cache"
cleanup() {
    local status=$?
    if [[ ${TAMBREL_KEEP_ROOT:-} == 1 ]]; then
        echo "the root stays in $root"
    elif grep -q "^$scratch" <<<"$(findmnt -rn -o TARGET)"; then
        # Never the case, since the mounts were made in the namespace alone;
        # never remove anything through a mount.
        echo "$me: something is mounted under $scratch; left in place" >&2
    else
        rm -rf --one-file-system "$scratch"
    fi
    exit "$status"
}
trap cleanup EXIT

# Writes the root, but for what it names (tar's --exclude patterns), to the
# tarball FILE: through a temporary file beside it, renamed into place.
save_root() { # FILE [EXCLUDE...]
    local file=$1 new excludes=()
    shift
    for pattern in "$@"; do excludes+=(--exclude="$pattern"); done
    new=$(mktemp "$file.new.XXXXXX") && chmod 0644 "$new" || return 0
    if tar -C "$root" "${excludes[@]}" -cf "$new" . && mv "$new" "$file"; then
        return 0
    fi
    rm -f "$new"
    echo "$me: cannot write $file; later runs make it anew" >&2
}
fresh() { [[ -f $1 && -n $(find "$1" -mtime -7) ]]; }

start=$SECONDS
installed=0
if fresh "$packaged" && tar -C "$root" -xf "$packaged"; then
    installed=1
    echo "the root with the test command's packages from $packaged ($((SECONDS - start)) s)"
elif rm -rf --one-file-system "$root" && mkdir "$root" &&
    fresh "$base" && tar -C "$root" -xf "$base"; then
    echo "the base root from $base ($((SECONDS - start)) s)"
else
    rm -rf --one-file-system "$root" && mkdir "$root"
    # A release newer than this debootstrap is made with its script for the
    # development release, to which its scripts for Debian's releases link.
    script=()
    [[ -e /usr/share/debootstrap/scripts/$suite ]] || script=(/usr/share/debootstrap/scripts/sid)
    # git, which a newcomer has cloned the tree with. In a mount namespace, so
    # that what debootstrap mounts in the root goes, however it ends.
    if ! unshare --mount --propagation private debootstrap --variant=minbase --include=git \
        "$suite" "$root" "$mirror" "${script[@]}" >"$scratch/debootstrap.log" 2>&1; then
        tail -20 "$scratch/debootstrap.log" >&2
        die "debootstrap of $suite from $mirror failed: cannot reach the archive, or it has no $suite"
    fi
    # Updates as a newcomer's sources name them, from the same archives (the
    # development release has none).
    {
        echo "deb $mirror $suite main"
        if [[ $suite != sid && $suite != unstable ]]; then
            echo "deb $mirror $suite-updates main"
            [[ -z $security ]] || echo "deb $security $suite-security main"
        fi
    } >"$root/etc/apt/sources.list"
    rm -rf "$root"/var/cache/apt/archives/*.deb "$root"/var/lib/apt/lists/*
    save_root "$base"
    echo "debootstrap --variant=minbase $suite ($((SECONDS - start)) s)"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# Set on each run, never in the cached base, so that a run without the option
# has apt's check whatever an earlier run asked for.
if [[ $expired -eq 1 ]]; then
    echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99accept-expired-release"
    echo "note: apt in the $suite root accepts an expired Release file (Acquire::Check-Valid-Until \"false\"), as --accept-expired asks"
fi
# A machine's own identity, which an installed system has from its first boot
# on (D-Bus reads it) and a debootstrapped root lacks.
[[ -s $root/etc/machine-id ]] ||
    printf '%s\n' "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" >"$root/etc/machine-id"

# ---- The clone

# In a folder every user can enter, as on the machines CI runs on: the tests
# that run the game as an unprivileged user reach the build there.
clone=/srv/tambrel
git clone -q --no-hardlinks "$tree" "$root$clone"
git -C "$root$clone" checkout -q --detach "$head"
if [[ -n $(git -C "$tree" status --porcelain --untracked-files=no) ]]; then
    echo "note: the clone has the commit $head alone, without this tree's uncommitted changes"
fi
echo "a clone of $head in $clone"

# ---- The run, in mount and PID namespaces of their own

# The packages downloaded by earlier runs, unless another run uses them now.
archives=$cache/$suite-archives
mkdir -p "$archives/partial"
exec 9>"$archives.lock"
if ! flock -n 9; then
    echo "another run uses $archives: this one downloads its packages afresh"
    archives=$scratch/archives
    mkdir -p "$archives/partial"
fi
log=$scratch/test.log
inside() {
    set -euo pipefail
    local r=$1 archives=$2 clone=$3 command=$4
    mount --make-rprivate /
    mount --bind "$r" "$r"
    mount -t proc proc "$r/proc"
    mount -t sysfs -o ro sysfs "$r/sys"
    mount -t tmpfs -o mode=0755,size=16m tmpfs "$r/dev"
    local node
    # fuse and loop-control, where the machine has them, for the tests that
    # mount a FUSE file system or a small disk image (they make their loop
    # devices' nodes themselves).
    for node in null zero full random urandom tty fuse loop-control; do
        [[ -c /dev/$node ]] || continue
        touch "$r/dev/$node"
        mount --bind "/dev/$node" "$r/dev/$node"
    done
    ln -s /proc/self/fd "$r/dev/fd"
    ln -s /proc/self/fd/0 "$r/dev/stdin"
    ln -s /proc/self/fd/1 "$r/dev/stdout"
    ln -s /proc/self/fd/2 "$r/dev/stderr"
    mkdir "$r/dev/pts" "$r/dev/shm"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$r/dev/pts"
    ln -s pts/ptmx "$r/dev/ptmx"
    mount -t tmpfs -o mode=1777 tmpfs "$r/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
    mount -t tmpfs -o mode=0755 tmpfs "$r/run"
    mount --bind "$archives" "$r/var/cache/apt/archives"
    # shellcheck disable=SC2016 # expanded in the root
    exec chroot "$r" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${CI:+CI="$CI"} bash -c 'cd "$1" && $2; status=$?; apt-get autoclean -qq >/dev/null 2>&1; exit $status' \
        inside "$clone" "$command"
}

# Runs COMMAND in the clone in the root, each line of its output logged with
# the seconds since the run's start, for its steps' times.
run_inside() { # COMMAND
    unshare --mount --pid --fork --kill-child -- bash -c "$(declare -f inside); inside \"\$@\"" inside \
        "$root" "$archives" "$clone" "$1" </dev/null 9>&- 2>&1 |
        while IFS= read -r line; do printf '%s\n' "$line"; printf '%d %s\n' $((SECONDS - start)) "$line" >>"$log"; done
    # (the status of the pipeline is unshare's, through pipefail)
}

echo "== scripts/test.sh in the $suite root"
start=$SECONDS
status=0
# The packages first, apart, when no root with them was at hand: the root
# with them, without the clone and this run's settings, is kept for the next
# run of the same package lists.
if [[ $installed -eq 0 ]]; then
    run_inside "scripts/deps.sh test package" || status=$?
    if [[ $status -eq 0 ]]; then
        save_root "$packaged" ./srv/tambrel ./etc/machine-id ./etc/apt/apt.conf.d/99accept-expired-release \
            './var/lib/apt/lists/*' './var/cache/apt/archives/*.deb'
        # Tarballs of other package lists go once a day old, so that
        # runs of two commits at once do not undo each other's (a run reading
        # one has it open).
        find "$cache" -maxdepth 1 -name "$suite-packages-*.tar" ! -path "$packaged" -mtime +0 -delete
    fi
fi
[[ $status -ne 0 ]] || run_inside scripts/test.sh || status=$?
total=$((SECONDS - start))

echo "== $suite: the steps' times"
# The clone's own test command, whose steps the log holds.
testsh=$root$clone/scripts/test.sh
steps_times "$log" "$total" "$testsh"
if [[ $status -ne 0 ]]; then
    step=$(steps_last "$log" "$testsh")
    echo "== $suite: FAILED (status $status), in the step '${step:-before the first step}'"
    failed=$(sed -n 's/^[0-9]* //; /The following tests FAILED:/,/^Errors while running CTest/p' "$log")
    if [[ -n $failed ]]; then
        echo "$failed"
    else
        echo "its last lines:"
        sed 's/^[0-9]* //' "$log" | tail -30
    fi
    exit 1
fi
echo "== $suite: scripts/test.sh passed in $total s"
