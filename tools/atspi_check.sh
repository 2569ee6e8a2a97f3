#!/usr/bin/env bash
# Starts the window under Xvfb on a private D-Bus session with the accessibility bus, and reads
# it through AT-SPI (tools/atspi_check.py) as a screen reader would.
# Usage: tools/atspi_check.sh [build-dir]   (default build); exit 77 when a tool is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
for tool in xvfb-run dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "atspi_check: $tool not found"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "atspi_check: python3-pyatspi not found"; exit 77; }
[ -x "$build/app/parvex" ] || { echo "atspi_check: $build/app/parvex not built"; exit 77; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
exec xvfb-run -a dbus-run-session -- bash -c '
  "$1/app/parvex" --quit-after 30000 >/dev/null 2>&1 &
  app=$!
  status=0
  /usr/bin/python3 "$2/tools/atspi_check.py" 20 || status=$?
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  exit $status' atspi "$build" "$root"
