#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Tambrel developers
# SPDX-License-Identifier: MIT
# Renders the PNG icons from the scalable one, after a change to the drawing.
# The PNGs are kept in the tree, so that building needs no SVG renderer.
# Needs rsvg-convert (Debian: librsvg2-bin). The 32 x 32 icon is the window's
# own 16-colour picture, ui/Tambrel.xpm, and is not rendered.
set -euo pipefail
cd "$(dirname "$0")/../share/icons/hicolor"
for size in 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" scalable/apps/org.tambrel.tambrel.svg \
        -o "${size}x${size}/apps/org.tambrel.tambrel.png"
done
