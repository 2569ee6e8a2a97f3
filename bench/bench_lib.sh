# Shared by the whole-file benchmark scripts (sourced, with $root set to the checkout).

# bench_setup DEFAULT_RUNS [build-dir] [runs]: sets build, runs, inputs (the build's bench
# inputs), work (a scratch folder removed on exit) and cli (the built parvex-cli, which must be
# there).
bench_setup() {
  build=${2:-$root/build}
  runs=${3:-$1}
  inputs="$build/bench-inputs"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cli="$build/parvex-cli"
  [ -x "$cli" ] || { echo "build parvex-cli first ($cli)"; exit 1; }
}

# measure LOG COMMAND...: runs the command under /usr/bin/time and appends "seconds kilobytes
# cpu-seconds" (wall time, peak RSS, user and system time together) to LOG. A command that
# fails is reported and fails the measure, unless MEASURE_ANY_STATUS is set (peers such as
# qpdf --check exit non-zero on the warnings they print).
measure() {
  local log=$1
  shift
  if ! /usr/bin/time -f "%e %M %U %S" -o "$work/t" "$@" >/dev/null 2>&1 && [ -z "${MEASURE_ANY_STATUS:-}" ]; then
    echo "failed: $*" >&2
    return 1
  fi
  tail -n 1 "$work/t" | awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}' >>"$log"  # a failing command's status line comes first
}

# median LOG COLUMN: the median of a column of a measure log (1 seconds, 2 kilobytes, 3 cpu-seconds).
median() { sort -n -k"$2" "$1" | awk -v c="$2" '{v[NR]=$c} END {print v[int((NR+1)/2)]}'; }

# Calls run_tool TOOL for each tool given, RUNS times over: the tools take turns at going
# first, each run starting one place further along. Usage: take_turns RUNS TOOL...
take_turns() {
  local runs=$1 i k
  shift
  local tools=("$@")
  for ((i = 0; i < runs; i++)); do
    for ((k = 0; k < ${#tools[@]}; k++)); do
      run_tool "${tools[(i + k) % ${#tools[@]}]}"
    done
  done
}
