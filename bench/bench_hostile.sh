#!/usr/bin/env bash
# Times every command of the tool on each hostile input (small files whose streams or tables
# claim far more than they hold, and the large cases of tools/make_hostile_fixtures.py) and
# prints one line per file and command: wall seconds, peak RSS in MiB, and the exit status
# (124: stopped at the time limit). qpdf --check runs on the same file in the same run.
# Usage: bench/bench_hostile.sh [build-dir | path of a parvex-cli] [seconds limit] [input dir]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-$root/build}
limit=${2:-60}
inputs=${3:-}
cli=$target
[ -d "$target" ] && cli="$target/parvex-cli"
[ -x "$cli" ] || { echo "build parvex-cli first ($cli)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -z "$inputs" ]; then
  inputs="$work/in"
  python3 "$root/tools/make_hostile_fixtures.py" --large "$inputs"
fi
printf 'secret\n' >"$work/pw"

# run NAME COMMAND...: one measured line.
run() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/t" timeout "$limit" "$@" >/dev/null 2>"$work/err"
  local status=$?
  awk -v f="$file" -v n="$name" -v s="$status" 'END {printf "%-36s %-8s %8.2f %9.1f %4d\n", f, n, $1, $2 / 1024, s}' "$work/t"
}

printf '%-36s %-8s %8s %9s %4s\n' file command seconds MiB exit
for path in "$inputs"/*.pdf; do
  file=$(basename "$path")
  run info "$cli" info "$path"
  run verify "$cli" verify "$path" --password-file "$work/pw"
  run encrypt "$cli" encrypt "$path" "$work/o.pdf" --user-password u --owner-password o --quiet
  run decrypt "$cli" decrypt "$path" "$work/o.pdf" --password u --quiet
  run set-info "$cli" set-info "$path" --title T --output "$work/o.pdf"
  run qpdf qpdf --check "$path"
done
