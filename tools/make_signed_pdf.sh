#!/usr/bin/env bash
# Signs a PDF for the tests: makes a fresh NSS database in WORKDIR with a self-signed
# certificate (certutil), adds a signature to IN with pdfsig, writes OUT and checks that pdfsig
# reads the signature as valid.
#   make_signed_pdf.sh IN OUT WORKDIR
# Exit 77 (a test's "skipped") with the reason on standard error when certutil or a pdfsig
# that can add signatures is missing.
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 IN OUT WORKDIR" >&2
  exit 2
fi
in=$1 out=$2 work=$3

for tool in certutil pdfsig; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (libnss3-tools, poppler-utils)" >&2
    exit 77
  fi
done
# The help is read whole first: grep -q stopping early would fail the pipe under pipefail.
help=$(pdfsig -h 2>&1 || true)
if ! grep -q -- '-add-signature' <<<"$help"; then
  echo "skipped: this pdfsig cannot add signatures (poppler 22.02 or later can)" >&2
  exit 77
fi

nss="$work/nss"
rm -rf "$nss"
mkdir -p "$nss"
certutil -N -d "sql:$nss" --empty-password
# certutil -S seeds its key generation from this file instead of asking for keystrokes.
head -c 64 /dev/urandom >"$work/noise"
certutil -S -d "sql:$nss" -n parvex-test -s "CN=Parvex Test Signer" -x -t "CT,C,C" -k rsa -g 2048 \
  -v 120 -Z SHA256 -z "$work/noise" --keyUsage digitalSignature,nonRepudiation >/dev/null 2>&1
rm -f "$out"
pdfsig -nssdir "sql:$nss" -nick parvex-test -add-signature -new-signature-field-name Signature1 \
  -reason "test fixture" "$in" "$out" >/dev/null
verdict=$(pdfsig -nssdir "sql:$nss" "$out" 2>&1 || true)
if ! grep -q "Signature is Valid" <<<"$verdict"; then
  echo "pdfsig does not read the signature of $out as valid: $verdict" >&2
  exit 1
fi
