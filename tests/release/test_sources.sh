#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Which archive tests/release/run.sh takes from a machine's apt sources: a
# table of apt configurations, each with the archive and the security archive
# it names for the release "bookworm".
set -euo pipefail
here=$(dirname "$(realpath "$0")")
# shellcheck source=SCRIPTDIR/sources.sh
source "$here/sources.sh"
# shellcheck source=SCRIPTDIR/../checks.sh
source "$here/../checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# CASE EXPECTED_ARCHIVE EXPECTED_SECURITY, then the files as NAME<<TEXT pairs
# read from standard input, split at lines "--- NAME".
check() {
    local name=$1 archive=$2 security=$3 etc=$scratch/$1 got
    mkdir -p "$etc/apt/sources.list.d"
    awk -v d="$etc/apt" '/^--- / { f = d "/" $2; next } { print > f }'
    got=$(release_archive "$etc" bookworm) || got=none
    [[ $got == "$archive" ]] || fail "$name: the archive is '$got', not '$archive'"
    got=$(release_archive "$etc" bookworm security) || got=none
    [[ $got == "$security" ]] || fail "$name: the security archive is '$got', not '$security'"
}

check deb822 http://mirror.test/debian http://mirror.test/debian-security <<'EOF'
--- sources.list.d/debian.sources
# A comment, and a stanza of another release first
Types: deb-src
URIs: http://source.test/debian
Suites: bookworm
Components: main

Types: deb deb-src
# http://snapshot.test/archive/debian/20250520T000000Z
URIs: http://mirror.test/debian/
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.test/debian-security
Suites: bookworm-security
Components: main
EOF

check one-line-with-options http://one.test/debian http://one.test/debian-security <<'EOF'
--- sources.list
# deb http://commented.test/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://one.test/debian bookworm main
deb http://one.test/debian-security bookworm-security main
EOF

check disabled-and-other-files http://on.test/debian none <<'EOF'
--- sources.list.d/off.sources
Enabled: no
Types: deb
URIs: http://off.test/debian
Suites: bookworm

Types: deb
URIs: http://on.test/debian
Suites: bookworm
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 Suites: not-a-field
 -----END PGP PUBLIC KEY BLOCK-----
--- sources.list.d/vendor.list.disabled
deb http://disabled.test/debian bookworm main
--- sources.list.d/other.list
deb http://other.test/apt cloud-sdk-bookworm main
EOF

check stable-by-name http://stable.test/debian http://stable.test/debian-security <<'EOF'
--- sources.list
deb http://stable.test/debian stable main
deb http://stable.test/debian-security stable-security main
EOF

check no-debian-release none none <<'EOF'
--- sources.list
deb http://ports.test/ubuntu noble main
EOF

checks_end "the archives of 5 apt configurations"
