#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in play/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" >/dev/null

if [[ ! -x build/Tambrel ]]; then
    echo "The game window is not built yet: there is nothing to start." >&2
    exit 1
fi

# The game keeps its state files in its working folder.
mkdir -p play
cd play
exec ../build/Tambrel
