#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Builds the Debian package from a copy of the tree with
# `dpkg-buildpackage -us -uc -b`, which runs the unit tests, as Debian's build
# daemons build: as an unprivileged user (uid 65534 when started as root). The
# copy, in a scratch folder, keeps the package out of the tree's parent
# folder. Leaves the package, the source package (`dpkg-source -b` of the
# same copy) and the build's log in OUT_DIR; a compiler or
# packaging warning fails the build too. The build dependencies must be
# installed (scripts/deps.sh package).
#
# Usage: tests/package/build_deb.sh OUT_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "$1")
mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.dsc "$out"/*.tar.* "$out/build.log" "$out/source.log"

jobs=$(nproc)
[[ $jobs -gt 6 ]] && jobs=6
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tambrel-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/tambrel" "$scratch/tmp"
# The files of the tree that git keeps or would keep, as a clone has them.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [[ -e $f ]] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -C "$scratch/tambrel" -xf -
else
    tar --exclude='./build*' --exclude=./play -cf - . | tar -C "$scratch/tambrel" -xf -
fi
chmod 755 "$scratch"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown -R 65534:65534 "$scratch"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi

start=$SECONDS
status=0
# The source package first, from the clean copy, for lintian to read.
(cd "$scratch" && "${as_user[@]}" env HOME="$scratch" TMPDIR="$scratch/tmp" \
    dpkg-source -b tambrel) </dev/null >"$out/source.log" 2>&1 || status=$?
if [[ $status != 0 ]]; then
    cat "$out/source.log" >&2
    echo "dpkg-source -b failed (status $status)" >&2
    exit 1
fi
(cd "$scratch/tambrel" &&
    "${as_user[@]}" env HOME="$scratch" TMPDIR="$scratch/tmp" \
        DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs" \
        dpkg-buildpackage -us -uc -b) </dev/null >"$out/build.log" 2>&1 || status=$?
if [[ $status != 0 ]]; then
    tail -60 "$out/build.log" >&2
    echo "dpkg-buildpackage failed (status $status); the whole log is $out/build.log" >&2
    exit 1
fi
if grep -E '(^|[: ])warning:|CMake Warning [(]' "$out/build.log" >"$scratch/warnings"; then
    cat "$scratch/warnings" >&2
    echo "the package build warned; the whole log is $out/build.log" >&2
    exit 1
fi
deb=("$scratch"/tambrel_*.deb)
cp "${deb[@]}" "$scratch"/tambrel_*.dsc "$scratch"/tambrel_*.tar.* "$out/"
grep -E '^[0-9]+% tests passed' "$out/build.log" || true
echo "built $out/$(basename "${deb[0]}") in $((SECONDS - start)) s"
