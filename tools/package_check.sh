#!/usr/bin/env bash
# CI: builds the Debian package (tools/package.sh), installs it with apt, uses what it installed
# (both programs, the manual page, the library through CMake, pkg-config and the static archive),
# then removes it and checks that every file it brought is gone and nothing else changed.
# Needs root or sudo; refuses to run over a parvex package installed some other way.
# Usage: tools/package_check.sh [build-dir]   (default: build-package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-package}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
installed() { dpkg-query -W -f='${Status}' parvex 2>/dev/null | grep -q "install ok installed"; }
if installed; then
  echo "package_check: a parvex package is installed already; remove it first" >&2
  exit 1
fi

bash "$root/tools/package.sh" "$dir"
deb=$(ls "$dir"/parvex_*.deb)
work=$(mktemp -d)
cleanup() {
  if installed; then DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq parvex >/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

# What the package holds, and which of those paths (shared folders) were there before.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' >"$work/contents"
while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$work/contents" >"$work/before"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" >/dev/null
dpkg -L parvex | grep -vx "/\." >"$work/listed"
echo "package_check: installed $(grep -c . "$work/listed") paths"

sample=$root/tests/data/app_plain.pdf
pages=$(pdfinfo "$sample" | awk '/^Pages:/ {print $2}')
parvex-cli --version
parvex-cli info "$sample"
man -w parvex-cli
man -w parvex
desktop-file-validate /usr/share/applications/parvex.desktop
# "Open with": the desktop database now offers the window for PDF files.
grep -q '^application/pdf=.*parvex\.desktop' /usr/share/applications/mimeinfo.cache \
  || { echo "package_check: parvex.desktop is not registered for application/pdf" >&2; exit 1; }

# The README's example, against the installed header and libraries.
cmake -S "$root/examples/pagecount" -B "$work/shared" -G Ninja >/dev/null
cmake --build "$work/shared" >/dev/null
linked=$(ldd "$work/shared/pagecount")
grep -Eq "libparvex.so.2 => (/usr)?/lib/" <<<"$linked" \
  || { echo "package_check: the example does not use the installed libparvex.so.2:" >&2; echo "$linked" >&2; exit 1; }
cmake -S "$root/examples/pagecount" -B "$work/static" -G Ninja -DPAGECOUNT_STATIC=ON >/dev/null
cmake --build "$work/static" >/dev/null
g++ -std=c++20 "$root/examples/pagecount/main.cpp" -o "$work/pkgconfig" $(pkg-config --cflags --libs parvex)
for program in shared/pagecount static/pagecount pkgconfig; do
  got=$("$work/$program" "$sample")
  [ "$got" = "$pages" ] || { echo "package_check: $program counted $got pages, pdfinfo $pages" >&2; exit 1; }
done
echo "package_check: the example counts $pages page(s) through CMake (shared and static) and pkg-config"

# The window opens a file named on its command line and closes.
QT_QPA_PLATFORM=offscreen timeout 60 parvex --quit-after 1500 "$sample" 2>"$work/window.log" \
  || { echo "package_check: parvex failed" >&2; cat "$work/window.log" >&2; exit 1; }
# The offscreen platform itself notes what it cannot do (size hints, a runtime folder).
if [ -n "$(grep -v -e '^QStandardPaths: ' -e '^This plugin does not support propagateSizeHints()' "$work/window.log")" ]; then
  echo "package_check: parvex wrote warnings:" >&2; cat "$work/window.log" >&2; exit 1
fi
echo "package_check: parvex started offscreen with $sample and quit"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq parvex >/dev/null
installed && { echo "package_check: parvex is still installed" >&2; exit 1; }
left=0
while read -r path; do
  if grep -qxF "$path" "$work/before"; then
    [ -e "$path" ] || { echo "package_check: removing the package took $path, which was there before" >&2; left=1; }
  elif [ -e "$path" ] || [ -L "$path" ]; then
    echo "package_check: left behind: $path" >&2
    left=1
  fi
done <"$work/listed"
[ "$left" -eq 0 ]
echo "package_check: removed; none of its $(grep -c . "$work/listed") paths is left"
