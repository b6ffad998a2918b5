#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The program's version has one home, the top CMakeLists.txt's
# project(VERSION): the Debian changelog's latest entry names the same
# version, the shell tests read that one (tests/values.sh), and the metadata
# and the manual page the build made from it carry it.
#
# Usage: tests/package/test_version.sh PROJECT_VERSION BUILD_DIR
set -euo pipefail
version=$1
build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
source=$(realpath "$here/../..")
# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"
# shellcheck source=SCRIPTDIR/../values.sh
source "$here/../values.sh"

[[ $test_version == "$version" ]] ||
    fail "tests/values.sh reads the version $test_version, project(VERSION) says $version"

# The first line of the changelog: "tambrel (VERSION) DISTRIBUTION; urgency=...".
changelog=$(sed -n '1s/^tambrel (\([^)]*\)) .*/\1/p' "$source/debian/changelog")
[[ $changelog == "$version" ]] ||
    fail "debian/changelog's latest entry is ${changelog:-unreadable}, project(VERSION) says $version"

metainfo=$build/share/org.tambrel.tambrel.metainfo.xml
grep -q "<release version=\"$version\" " "$metainfo" ||
    fail "the metadata's release is not $version: $(grep '<release ' "$metainfo" || echo none)"
page=$build/share/tambrel-play.6
grep -q "^\.TH TAMBREL-PLAY 6 [0-9-]* \"Tambrel $version\" " "$page" ||
    fail "the manual page's header does not name $version: $(grep '^\.TH' "$page" || echo none)"

checks_end "the version is $version everywhere"
