#!/bin/sh
# A short, repeatable run of one fuzz target: FUZZER SEED_DIR RUNS. New inputs go to a
# scratch folder, so the seed corpus and the next run stay as they were.
set -eu
fuzzer=$1 seeds=$2 runs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$fuzzer" -seed=1 -runs="$runs" -print_final_stats=1 "$work" "$seeds" 2>"$work/log" || { tail -n 60 "$work/log"; exit 1; }
grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
