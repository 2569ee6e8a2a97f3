#!/usr/bin/env bash
# Checks that a shared library exports (nm -D --defined-only) exactly the symbols its section of
# a Debian symbols file lists: nothing private leaks out, and nothing listed goes missing.
# Usage: tools/check_exports.sh LIBRARY SYMBOLS-FILE
set -euo pipefail
library=$1
symbols=$2
soname=$(objdump -p "$library" | awk '$1 == "SONAME" {print $2}')
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sed 's/@.*//' | sort -u)
listed=$(awk -v soname="$soname" '/^[^ #]/ {inside = ($1 == soname); next} inside && /^ / {print $1}' "$symbols" \
  | sed 's/@.*//' | sort -u)
if [ -z "$listed" ]; then
  echo "check_exports: $symbols has no section for $soname" >&2
  exit 1
fi
if [ "$exported" != "$listed" ]; then
  echo "check_exports: $library does not export what $symbols lists" >&2
  diff <(echo "$listed") <(echo "$exported") | sed -n 's/^< /listed, not exported: /p; s/^> /exported, not listed: /p' \
    | c++filt >&2
  exit 1
fi
echo "check_exports: $soname exports $(grep -c . <<<"$exported") symbols, as listed"
