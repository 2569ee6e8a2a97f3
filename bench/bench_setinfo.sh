#!/usr/bin/env bash
# Times parvex-cli set-info (one new author), written anew with the source's structure (the
# default) and appended as an update (--incremental), beside qpdf and pikepdf (qpdf rewriting
# the file with its object streams kept, the work a structure-keeping save does, as it edits no
# information itself; pikepdf opening it, setting /Author and saving), on the synthetic inputs
# of make_crypt_inputs.sh, in the same run, the tools taking turns at going first. Prints the
# median wall time and peak RSS of each, and the ratios (peer time / ours: above 1 means we
# are faster), and each output's size over the input's. The incremental save reads and copies
# the source's bytes once, so its time should follow the file's size, not its object count.
# FILES names the inputs to time (default: many many_objstm images).
# Usage: [FILES="many many_objstm"] bench/bench_setinfo.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench_lib.sh
. "$root/bench/bench_lib.sh"
bench_setup 3 "$@"
[ -f "$inputs/many_objstm.pdf" ] || "$root/bench/make_crypt_inputs.sh" "$inputs"
command -v qpdf >/dev/null || { echo "qpdf is needed"; exit 1; }
have_pikepdf=0
/usr/bin/python3 -c 'import pikepdf' 2>/dev/null && have_pikepdf=1

pikepdf_save() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys, pikepdf
with pikepdf.open(sys.argv[1]) as pdf:
    pdf.docinfo["/Author"] = "Bench Author"
    pdf.save(sys.argv[2])
PY
}
export -f pikepdf_save

printf "%-12s %9s %9s %9s %9s %9s %9s %9s %9s %9s %9s\n" file "rewrite s" "incr s" "qpdf s" "pikepdf s" "qpdf/rw" \
  "pike/rw" "qpdf/inc" "rw MiB" "rw size" "inc size"
for name in ${FILES:-many many_objstm images}; do
  in="$inputs/$name.pdf"
  [ -f "$in" ] || { echo "$in missing"; continue; }
  rm -f "$work"/log.*
  run_tool() {
    rm -f "$work/$1.pdf"
    sync
    case $1 in
      rewrite) measure "$work/log.rewrite" "$cli" set-info "$in" --output "$work/rewrite.pdf" --author "Bench Author" --quiet ;;
      incremental) measure "$work/log.incremental" "$cli" set-info "$in" --output "$work/incremental.pdf" \
        --author "Bench Author" --incremental --quiet ;;
      # qpdf has no information editing of its own: its plain rewrite (object streams kept) is
      # the work a structure-keeping save must do.
      qpdf) MEASURE_ANY_STATUS=1 measure "$work/log.qpdf" qpdf --object-streams=preserve "$in" "$work/qpdf.pdf" ;;
      pikepdf) measure "$work/log.pikepdf" bash -c 'pikepdf_save "$0" "$1"' "$in" "$work/pikepdf.pdf" ;;
    esac
  }
  tools=(rewrite incremental qpdf)
  [ "$have_pikepdf" = 0 ] || tools+=(pikepdf)
  take_turns "$runs" "${tools[@]}"
  rw=$(median "$work/log.rewrite" 1)
  inc=$(median "$work/log.incremental" 1)
  qp=$(median "$work/log.qpdf" 1)
  pk=0
  [ "$have_pikepdf" = 0 ] || pk=$(median "$work/log.pikepdf" 1)
  rss=$(median "$work/log.rewrite" 2)
  sizes=$(stat -c %s "$in" "$work/rewrite.pdf" "$work/incremental.pdf" | paste -sd' ')
  awk -v n="$name" -v rw="$rw" -v inc="$inc" -v q="$qp" -v p="$pk" -v r="$rss" -v s="$sizes" 'BEGIN {
    split(s, z, " ")
    printf "%-12s %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.2f %9.1f %9.3f %9.3f\n", n, rw, inc, q, p, (rw > 0 ? q / rw : 0),
      (rw > 0 ? p / rw : 0), (inc > 0 ? q / inc : 0), r / 1024, z[2] / z[1], z[3] / z[1] }'
done
