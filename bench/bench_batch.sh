#!/usr/bin/env bash
# Throughput of many small files encrypted AES-256, each under passwords of its own: a shell
# loop of qpdf --encrypt per file, a loop of our own encrypt per file, parvex-cli batch on every
# core and parvex-cli batch --jobs 1, in the same run on the same copies. Prints each one's wall
# and CPU time, files per second, and the ratios (batch/qpdf loop, batch/our loop, batch on
# every core / one core).
# The inputs are N copies (default 2000) of the real PDFs under SIZE_LIMIT bytes (default
# 120000) of the corpus tools/fetch_corpus.sh keeps in ~/.cache/parvex-corpus, else of the
# unencrypted files of tests/data, taken in turn.
# The machine's other load shows in the ratio to one core: run it on an otherwise idle machine.
# Usage: [N=2000] [SIZE_LIMIT=120000] bench/bench_batch.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench_lib.sh
. "$root/bench/bench_lib.sh"
bench_setup 1 "$@"
count=${N:-2000}
limit=${SIZE_LIMIT:-120000}
command -v qpdf >/dev/null || { echo "qpdf is needed"; exit 1; }

# The source files: real, small, readable by qpdf without a password.
sources=()
corpus=${PARVEX_CORPUS:-$HOME/.cache/parvex-corpus}/pdf
for f in "$corpus"/*.pdf "$root"/tests/data/sample*.pdf "$root"/tests/data/copy_*.pdf; do
  [ -f "$f" ] || continue
  [ "$(stat -c %s "$f")" -le "$limit" ] || continue
  qpdf --is-encrypted "$f" >/dev/null 2>&1 && continue
  qpdf --check "$f" >/dev/null 2>&1 || continue
  sources+=("$f")
done
[ ${#sources[@]} -gt 0 ] || { echo "no small source files"; exit 1; }
mkdir -p "$work/in" "$work/qpdf" "$work/loop" "$work/batch" "$work/batch1"
bytes=0
jobs="$work/jobs.jsonl"
: >"$jobs"
for ((i = 0; i < count; i++)); do
  src=${sources[i % ${#sources[@]}]}
  cp "$src" "$work/in/f$i.pdf"
  bytes=$((bytes + $(stat -c %s "$src")))
  printf '{"command": "encrypt", "input": "%s", "output": "%s", "user_password": "u%d", "owner_password": "o%d", "strength": "aes-256"}\n' \
    "$work/in/f$i.pdf" "$work/OUT/f$i.pdf" "$i" "$i" >>"$jobs"
done
sed "s|/OUT/|/batch/|" "$jobs" >"$work/jobs-batch.jsonl"
sed "s|/OUT/|/batch1/|" "$jobs" >"$work/jobs-batch1.jsonl"
echo "$count files from ${#sources[@]} sources, $((bytes / count)) bytes each on average; $(nproc) processors"

qpdf_loop() {
  for ((i = 0; i < count; i++)); do
    # 3: done, with warnings
    qpdf --encrypt "u$i" "o$i" 256 -- "$work/in/f$i.pdf" "$work/qpdf/f$i.pdf" || [ $? -eq 3 ] || return 1
  done
}
our_loop() {
  for ((i = 0; i < count; i++)); do
    "$cli" encrypt "$work/in/f$i.pdf" "$work/loop/f$i.pdf" --user-password "u$i" --owner-password "o$i" --quiet || return 1
  done
}
export -f qpdf_loop our_loop
export work count cli

# timed NAME COMMAND...: wall and CPU seconds of the command into the variables wall_NAME and cpu_NAME.
timed() {
  local name=$1
  shift
  sync
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
    { echo "failed: $name"; tail -n 3 "$work/$name.err"; exit 1; }
  read -r w u s < <(tail -n 1 "$work/t")
  printf -v "wall_$name" '%s' "$w"
  printf -v "cpu_$name" '%s' "$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')"
}
timed qpdf bash -c qpdf_loop
timed loop bash -c our_loop
timed batch "$cli" batch "$work/jobs-batch.jsonl" --quiet
timed batch1 "$cli" batch "$work/jobs-batch1.jsonl" --jobs 1 --quiet

# Every output of the batch opens with its own password.
for ((i = 0; i < count; i += count / 20 + 1)); do
  qpdf --check --password="u$i" "$work/batch/f$i.pdf" >/dev/null || { echo "f$i.pdf does not open with u$i"; exit 1; }
done
[ "$(grep -c '"status": "done"' "$work/batch.out")" -eq "$count" ] || { echo "not every job was done"; exit 1; }

printf "%-28s %9s %9s %10s %12s\n" run "wall s" "cpu s" "files/s" "cpu ms/file"
for name in qpdf loop batch batch1; do
  w=wall_$name c=cpu_$name
  label=$(case $name in qpdf) echo "qpdf --encrypt loop" ;; loop) echo "parvex-cli encrypt loop" ;;
    batch) echo "parvex-cli batch" ;; batch1) echo "parvex-cli batch --jobs 1" ;; esac)
  awk -v l="$label" -v w="${!w}" -v c="${!c}" -v n="$count" 'BEGIN {
    printf "%-28s %9.2f %9.2f %10.1f %12.2f\n", l, w, c, (w > 0 ? n / w : 0), 1000 * c / n }'
done
awk -v q="$wall_qpdf" -v l="$wall_loop" -v b="$wall_batch" -v b1="$wall_batch1" 'BEGIN {
  printf "throughput: batch / qpdf loop %.2f, batch / our loop %.2f, every core / one core %.2f\n", q / b, l / b, b1 / b }'
