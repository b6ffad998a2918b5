#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# `cmake --install` of a build into a scratch prefix: the files installed, as
# their validators take them, and the installed launcher started from there,
# a prefix other than the one the build was configured for, so that it finds
# the program and the starting files relative to itself.
#
# Usage: tests/package/test_install.sh BUILD_DIR CONFIGURED_PREFIX SCREENSHOT_FOLDER
set -euo pipefail
build=$(realpath "$1")
configured_prefix=$2
shots=$(realpath -m "$3")
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
source "$here/../desktop/desktop.sh"
source "$here/installed.sh"

# shellcheck source=SCRIPTDIR/../checks.sh
source "$(dirname "$0")/../checks.sh"

desktop_start
prefix=$DESKTOP_TMP/prefix
cmake --install "$build" --prefix "$prefix" >"$DESKTOP_TMP/install.log" ||
    { cat "$DESKTOP_TMP/install.log" >&2; exit 1; }

echo "== the installed files"
installed_files "$prefix" "$configured_prefix" "$source"
echo "== the installed launcher, from a prefix of its own"
installed_play "$prefix" "$source" "$shots"

checks_end "all checks of the installation passed"
