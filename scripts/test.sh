#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test twice: once in an
# ordinary build (g++) and once under AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, which also runs the fuzz targets), and
# checks the naming rules of the program's sources with clang-tidy. After the
# ordinary tests it builds the game alone, without its test rig, and the
# Debian package, twice, to compare the bytes; the ordinary build's package
# tests then check it with lintian and on a desktop.
#
# The package is built without its tests (nocheck): its build runs the unit
# tests that the ordinary tests have just run on the same sources. Debian's
# builders, which build it with them, still run them.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test package

if command -v reuse >/dev/null; then
    echo "== the licence and copyright of every file (reuse lint)"
    reuse=$(mktemp)
    if ! reuse lint >"$reuse" 2>&1; then
        cat "$reuse" >&2
        rm -f "$reuse"
        exit 1
    fi
    tail -1 "$reuse"
    rm -f "$reuse"
fi

jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8

echo "== ordinary build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build build -j"$jobs"

# Runs ctest in build/ with ARGS, the links its tests make traced into
# build/TRACE and checked.
traced_ctest() { # TRACE ARGS...
    local trace=build/$1
    shift
    strace -f --seccomp-bpf -qq -e signal=none -s 4096 -o "$trace" \
        -e trace=symlink,symlinkat,mkdir,mkdirat ctest --test-dir build --output-on-failure -j"$jobs" "$@"
    tests/check_links.sh "$trace" build
    echo "no link aimed outside the test folders and the build"
}

echo "== ordinary tests, with the links they make traced (build/links.trace)"
# All but the package's, which take the package built below.
traced_ctest links.trace -LE '^package$'

echo "== the game alone (a plain Release build), without GoogleTest and Google Benchmark"
cmake --no-warn-unused-cli -S . -B build-alone -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER=g++ -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build build-alone -j"$jobs" >/dev/null
[[ -x build-alone/Tambrel ]] || { echo "build-alone/Tambrel was not built" >&2; exit 1; }

echo "== Debian package, without its tests"
DEB_BUILD_OPTIONS=nocheck tests/package/build_deb.sh build-package
debs=(build-package/tambrel_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] ||
    { echo "build-package holds ${#debs[@]} packages, not the one built" >&2; exit 1; }
deb=$PWD/${debs[0]}
echo "== the package again, from another path, in another umask and time zone"
(umask 002 && TZ=Pacific/Kiritimati DEB_BUILD_OPTIONS=nocheck tests/package/build_deb.sh build-package-again) |
    tail -1
cmp "$deb" "build-package-again/$(basename "$deb")" ||
    { echo "the two builds of the package differ" >&2; exit 1; }
echo "the same bytes"
# The ordinary build's tests take the package from here on.
cmake -S . -B build -DTAMBREL_PACKAGE_DEB="$deb" >/dev/null

echo "== the package's tests, with the links they make traced (build/package-links.trace)"
traced_ctest package-links.trace -L '^package$'
echo "lintian on the package and on its source, in full (build/package/lintian.txt):"
if [[ -s build/package/lintian.txt ]]; then cat build/package/lintian.txt; else echo "(nothing)"; fi

echo "== sanitizer build"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DTAMBREL_SANITIZE=ON -DTAMBREL_FUZZ=ON -DTAMBREL_BENCH=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build-sanitize -j"$jobs"

echo "== naming rules (.clang-tidy) over the program's sources"
# Silent when they hold. clang-tidy counts the warnings it hides in headers
# not ours ("11 warnings generated."): only what it says of ours is shown.
tidy=$(mktemp)
status=0
printf '%s\n' Project1.cpp share/*.cpp platform/core/*.cpp platform/widgets/*.cpp rules/*.cpp state/*.cpp ui/*.cpp |
    xargs -P"$jobs" -n1 clang-tidy -p build-sanitize --quiet >"$tidy" 2>&1 || status=$?
grep -vE '^[0-9]+ (warning|error)s? (and [0-9]+ errors? )?generated\.$' "$tidy" >&2 || true
rm -f "$tidy"
[[ $status == 0 ]] || { echo "the naming rules do not hold (clang-tidy status $status)" >&2; exit 1; }

echo "== sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
ASAN_SYMBOLIZER_PATH="$(command -v llvm-symbolizer)" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"
