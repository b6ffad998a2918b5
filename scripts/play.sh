#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in play/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build

jobs=$(nproc)
[[ $jobs -gt 8 ]] && jobs=8
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" >/dev/null

if [[ ! -x build/Tambrel ]]; then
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
mkdir -p play
for f in data.dm via.pb; do
    [[ -e play/$f ]] || cp "share/$f" "play/$f"
done
cd play
exec ../build/Tambrel
