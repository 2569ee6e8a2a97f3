#!/usr/bin/env bash
# Draws the application icon in the hicolor sizes from packaging/icons/parvex.svg into
# packaging/icons/NxN/parvex.png (committed; the build installs them). Needs rsvg-convert
# (librsvg2-bin). Usage: tools/make_icons.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
icons=$root/packaging/icons
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}"
  rsvg-convert -w "$size" -h "$size" "$icons/parvex.svg" -o "$icons/${size}x${size}/parvex.png"
done
