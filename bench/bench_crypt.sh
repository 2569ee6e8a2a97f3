#!/usr/bin/env bash
# Times parvex-cli encrypt, decrypt and re-protect (an encrypted input under new passwords at
# AES-256, in one pass) beside mutool and qpdf on the synthetic inputs of
# make_crypt_inputs.sh, in the same run, the tools taking turns at going first and each run
# starting with the dirty pages of the one before written out. Prints the median wall time
# and peak RSS of ours and mutool's, our CPU time (user and system), and the ratios (peer time /
# ours: above 1 means we are faster).
# With BEFORE set to another parvex-cli (an earlier build), that one is timed in the same run
# too, so a change can be judged beside the peers: "before/us" above 1 means it made us faster.
# CIPHER picks what all three write and read: rc4-128 (the default) or aes-256.
# FILES names the inputs to time (default: all of them, object-stream files included; the 3 GB
# image file images_3g only when named).
# Usage: [CIPHER=aes-256] [BEFORE=old/parvex-cli] [FILES="many many_objstm"] bench/bench_crypt.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench_lib.sh
. "$root/bench/bench_lib.sh"
bench_setup 5 "$@"
[ -f "$inputs/huge_objstm.pdf" ] || "$root/bench/make_crypt_inputs.sh" "$inputs"
# Inputs made before the 50k object-stream file joined them.
[ -f "$inputs/mixed_objstm.pdf" ] || qpdf --object-streams=generate "$inputs/mixed.pdf" "$inputs/mixed_objstm.pdf"
# The 3 GB image file only when asked for by name.
case " ${FILES:-} " in
  *" images_3g "*) [ -f "$inputs/images_3g.pdf" ] || "$root/bench/make_crypt_inputs.sh" --images-3g "$inputs" ;;
esac

before=${BEFORE:-}
cipher=${CIPHER:-rc4-128}
case $cipher in
  rc4-128) ours_strength=128; qpdf_encrypt=(--allow-weak-crypto --encrypt U O 128 --use-aes=n --) ;;
  aes-256) ours_strength=aes-256; qpdf_encrypt=(--encrypt U O 256 --) ;;
  *) echo "CIPHER must be rc4-128 or aes-256"; exit 2 ;;
esac
echo "cipher: $cipher"
printf "%-12s %-8s %10s %10s %10s %10s %9s %9s %9s %9s %10s %9s %9s %7s %7s\n" file op "ours s" "before s" "mutool s" "qpdf s" "before/us" \
  "mutool/us" "qpdf/us" "our MiB" "mutool MiB" "size/qpdf" "our cpu s" "cp s" "us/cp"
