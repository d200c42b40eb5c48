#!/usr/bin/env bash
# Long fuzzing of the loaders: every fuzz target (or those named) runs until RUNS executions or
# SECONDS seconds, whichever comes first, JOBS targets at a time. Each keeps a growing corpus
# in build/fuzz/long/TARGET (started from the seed corpus) and writes any crashing input to
# build/fuzz/crashes/TARGET/. Prints executions and crashes per target.
#   tools/fuzz.sh [TARGET...]            env: RUNS (10000000), SECONDS_EACH (3600), JOBS (2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
runs=${RUNS:-10000000}
seconds=${SECONDS_EACH:-3600}
jobs=${JOBS:-2}

[ -d build/debug/assets/prefabs ] || { cmake --preset debug >/dev/null && cmake --build --preset debug --target assets; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in build/fuzz/fuzz/fuzz_*; do targets+=("${f##*/fuzz_}"); done
fi

run_one() {
  local t=$1 corpus=build/fuzz/long/$1 crashes=build/fuzz/crashes/$1
  mkdir -p "$corpus" "$crashes"
  build/fuzz/fuzz/fuzz_"$t" -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$corpus" "build/fuzz/corpus/$t" >"build/fuzz/long/$t.log" 2>&1 || true
  local execs
  execs=$(grep -m1 '^stat::number_of_executed_units' "build/fuzz/long/$t.log" | awk '{print $2}')
  printf '%-14s executions %12s   crashes %s\n' "$t" "${execs:-?}" "$(find "$crashes" -type f | wc -l)"
}

export -f run_one
export runs seconds
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one {}'
