#!/usr/bin/env bash
# Checks that a shared library exports (nm -D --defined-only) exactly the symbols its Debian
# symbols file lists: nothing private leaks out, and nothing listed goes missing.
# Usage: tools/check_exports.sh LIBRARY SYMBOLS-FILE
set -euo pipefail
library=$1
symbols=$2
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sed 's/@.*//' | sort -u)
listed=$(grep '^ ' "$symbols" | awk '{print $1}' | sed 's/@.*//' | sort -u)
if [ "$exported" != "$listed" ]; then
  echo "check_exports: $library does not export what $symbols lists" >&2
  diff <(echo "$listed") <(echo "$exported") | sed -n 's/^< /listed, not exported: /p; s/^> /exported, not listed: /p' \
    | c++filt >&2
  exit 1
fi
echo "check_exports: $(grep -c . <<<"$exported") symbols, as listed"
