#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Reads what `strace -f -e trace=symlink,symlinkat,mkdir,mkdirat` wrote of a
# test run and fails on every link it made (or tried to make) whose target is
# an absolute path outside the build folder and the folders made during the
# run: a test that aims the code under test at a file of the machine.
#
# Usage: tests/check_links.sh TRACE BUILD_DIR
set -euo pipefail
trace=$1
build=$(realpath "$2")
[[ -r $trace ]] || { echo "check_links.sh: no trace $trace" >&2; exit 1; }

# A call that another process interrupted is written in two lines,
# "PID name(ARGS <unfinished ...>" and "PID <... name resumed>REST": they are
# joined first. Strings are C-escaped; only the quotes and the backslash of
# an escape matter here.
LC_ALL=C awk -v build="$build" '
    function unquote(text,    out, i, c) {
        # text starts at the opening quote; returns the string up to its close
        out = ""
        for (i = 2; i <= length(text); i++) {
            c = substr(text, i, 1)
            if (c == "\\") { out = out c substr(text, i + 1, 1); i++; continue }
            if (c == "\"") { rest = substr(text, i + 1); return out }
            out = out c
        }
        rest = ""
        return out
    }
    function under(path, folder) {
        return path == folder || index(path, folder "/") == 1
    }
    function made(path,    f) {
        if (under(path, build)) return 1
        for (f in folders) if (under(path, f)) return 1
        return 0
    }
    {
        pid = $1
        line = substr($0, length(pid) + 2)
        sub(/^ +/, "", line)
        if (line ~ /<unfinished \.\.\.>$/) {
            sub(/ *<unfinished \.\.\.>$/, "", line)
            pending[pid] = line
            next
        }
        if (line ~ /^<\.\.\. [a-z]+ resumed>/) {
            sub(/^<\.\.\. [a-z]+ resumed>/, "", line)
            line = pending[pid] line
            delete pending[pid]
        }
        call = line
        sub(/\(.*/, "", call)
        args = substr(line, length(call) + 2)
        if (call == "mkdir" || call == "mkdirat") {
            if (call == "mkdirat") {
                if (args !~ /^AT_FDCWD, /) next
                args = substr(args, 11)
            }
            if (substr(args, 1, 1) != "\"") next
            path = unquote(args)
            if (substr(path, 1, 1) == "/" && line ~ /= 0$/) folders[path] = 1
            next
        }
        if (call != "symlink" && call != "symlinkat") next
        if (substr(args, 1, 1) != "\"") next
        target = unquote(args)
        if (substr(target, 1, 1) != "/" || made(target)) next
        print "a link to " target " outside the test folders and the build: " pid " " line
        bad++
    }
    END {
        if (bad) {
            printf "%d link(s) aimed at files of the machine\n", bad
            exit 1
        }
    }' "$trace" >&2
