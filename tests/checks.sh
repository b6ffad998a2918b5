# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Counted checks for the test scripts. `fail MESSAGE` reports one failed check
# on standard error and lets the script go on, so that one run shows every
# failure; `checks_end MESSAGE` ends the script: status 1 when a check failed,
# else MESSAGE on standard output.
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

checks_end() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "$*"
}
