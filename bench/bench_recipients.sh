#!/usr/bin/env bash
# Times certificate encryption (one recipient's RSA 2048 certificate, AES-256) beside password
# encryption at AES-256 on the synthetic inputs of make_crypt_inputs.sh, in the same run, the two
# taking turns at going first; then decryption with the recipient's PKCS#12 key beside decryption
# with the password. The two differ only in how the file key is made and sealed (one RSA
# operation against the password's key derivation), so the times should be close: prints the
# median wall time, CPU time (user and system) and peak RSS of each, and the ratios
# (certificate / password). The 500 MB image file's wall time swings with the system's handling
# of its pages from run to run; its CPU time shows the work.
# FILES names the inputs to time (default: mixed images many).
# Usage: [FILES="mixed many"] bench/bench_recipients.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench_lib.sh
. "$root/bench/bench_lib.sh"
bench_setup 3 "$@"
[ -f "$inputs/many.pdf" ] || "$root/bench/make_crypt_inputs.sh" "$inputs"
command -v openssl >/dev/null || { echo "openssl is needed"; exit 1; }

# The recipient: a self-signed RSA certificate and its key in a PKCS#12 file.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=Bench -keyout "$work/key.pem" \
  -out "$work/cert.pem" >/dev/null 2>&1
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/key.p12" \
  -passout pass:bench >/dev/null 2>&1

printf "%-12s %-8s %10s %10s %9s %9s %9s %9s %9s\n" file op "cert s" "password s" "cert/pw" "cert cpu" "pw cpu" \
  "cert MiB" "pw MiB"
for name in ${FILES:-mixed images many}; do
  in="$inputs/$name.pdf"
  [ -f "$in" ] || { echo "$in missing"; continue; }
  # The encrypted inputs of the decryption runs.
  "$cli" encrypt "$in" "$work/enc_cert.pdf" --recipient "$work/cert.pem" --strength aes-256 --quiet
  "$cli" encrypt "$in" "$work/enc_pw.pdf" --user-password U --owner-password O --strength aes-256 --quiet
  for op in encrypt decrypt; do
    rm -f "$work"/log.*
    run_tool() {
      rm -f "$work/$1.pdf"
      sync
      case $op-$1 in
        encrypt-cert) measure "$work/log.cert" "$cli" encrypt "$in" "$work/cert.pdf" --recipient "$work/cert.pem" \
          --strength aes-256 --quiet ;;
        encrypt-pw) measure "$work/log.pw" "$cli" encrypt "$in" "$work/pw.pdf" --user-password U --owner-password O \
          --strength aes-256 --quiet ;;
        decrypt-cert) measure "$work/log.cert" "$cli" decrypt "$work/enc_cert.pdf" "$work/cert.pdf" \
          --key "$work/key.p12" --key-password bench --quiet ;;
        decrypt-pw) measure "$work/log.pw" "$cli" decrypt "$work/enc_pw.pdf" "$work/pw.pdf" --password U --quiet ;;
      esac
    }
    take_turns "$runs" cert pw
    ct=$(median "$work/log.cert" 1)
    pt=$(median "$work/log.pw" 1)
    cr=$(median "$work/log.cert" 2)
    pr=$(median "$work/log.pw" 2)
    cc=$(median "$work/log.cert" 3)
    pc=$(median "$work/log.pw" 3)
    awk -v n="$name" -v op="$op" -v c="$ct" -v p="$pt" -v cr="$cr" -v pr="$pr" -v cc="$cc" -v pc="$pc" 'BEGIN {
      printf "%-12s %-8s %10.2f %10.2f %9.2f %9.2f %9.2f %9.1f %9.1f\n", n, op, c, p, (p > 0 ? c / p : 0), cc, pc, cr / 1024,
        pr / 1024 }'
  done
done
