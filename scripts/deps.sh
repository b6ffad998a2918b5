#!/usr/bin/env bash
# Installs the Debian packages the project needs that are not installed yet.
# Usage: scripts/deps.sh build|test   (test also brings the desktop test tools)
set -euo pipefail

# Every build configures the tests too, and the layout tests use Qt's private
# GUI headers, so qt6-base-private-dev is needed to build at all; the benchmarks
# link xcb directly.
packages=(
    cmake make g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libxcb1-dev
    libgtest-dev libbenchmark-dev
    fonts-urw-base35 fonts-dejavu-core
)
if [[ "${1:-build}" == test ]]; then
    packages+=(
        clang-14 libclang-rt-14-dev
        xvfb xauth openbox xdotool x11-utils x11-xkb-utils imagemagick
        weston qt6-wayland
        util-linux
    )
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { "${sudo[@]}" apt-get update -qq && \
       "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
       </dev/null >"$log" 2>&1; then
    tail -40 "$log" >&2
    rm -f "$log"
    echo "Installing the packages failed." >&2
    exit 1
fi
rm -f "$log"
