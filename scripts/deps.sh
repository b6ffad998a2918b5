#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs that are not installed yet.
# Usage: scripts/deps.sh [build|play|test|package|release]...   (default: build)
#   build    building the game alone (cmake -DBUILD_TESTING=OFF): CMake, a
#            compiler, Qt's development files, and the fonts the window
#            shows its texts in
#   play     build, and Qt's Wayland platform, for a desktop without X
#   test     play, and what the tests and benchmarks build with and run
#            (the sanitizer build's compiler, the desktop test tools, a
#            desktop theme and other font sets to try the window under,
#            and the file systems the saving tests mount: bindfs, ext4)
#   package  the Debian packaging tools, and the build dependencies that
#            debian/control names
#   release  what tests/release/run.sh makes another release's root with
set -euo pipefail
cd "$(dirname "$0")/.."

build=(cmake make g++ qt6-base-dev fonts-urw-base35 fonts-dejavu-core)
play=("${build[@]}" qt6-wayland)
test=(
    "${play[@]}"
    qt6-base-private-dev libgtest-dev libbenchmark-dev libxcb1-dev pkg-config
    clang libclang-rt-dev clang-tidy llvm
    xvfb xauth openbox xdotool x11-utils x11-xkb-utils imagemagick util-linux
    weston
    desktop-file-utils appstream man-db
    acl bindfs e2fsprogs strace
    qt6-gtk-platformtheme fonts-noto-core fonts-liberation2
    at-spi2-core python3-pyatspi dbus orca
)
package=(dpkg-dev debhelper lintian desktop-file-utils appstream)
# With test, where the release has it: the check of every file's licence.
test_if_there=(reuse)
release=(debootstrap debian-archive-keyring)

packages=()
if_there=()
build_deps=false
for mode in "${@:-build}"; do
    case $mode in
    build) packages+=("${build[@]}") ;;
    play) packages+=("${play[@]}") ;;
    test)
        packages+=("${test[@]}")
        if_there+=("${test_if_there[@]}")
        ;;
    release) packages+=("${release[@]}") ;;
    package)
        packages+=("${package[@]}")
        build_deps=true
        ;;
    *)
        echo "usage: scripts/deps.sh [build|play|test|package|release]..." >&2
        exit 2
        ;;
    esac
done

# Each command's whole output is read before it is matched: under pipefail,
# `cmd | grep -q` fails at random, whenever grep has its match and exits
# before cmd has written its last line, which then dies of SIGPIPE.
installed() { [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == *"install ok installed"* ]]; }
missing=()
for p in "${packages[@]}"; do
    if ! installed "$p"; then
        [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
    fi
done
# The optional packages that are not installed and that apt can install.
available_if_there() {
    local p
    for p in "${if_there[@]}"; do
        if ! installed "$p" && grep -q 'Candidate: [^(]' <<<"$(apt-cache policy "$p" 2>/dev/null)"; then
            echo "$p"
        fi
    done
}
mapfile -t wanted < <(available_if_there)
missing+=("${wanted[@]}")
# The package's build dependencies, as dpkg-dev reads them from debian/control.
build_deps_met() {
    command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps debian/control >/dev/null 2>&1
}
if [[ ${#missing[@]} -eq 0 ]] && { ! $build_deps || build_deps_met; }; then
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    what=${missing[*]:-"the build dependencies of the package"}
    command -v sudo >/dev/null || { echo "Need root or sudo to install: $what" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
run() {
    if ! "$@" </dev/null >>"$log" 2>&1; then
        tail -40 "$log" >&2
        rm -f "$log"
        echo "Installing the packages failed." >&2
        exit 1
    fi
}
[[ ${#missing[@]} -gt 0 ]] && echo "Installing missing packages: ${missing[*]}"
run "${sudo[@]}" apt-get update -qq
for p in $(available_if_there); do
    [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    run "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if $build_deps && ! build_deps_met; then
    echo "Installing the package's build dependencies"
    run "${sudo[@]}" apt-get build-dep -y -qq --no-install-recommends ./
fi
rm -f "$log"
