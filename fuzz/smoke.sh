#!/bin/sh
# A short, repeatable run of one fuzz target: FUZZER SEED_DIR RUNS CRASH_DIR. New inputs go to a
# scratch folder, so the seed corpus and the next run stay as they were; an input that fails
# is kept in CRASH_DIR to run again (FUZZER FILE).
set -eu
fuzzer=$1 seeds=$2 runs=$3 crashes=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$crashes"
cd "$work"
"$fuzzer" -seed=1 -runs="$runs" -print_final_stats=1 -artifact_prefix="$crashes/" "$work" "$seeds" 2>"$work/log" || {
  tail -n 60 "$work/log"
  echo "failing input kept in $crashes"
  exit 1
}
grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
