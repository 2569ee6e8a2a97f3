#!/usr/bin/env bash
# Times parvex-cli info beside pdfinfo on the synthetic inputs of make_crypt_inputs.sh, plain
# and with object streams at 50k, 500k and 2M objects, and on their encrypted copies (RC4
# 128-bit, made by qpdf; both tools are given the user password), in the same run, taking
# turns at going first. Prints the median wall time and peak RSS of each and the ratio
# (pdfinfo time / ours: 1 or more means we are at least as fast). With BEFORE set to another
# parvex-cli (an earlier build), that one is timed in the same run too.
# Usage: [BEFORE=old/parvex-cli] bench/bench_info.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench_lib.sh
. "$root/bench/bench_lib.sh"
bench_setup 9 "$@"
[ -f "$inputs/huge_objstm.pdf" ] || "$root/bench/make_crypt_inputs.sh" "$inputs"
[ -f "$inputs/mixed_objstm.pdf" ] || qpdf --object-streams=generate "$inputs/mixed.pdf" "$inputs/mixed_objstm.pdf"

before=${BEFORE:-}
printf "%-22s %9s %9s %10s %9s %11s %9s\n" file "ours s" "our MiB" "pdfinfo s" "its MiB" "pdfinfo/us" "before s"
for name in mixed mixed_objstm many many_objstm huge huge_objstm; do
  for variant in plain encrypted; do
    in="$inputs/$name.pdf"
    ours=("$cli" info "$in")
    peer=(pdfinfo "$in")
    old=("${before:-true}" info "$in")
    if [ $variant = encrypted ]; then
      in="$work/$name.enc.pdf"
      qpdf --allow-weak-crypto --encrypt U O 128 --use-aes=n -- "$inputs/$name.pdf" "$in"
      ours=("$cli" info "$in" --password U)
      peer=(pdfinfo -upw U "$in")
      old=("${before:-true}" info "$in" --password U)
    fi
    rm -f "$work"/log.*
    for ((i = 0; i < runs; i++)); do
      if ((i % 2)); then
        measure "$work/log.ours" "${ours[@]}"
        measure "$work/log.peer" "${peer[@]}"
      else
        measure "$work/log.peer" "${peer[@]}"
        measure "$work/log.ours" "${ours[@]}"
      fi
      [ -z "$before" ] || measure "$work/log.before" "${old[@]}"
    done
    o=$(median "$work/log.ours" 1)
    p=$(median "$work/log.peer" 1)
    b=0
    [ -z "$before" ] || b=$(median "$work/log.before" 1)
    awk -v n="$name ($variant)" -v o="$o" -v p="$p" -v b="$b" -v orss="$(median "$work/log.ours" 2)" \
      -v prss="$(median "$work/log.peer" 2)" 'BEGIN {
      printf "%-22s %9.3f %9.1f %10.3f %9.1f %11.2f %9.3f\n", n, o, orss / 1024, p, prss / 1024, (o > 0 ? p / o : 0), b }'
    [ $variant = plain ] || rm -f "$in"
  done
done
