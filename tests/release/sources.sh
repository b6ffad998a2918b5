# shellcheck shell=bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# The Debian archive that a machine's apt sources name, for
# tests/release/run.sh (and its test).
#
#   release_sources ETC
#       Prints "URI SUITE" for each enabled deb source under the folder ETC
#       (/etc): ETC/apt/sources.list and ETC/apt/sources.list.d/*.list, one
#       line a source, and ETC/apt/sources.list.d/*.sources (deb822).
#
#   release_archive ETC CODENAME [SUFFIX]
#       Prints the URI of the source of the release CODENAME (with SUFFIX, of
#       CODENAME-SUFFIX: "security"), without a trailing slash; the release
#       may also be named "stable". Fails when none is named.

release_sources() {
    local etc=$1 f
    for f in "$etc"/apt/sources.list "$etc"/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" { print $2, $3 }'
    done
    for f in "$etc"/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && enabled != "no")
                    for (i = 1; i <= nu; i++)
                        for (j = 1; j <= ns; j++) print uris[i], suites[j]
                types = ""; enabled = ""; nu = 0; ns = 0
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { next } # a continuation line (of Signed-By)
            {
                key = tolower($1); sub(/:$/, "", key)
                $1 = ""; sub(/^ +/, "")
                if (key == "types") types = $0
                else if (key == "enabled") enabled = tolower($0)
                else if (key == "uris") nu = split($0, uris, " ")
                else if (key == "suites") ns = split($0, suites, " ")
            }
            END { flush() }' "$f"
    done
}

# (awk reads its input to the end: one that exits at its match would leave
# release_sources writing into a closed pipe, a failure under pipefail)
release_archive() {
    local etc=$1 codename=$2 suffix=${3:-} uri
    if [[ -n $suffix ]]; then
        uri=$(release_sources "$etc" | awk -v s="$codename-$suffix" -v t="stable-$suffix" \
            '!uri && ($2 == s || $2 == t) { uri = $1 } END { print uri }')
    else
        uri=$(release_sources "$etc" | awk -v s="$codename" \
            '!uri && ($2 == s || $2 == "stable") { uri = $1 } END { print uri }')
    fi
    [[ -n $uri ]] || return 1
    echo "${uri%/}"
}
