#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The built Debian package: lintian finds no error, no warning and no
# experimental tag in it nor in the source package built beside it; its
# control fields; extracted with `dpkg -x` into a scratch folder (the
# machine's own packages are left alone), the same files as `cmake --install`
# of the build puts in a scratch prefix (whose files the validators take, and
# whose launcher plays a first run, in the install_tree test), byte for byte
# but for the prefix; the package's own smoke test (debian/tests/smoke), the
# first run of the menu entry's command, run on it; and its launcher started on
# a private desktop where the game cannot read its file and where the player's
# folder cannot be made.
#
# Usage: tests/package/test_deb.sh DEB BUILD_DIR CONFIGURED_PREFIX OUTPUT_FOLDER
# (the screenshots, and lintian's output in lintian.txt)
set -euo pipefail
deb=$(realpath "$1")
build=$(realpath "$2")
configured_prefix=$3
out=$(realpath -m "$4")
mkdir -p "$out"
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
source "$here/../desktop/desktop.sh"
source "$here/installed.sh"

# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "$0")/../checks.sh"

[[ -f $deb ]] || { echo "no package at $deb: build it first (tests/package/build_deb.sh)" >&2; exit 1; }
dsc=$(dirname "$deb")/tambrel_$(dpkg-deb -f "$deb" Version).dsc
[[ -f $dsc ]] || { echo "no source package at $dsc: build it first (tests/package/build_deb.sh)" >&2; exit 1; }
desktop_start

echo "== lintian"
# Run as a user would (lintian warns when run as root), in a folder and on a
# copy that user can read.
lint=$(mktemp -d "${TMPDIR:-/tmp}/tambrel-lintian.XXXXXX")
lint_cleanup() { rm -rf "$lint"; desktop_cleanup; }
trap lint_cleanup EXIT
cp "$deb" "$dsc" "$(dirname "$dsc")"/tambrel_*.tar.* "$lint/"
chmod -R a+rX "$lint"
as_user=()
[[ $(id -u) -eq 0 ]] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$lint")
status=0
(cd "$lint" && "${as_user[@]}" lintian --display-info --display-experimental --pedantic \
    --fail-on error,warning "$(basename "$dsc")" "$(basename "$deb")") >"$lint/lintian.txt" 2>&1 ||
    status=$?
cp "$lint/lintian.txt" "$out/lintian.txt"
cat "$out/lintian.txt"
[[ $status == 0 ]] || fail "lintian exited with $status"
if grep -E '^[EWX]: ' "$lint/lintian.txt" >/dev/null; then
    fail "lintian reports errors, warnings or experimental tags"
fi

echo "== control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tambrel && $(field Version) == "$test_version" && $(field Section) == games ]] ||
    fail "package $(field Package) $(field Version) in $(field Section), not tambrel $test_version in games"
depends=$(field Depends)
recommends=$(field Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
# The package that holds the first of the Qt plugins $@ installed on this
# machine; nothing when none is.
plugins=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt6/plugins
plugin_package() { # PLUGIN...
    local plugin
    for plugin in "$@"; do
        dpkg-query -S "$plugins/$plugin" 2>/dev/null | sed -n '1s/[:,].*//p' && return
    done
    return 0
}
# The fonts the window shows its texts in, and Qt's X11 platform, which the
# game opens whenever an X display answers, are needed; Qt's Wayland
# platform, for a desktop without X, is recommended. Its file is called
# libqwayland-generic.so up to Qt 6.8 (in qt6-wayland), libqwayland.so from
# Qt 6.9 on (in libqt6waylandclient6, which qt6-wayland depends on).
xcb=$(plugin_package platforms/libqxcb.so)
[[ -n $xcb ]] || fail "no package holds Qt's X11 platform, $plugins/platforms/libqxcb.so"
wayland_files=(platforms/libqwayland.so platforms/libqwayland-generic.so)
wayland=$(plugin_package "${wayland_files[@]}")
[[ -n $wayland ]] ||
    fail "no package holds Qt's Wayland platform: none of ${wayland_files[*]} in $plugins"
listed() { [[ ", $1," == *", $2,"* || ", $1," == *", $2 ("* ]]; } # FIELD PACKAGE: PACKAGE is in FIELD
for needed in fonts-urw-base35 fonts-dejavu-core "$xcb"; do
    listed "$depends" "$needed" || fail "Depends lacks $needed"
done
# A recommended package that is the plugin's, or depends on it.
brings_wayland=false
IFS=, read -r -a recommended <<<"$recommends"
for package in "${recommended[@]}"; do
    package=${package# }
    package=${package%% *}
    if [[ $package == "$wayland" ]] ||
        listed "$(dpkg-query -W -f='${Depends}' "$package" 2>/dev/null)" "$wayland"; then
        brings_wayland=true
    fi
done
[[ -z $wayland ]] || $brings_wayland ||
    fail "Recommends ($recommends) brings neither $wayland nor a package that depends on it"
# Qt's VNC and TUIO plugins, which the game never uses.
! listed "$depends" qt6-qpa-plugins || fail "Depends names qt6-qpa-plugins, which the game does not use"
for tool in libgtest gtest benchmark qt6-base-private-dev xvfb openbox xdotool imagemagick; do
    [[ $depends != *"$tool"* ]] || fail "Depends names the test tool $tool"
done

echo "== the extracted package: the same files as cmake --install"
root=$DESKTOP_TMP/extracted
dpkg -x "$deb" "$root"
prefix=$DESKTOP_TMP/prefix
cmake --install "$build" --prefix "$prefix" >"$DESKTOP_TMP/install.log" ||
    { cat "$DESKTOP_TMP/install.log" >&2; exit 1; }
# Every installed file, with its prefix written as PREFIX and the manual
# page uncompressed, one checksum a line.
listing() { # ROOT PREFIX
    local f
    (cd "$1" && find games lib/games share -type f | LC_ALL=C sort) | while read -r f; do
        case $f in
        lib/games/tambrel/Tambrel | lib/games/tambrel/tambrel-message) echo "program $f" ;; # stripped in the package
        share/doc/* | share/lintian/*) ;;                 # the package's own documents
        *.gz) echo "$(gzip -dc "$1/$f" | sed "s|$2/|PREFIX/|g" | md5sum | cut -c1-32) ${f%.gz}" ;;
        *) echo "$(sed "s|$2/|PREFIX/|g" "$1/$f" | md5sum | cut -c1-32) $f" ;;
        esac
    done
}
listing "$root/usr" /usr >"$DESKTOP_TMP/package.list"
listing "$prefix" "$configured_prefix" >"$DESKTOP_TMP/install.list"
if ! diff -u "$DESKTOP_TMP/install.list" "$DESKTOP_TMP/package.list" >"$DESKTOP_TMP/lists.diff"; then
    fail "the package's files differ from cmake --install's:"
    cat "$DESKTOP_TMP/lists.diff" >&2
fi

echo "== the package's smoke test (debian/tests/smoke) on the extracted package"
"$source/debian/tests/smoke" "$root" || fail "the smoke test failed"

echo "== the extracted launcher where the game cannot start well"
installed_failures "$root/usr" "$source" "$out"

checks_end "all checks of the package passed"
