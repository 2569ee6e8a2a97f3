#!/usr/bin/env bash
# Writes PNG screenshots of the main window (after opening the 128-bit fixture with its user
# password), of the About balloon, and of the window with a file whose title is Chinese and
# whose author is Cyrillic (window_unicode.png), at 96 and at 144 DPI (each in its own folder),
# on Qt's offscreen platform, so no display is needed. The Chinese text needs a CJK font
# (tools/bootstrap.sh installs one).
# Usage: tools/screenshots.sh [out-dir]   (default docs/screenshots; the README shows them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" --target parvex-screenshots >/dev/null
shots="$root/build/app/parvex-screenshots"
# The fixtures under plain names, so that the pictures show no folder of this machine's.
work=${TMPDIR:-/tmp}/parvex-screenshots
mkdir -p "$work"
cp "$root/tests/data/app_rc4_128.pdf" "$work/report.pdf"
cp "$root/tests/data/info_cjk.pdf" "$work/notes.pdf"
for dpi in 96 144; do
  mkdir -p "$out/$dpi"
  # Qt draws at 96 DPI times the scale factor.
  scale=$(awk -v dpi="$dpi" 'BEGIN { print dpi / 96 }')
  export QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale
  "$shots" "$out/$dpi" "$work/report.pdf" user
  "$shots" "$out/$dpi" "$work/notes.pdf" "" window_unicode
done
rm -rf "$work"
