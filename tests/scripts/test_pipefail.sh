#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# No script of the tree that sets pipefail ends a pipeline in a reader that
# stops at its first match or line: `cmd | grep -q`, `cmd | head`. Once the
# reader has exited, cmd's next write kills it by SIGPIPE (status 141), and
# under pipefail the whole pipeline fails, at random, as the timing falls:
# a package found counts as missing, a window shown as not shown. Such a
# check reads cmd's output whole first: grep -q PATTERN <<<"$(cmd)".
#
# Usage: tests/scripts/test_pipefail.sh [TREE]   (default: this tree)
set -euo pipefail
tree=${1:-$(dirname "$(realpath "$0")")/../..}
# shellcheck source=tests/checks.sh
source "$(dirname "$(realpath "$0")")/../checks.sh"

# The shell scripts: tracked files named *.sh, or starting with a bash line.
scripts=()
while IFS= read -r -d '' f; do
    first=
    [[ -f $tree/$f ]] && { IFS= read -r first <"$tree/$f" || true; }
    if [[ $f == *.sh || $first =~ ^#!.*[/[:space:]](ba)?sh([[:space:]]|$) ]]; then
        scripts+=("$f")
    fi
done < <(git -C "$tree" ls-files -z)
[[ ${#scripts[@]} -gt 0 ]] || { echo "no shell scripts in $tree" >&2; exit 1; }

checked=0
for f in "${scripts[@]}"; do
    # (this script's own pattern is a pipe into grep -q and head)
    [[ $f != tests/scripts/test_pipefail.sh ]] || continue
    grep -q 'pipefail' "$tree/$f" || continue
    checked=$((checked + 1))
    # A pipe into grep with -q (alone or among other letters) or --quiet, or
    # into head; comments left out.
    while IFS= read -r hit; do
        fail "$f:$hit"
    done < <(grep -nE '(^|[^|])\|[[:space:]]*(grep([[:space:]]+-[[:alnum:]-]+)*[[:space:]]+(-[[:alpha:]]*q[[:alpha:]]*|--quiet|--silent)\b|head\b)' \
        "$tree/$f" | grep -vE '^[0-9]+:[[:space:]]*#' || true)
done
((checked > 0)) || fail "no script sets pipefail: the check found nothing to check"
checks_end "no pipeline ends in grep -q or head in the $checked scripts that set pipefail"
