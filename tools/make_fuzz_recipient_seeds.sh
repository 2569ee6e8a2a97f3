#!/bin/bash
# Seeds of fuzz/fuzz_recipients.cpp: envelopes of a 20-byte seed and four permission bytes for
# the target's own certificate (taken from its source), one with AES-256 and one with RC2 (the
# cipher some writers still use, read through OpenSSL's legacy provider).
# usage: tools/make_fuzz_recipient_seeds.sh   (writes into fuzz/seeds/fuzz_recipients; needs openssl)
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/seeds/fuzz_recipients
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The certificate's lines of the source, as they stand between the quotes.
sed -n '/kCertificate =/,/;/p' fuzz/fuzz_recipients.cpp | sed -n 's/^ *"\(.*\)\\n"[;]*$/\1/p' > "$work/fuzz.crt"
printf '0123456789abcdefghij\xff\xff\xff\xfc' > "$work/content"
mkdir -p "$out"
openssl cms -encrypt -binary -aes256 -in "$work/content" -outform DER -out "$out/envelope_aes256" "$work/fuzz.crt"
openssl cms -encrypt -binary -rc2 -provider legacy -provider default -in "$work/content" -outform DER \
  -out "$out/envelope_rc2" "$work/fuzz.crt"
