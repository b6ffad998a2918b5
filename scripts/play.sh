#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the game alone (without its tests) in
# build-play/, and starts it in play/.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== Checking the packages the game needs"
scripts/deps.sh play

jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8
echo "== Building the game in build-play/"
# A folder of its own: the test command's build/ has the tests configured in.
log=$(mktemp)
if ! cmake -S . -B build-play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
fi
rm -f "$log"
cmake --build build-play -j"$jobs"

if [[ ! -x build-play/Tambrel ]]; then
    echo "The game window is not built yet: there is nothing to start." >&2
    exit 1
fi

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "No desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set): cannot open the game window." >&2
    exit 1
fi

# The game keeps its state files in its working folder. A new play folder gets
# the starting files, so that the first game can pay; existing state files are
# never touched.
echo "== Starting the game in play/"
mkdir -p play
for f in data.dm via.pb; do
    [[ -e play/$f ]] || cp "share/$f" "play/$f"
done
cd play
exec ../build-play/Tambrel
