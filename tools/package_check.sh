#!/usr/bin/env bash
# CI: builds the Debian packages (tools/package.sh), installs them with apt, uses what they
# installed (both programs, the manual page, the library through CMake, pkg-config and the static
# archive, the C++ and C interfaces, the Python module), then removes them and checks that every
# file they brought is gone and nothing else changed.
# Needs root or sudo; refuses to run over a parvex package installed some other way.
# Usage: tools/package_check.sh [build-dir]   (default: build-package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-package}
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
installed() {
  dpkg-query -W -f='${Status}\n' parvex python3-parvex 2>/dev/null | grep -q "install ok installed"
}
if installed; then
  echo "package_check: a parvex package is installed already; remove it first" >&2
  exit 1
fi

bash "$root/tools/package.sh" "$dir"
deb=$(ls "$dir"/parvex_*.deb)
python_deb=$(ls "$dir"/python3-parvex_*.deb)
work=$(mktemp -d)
purge() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get purge -y -qq python3-parvex parvex >/dev/null; }
cleanup() {
  if installed; then purge; fi
  rm -rf "$work"
}
trap cleanup EXIT

# What the package holds, and which of those paths (shared folders) were there before.
for package in "$deb" "$python_deb"; do dpkg-deb --fsys-tarfile "$package" | tar -t; done \
  | sed -e 's|^\./|/|' -e 's|/$||' | grep -v '^/\?$' | sort -u >"$work/contents"
while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$work/contents" >"$work/before"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "$deb" "$python_deb" >/dev/null
dpkg -L parvex python3-parvex | grep -vx "/\." | sort -u >"$work/listed"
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
grep -Eq "libparvex.so.3 => (/usr)?/lib/" <<<"$linked" \
  || { echo "package_check: the example does not use the installed libparvex.so.3:" >&2; echo "$linked" >&2; exit 1; }
cmake -S "$root/examples/pagecount" -B "$work/static" -G Ninja -DPAGECOUNT_STATIC=ON >/dev/null
cmake --build "$work/static" >/dev/null
g++ -std=c++20 "$root/examples/pagecount/main.cpp" -o "$work/pkgconfig" $(pkg-config --cflags --libs parvex)
for program in shared/pagecount static/pagecount pkgconfig; do
  got=$("$work/$program" "$sample")
  [ "$got" = "$pages" ] || { echo "package_check: $program counted $got pages, pdfinfo $pages" >&2; exit 1; }
done
echo "package_check: the example counts $pages page(s) through CMake (shared and static) and pkg-config"

# The installed libraries export exactly what the package's symbols file lists.
for library in libparvex.so.3 libparvex-c.so.2; do
  bash "$root/tools/check_exports.sh" "$(grep "/$library\$" "$work/listed")" "$root/packaging/debian/parvex.symbols"
done

# The C++, C and Python examples against the installed package, each from a clean folder.
cmake -S "$root/examples/cpp-protect" -B "$work/cpp" -G Ninja >/dev/null
cmake --build "$work/cpp" >/dev/null
"$work/cpp/protect-cpp" "$sample" "$work/cpp.pdf" | tee "$work/cpp.txt"
grep -q "encrypted: no" "$work/cpp.txt" || { echo "package_check: the C++ example failed" >&2; exit 1; }
cmake -S "$root/examples/c-pdfinfo" -B "$work/c" -G Ninja >/dev/null
cmake --build "$work/c" >/dev/null
got=$("$work/c/pdfinfo-c" "$sample" | awk '/^pages:/ {print $2}')
[ "$got" = "$pages" ] || { echo "package_check: the C example counted '$got' pages, pdfinfo $pages" >&2; exit 1; }
(cd "$work" && env -u PYTHONPATH /usr/bin/python3 "$root/examples/python/protect.py" "$sample" "$work/python.pdf") \
  | tee "$work/python.txt"
grep -q "encrypted: False" "$work/python.txt" || { echo "package_check: the Python example failed" >&2; exit 1; }
echo "package_check: the C++, C and Python examples ran against the installed packages"

# The window opens a file named on its command line and closes.
QT_QPA_PLATFORM=offscreen timeout 60 parvex --quit-after 1500 "$sample" 2>"$work/window.log" \
  || { echo "package_check: parvex failed" >&2; cat "$work/window.log" >&2; exit 1; }
# The offscreen platform itself notes what it cannot do (size hints, a runtime folder).
if [ -n "$(grep -v -e '^QStandardPaths: ' -e '^This plugin does not support propagateSizeHints()' "$work/window.log")" ]; then
  echo "package_check: parvex wrote warnings:" >&2; cat "$work/window.log" >&2; exit 1
fi
echo "package_check: parvex started offscreen with $sample and quit"

purge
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
