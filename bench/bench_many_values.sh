#!/usr/bin/env bash
# Times parvex-cli encrypt (AES-256) beside `qpdf --encrypt u o 256` on files whose one object
# is an array of millions of small values, in the same run, the two taking turns at going
# first: what a value costs the pool shows here, not in the size of the file. Prints the
# median wall time and peak RSS of each, and the ratios (qpdf / ours: above 1 means we are
# faster or smaller). The inputs are made on first use in the build's bench inputs:
#   values_1m.pdf   about 2 MB, one array of 1,000,000 empty strings
#   values_3m.pdf   about 6 MB, one array of 3,000,000 empty strings
# With BEFORE set to another parvex-cli (an earlier build), that one is timed in the same run
# too ("before/us" above 1 means the change made us faster).
# Usage: [BEFORE=old/parvex-cli] bench/bench_many_values.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench_lib.sh
. "$root/bench/bench_lib.sh"
bench_setup 5 "$@"
mkdir -p "$inputs"

# One array of count copies of item as object 4, with a catalog, a page and a classic table.
make_values() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys

path, count, item = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
objects = [
    b"<< /Type /Catalog /Pages 2 0 R /Extra 4 0 R >>",
    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
    b"[" + item * count + b"]",
]
out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
table = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
with open(path, "wb") as f:
    f.write(out)
PY
}
[ -f "$inputs/values_1m.pdf" ] || make_values "$inputs/values_1m.pdf" 1000000 "()"
[ -f "$inputs/values_3m.pdf" ] || make_values "$inputs/values_3m.pdf" 3000000 "()"

before=${BEFORE:-}
printf "%-10s %8s %8s %8s %9s %9s %8s %8s %9s %9s\n" file "ours s" "before s" "qpdf s" "before/us" "qpdf/us" \
  "our MiB" "qpdf MiB" "before MiB" "qpdf/us M"
for name in values_1m values_3m; do
  in="$inputs/$name.pdf"
  rm -f "$work"/log.*
  run_tool() {
    rm -f "$work/out.pdf"
    sync
    case $1 in
      ours) measure "$work/log.ours" "$cli" encrypt "$in" "$work/out.pdf" --user-password u --owner-password o \
        --strength aes-256 --quiet ;;
      before) measure "$work/log.before" "$before" encrypt "$in" "$work/out.pdf" --user-password u \
        --owner-password o --strength aes-256 --quiet ;;
      qpdf) measure "$work/log.qpdf" qpdf --encrypt u o 256 -- "$in" "$work/out.pdf" ;;
    esac
  }
  tools=(ours qpdf)
  [ -z "$before" ] || tools=(ours before qpdf)
  take_turns "$runs" "${tools[@]}"
  ours=$(median "$work/log.ours" 1)
  qp=$(median "$work/log.qpdf" 1)
  rss=$(median "$work/log.ours" 2)
  qrss=$(median "$work/log.qpdf" 2)
  old=0
  oldrss=0
  if [ -n "$before" ]; then
    old=$(median "$work/log.before" 1)
    oldrss=$(median "$work/log.before" 2)
  fi
  awk -v n="$name" -v o="$ours" -v b="$old" -v q="$qp" -v r="$rss" -v qr="$qrss" -v br="$oldrss" 'BEGIN {
    printf "%-10s %8.2f %8.2f %8.2f %9.2f %9.2f %8.0f %8.0f %9.0f %9.2f\n", n, o, b, q,
      (o > 0 ? b / o : 0), (o > 0 ? q / o : 0), r / 1024, qr / 1024, br / 1024, (r > 0 ? qr / r : 0) }'
done
