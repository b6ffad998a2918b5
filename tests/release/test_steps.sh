#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The steps tests/release/run.sh names in a run's log: the test command's own
# "== " lines, not those of the package build or of the tests' output, even
# where a step fails in its middle.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=SCRIPTDIR/steps.sh
source "$here/steps.sh"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/test.sh" <<'EOF_SH'
if command -v reuse >/dev/null; then
    echo "== licences"
fi
echo "== ordinary build"
echo "== Debian package"
echo "== ordinary tests"
EOF_SH

# CASE LAST_STEP TIMES, then the log on standard input.
check() {
    local name=$1 want=$2 times=$3 got
    cat >"$scratch/$name.log"
    got=$(steps_last "$scratch/$name.log" "$scratch/test.sh")
    [[ $got == "$want" ]] || fail "$name: the last step is '$got', not '$want'"
    got=$(steps_times "$scratch/$name.log" 100 "$scratch/test.sh" | awk '{ printf "%s%s", sep, $1; sep = " " }')
    [[ $got == "$times" ]] || fail "$name: the times are '$got', not '$times'"
}

check passed "ordinary tests" "3 2 10 20 65 100" <<'EOF_LOG'
0 Installing missing packages: cmake
3 == licences
5 == ordinary build
15 == Debian package
35 == ordinary tests
35 Test project /srv/tambrel/build
40 == not a step: a test's own output
99 Total Test time (real) = 64 sec
EOF_LOG

# The package build fails in its tests, and the last lines of its log follow,
# with "== " lines of a test's own and no "Test project" before them.
check package "Debian package" "0 10 90 100" <<'EOF_LOG'
0 == ordinary build
10 == Debian package
90       Start 12: install_launcher
90 == three launchers at once
90 FAIL: the second launcher started the game
90 == ordinary tests, from a test
90 dpkg-buildpackage failed (status 2); the whole log is build-package/build.log
EOF_LOG

check before "" "100 100" <<'EOF_LOG'
0 Installing missing packages: cmake
50 E: Unable to locate package cmake
EOF_LOG

check none "" "100" </dev/null

checks_end "the steps of 4 logs"
