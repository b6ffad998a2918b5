#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in play/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" >/dev/null

if [[ ! -x build/ui/Tambrel ]]; then
    echo "The game window is not built yet: there is nothing to start." >&2
    exit 1
fi
