#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# tests/check_links.sh on traces written as strace writes them: which links
# it lets pass and which it fails on.
#
# Usage: tests/test_check_links.sh
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=SCRIPTDIR/checks.sh
source "$here/checks.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/check-links.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
mkdir "$build"

# name|verdict (pass or fail)|the trace's lines, separated by ";"
cases=(
    "relative targets|pass|10  symlink(\"pipe\", \"data.dm\") = 0;11  symlinkat(\"../five\", AT_FDCWD, \"data.dm\") = 0"
    "a folder the run made|pass|10  mkdir(\"/tmp/t-1\", 0700) = 0;10  symlink(\"/tmp/t-1/a/real.dm\", \"data.dm\") = 0"
    "the build folder|pass|10  symlink(\"$build/tests/x\", \"data.dm\") = 0"
    "a device of the machine|fail|10  symlink(\"/dev/null\", \"data.dm\") = 0"
    "a folder that was there already|fail|10  mkdir(\"/tmp/t-1\", 0700) = -1 EEXIST (File exists);10  symlink(\"/tmp/t-1/x\", \"data.dm\") = 0"
    "a folder of the same start|fail|10  mkdir(\"/tmp/t-1\", 0700) = 0;10  symlink(\"/tmp/t-10\", \"data.dm\") = 0"
    "a link tried, not made|fail|10  symlinkat(\"/etc/passwd\", AT_FDCWD, \"x\") = -1 EEXIST (File exists)"
    "a call another one interrupted|fail|10  symlink(\"/dev/zero\", \"d\" <unfinished ...>;11  symlink(\"fd/0\", \"/dev/stdin\") = 0;10  <... symlink resumed>) = 0"
    "a quote in a path|fail|10  symlink(\"/etc/a\\\"b\", \"d\") = 0"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name verdict lines <<<"$c"
    tr ';' '\n' <<<"$lines" >"$scratch/trace"
    if "$here/check_links.sh" "$scratch/trace" "$build" 2>"$scratch/said"; then got=pass; else got=fail; fi
    [[ $got == "$verdict" ]] || fail "$name: $got, not $verdict ($(cat "$scratch/said"))"
done
"$here/check_links.sh" "$scratch/none" "$build" 2>/dev/null && fail "a missing trace passed"
checks_end "check_links.sh: ${#cases[@]} traces as expected"