for name in ${FILES:-mixed mixed_objstm images many many_objstm huge huge_objstm}; do
  in="$inputs/$name.pdf"
  # A common encrypted input for the decryption runs.
  qpdf "${qpdf_encrypt[@]}" "$in" "$work/enc.pdf"
  for op in encrypt decrypt reprotect; do
    rm -f "$work"/log.*
    # One run of a tool, the dirty pages of the runs before written out first (sync), so no run
    # pays for another's write-back. Each tool writes a file that is not there: its output of the
    # run before is removed first. A tool that truncates its output at open frees the old file's
    # pages just before it needs as many again, while a tool that writes beside the old file and
    # renames over it (ours) takes fresh ones; on a virtual machine that hands freed memory back to
    # its host, fresh pages cost a fault each, and the 500 MB image file's copy took 2-4x its time.
    run_tool() {
      case $1 in ours) rm -f "$work/o1.pdf" ;; mutool) rm -f "$work/o2.pdf" ;; qpdf) rm -f "$work/o3.pdf" ;;
        before) rm -f "$work/o4.pdf" ;; cp) rm -f "$work/o5.pdf" ;; esac
      sync
      case $op-$1 in
        encrypt-cp) measure "$work/log.cp" cp "$in" "$work/o5.pdf" ;;
        decrypt-cp | reprotect-cp) measure "$work/log.cp" cp "$work/enc.pdf" "$work/o5.pdf" ;;
        encrypt-ours) measure "$work/log.ours" "$cli" encrypt "$in" "$work/o1.pdf" --user-password U --owner-password O \
          --strength $ours_strength --quiet ;;
        encrypt-before) measure "$work/log.before" "$before" encrypt "$in" "$work/o4.pdf" --user-password U \
          --owner-password O --strength $ours_strength --quiet ;;
        encrypt-mutool) measure "$work/log.mutool" mutool clean -E "$cipher" -U U -O O "$in" "$work/o2.pdf" ;;
        encrypt-qpdf) measure "$work/log.qpdf" qpdf "${qpdf_encrypt[@]}" "$in" "$work/o3.pdf" ;;
        decrypt-ours) measure "$work/log.ours" "$cli" decrypt "$work/enc.pdf" "$work/o1.pdf" --password U --quiet ;;
        decrypt-before) measure "$work/log.before" "$before" decrypt "$work/enc.pdf" "$work/o4.pdf" --password U --quiet ;;
        decrypt-mutool) measure "$work/log.mutool" mutool clean -p U -D "$work/enc.pdf" "$work/o2.pdf" ;;
        decrypt-qpdf) measure "$work/log.qpdf" qpdf --password=U --decrypt "$work/enc.pdf" "$work/o3.pdf" ;;
        reprotect-ours) measure "$work/log.ours" "$cli" encrypt "$work/enc.pdf" "$work/o1.pdf" --password U \
          --user-password U2 --owner-password O2 --strength aes-256 --quiet ;;
        reprotect-before) measure "$work/log.before" "$before" encrypt "$work/enc.pdf" "$work/o4.pdf" --password U \
          --user-password U2 --owner-password O2 --strength aes-256 --quiet ;;
        reprotect-mutool) measure "$work/log.mutool" mutool clean -p U -E aes-256 -U U2 -O O2 "$work/enc.pdf" \
          "$work/o2.pdf" ;;
        reprotect-qpdf) measure "$work/log.qpdf" qpdf --password=U --encrypt U2 O2 256 -- "$work/enc.pdf" "$work/o3.pdf" ;;
      esac
    }
    tools=(ours mutool qpdf cp)
    [ -z "$before" ] || tools=(ours before mutool qpdf cp)
    take_turns "$runs" "${tools[@]}"
    ours=$(median "$work/log.ours" 1)
    mu=$(median "$work/log.mutool" 1)
    qp=$(median "$work/log.qpdf" 1)
    rss=$(median "$work/log.ours" 2)
    murss=$(median "$work/log.mutool" 2)
    cpu=$(median "$work/log.ours" 3)
    floor=$(median "$work/log.cp" 1)
    old=0
    [ -z "$before" ] || old=$(median "$work/log.before" 1)
    # Our copy's size beside qpdf's (which keeps object streams as the source has them).
    sizes=$(stat -c %s "$work/o1.pdf" "$work/o3.pdf" | paste -sd' ')
    awk -v n="$name" -v op="$op" -v o="$ours" -v b="$old" -v m="$mu" -v q="$qp" -v r="$rss" -v mr="$murss" -v s="$sizes" -v c="$cpu" -v f="$floor" 'BEGIN {
      split(s, z, " ")
      printf "%-12s %-8s %10.2f %10.2f %10.2f %10.2f %9.2f %9.2f %9.2f %9.1f %10.1f %9.2f %9.2f %7.2f %7.1f\n", n, op, o, b, m, q,
        (o > 0 ? b / o : 0), (o > 0 ? m / o : 0), (o > 0 ? q / o : 0), r / 1024, mr / 1024, (z[2] > 0 ? z[1] / z[2] : 0), c, f,
        (f > 0 ? o / f : 0) }'
  done
done
