# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The steps of a run of the test command, read from its log, where each line
# has the seconds since the start before it ("12 == ordinary build"). A step
# begins at a line that the test command itself prints: one of its own
# `echo "== …"` lines, read from the script, so that the "== " lines of what
# it runs (the package build, the tests' output) never count as steps.

# The names of the test command's steps, one a line: TESTSH's `echo "== NAME"`.
steps_of() { # TESTSH
    sed -n 's/^[[:space:]]*echo "== \(.*\)"$/\1/p' "$1"
}

# Each step's seconds and name, then the whole time.
steps_times() { # LOG TOTAL TESTSH
    awk -v total="$2" -v names="$(steps_of "$3")" '
        BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) step[list[i]] = 1 }
        NR == 1 { name = "before the first step (installing the packages)"; at = 0 }
        { line = substr($0, length($1) + 2) }
        substr(line, 1, 3) == "== " && (substr(line, 4) in step) {
            printf "%5d s  %s\n", $1 - at, name
            name = substr(line, 4); at = $1
        }
        END { if (NR > 0) printf "%5d s  %s\n", total - at, name; printf "%5d s  in all\n", total }' "$1"
}

# The step the log ends in; nothing when it ends before the first.
steps_last() { # LOG TESTSH
    awk -v names="$(steps_of "$2")" '
        BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) step[list[i]] = 1 }
        { line = substr($0, length($1) + 2) }
        substr(line, 1, 3) == "== " && (substr(line, 4) in step) { name = substr(line, 4) }
        END { print name }' "$1"
}
