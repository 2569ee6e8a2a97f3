#!/usr/bin/env bash
# Builds the Debian packages and the source tarball with Debian's hardening flags, then runs
# lintian on the package (it fails on lintian errors; warnings are kept in the report).
# Usage: tools/package.sh [build-dir]   (default: build-package)
# Makes BUILD/parvex_<version>_<arch>.deb, BUILD/python3-parvex_<version>_<arch>.deb,
# BUILD/parvex-<version>.tar.gz and BUILD/lintian.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-package}
"$root/tools/bootstrap.sh"

# A fresh configuration, so the flags below are the ones the package is built with.
rm -rf "$dir"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPARVEX_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
(cd "$dir" && cpack -G DEB >/dev/null && cpack --config CPackSourceConfig.cmake >/dev/null)

deb=$(ls "$dir"/parvex_*.deb)
python_deb=$(ls "$dir"/python3-parvex_*.deb)
lintian --display-info --fail-on error "$deb" "$python_deb" 2>&1 | tee "$dir/lintian.txt"
echo "package: $deb"
echo "package: $python_deb"
echo "source:  $(ls "$dir"/parvex-*.tar.gz)"
