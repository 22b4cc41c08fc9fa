#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds each, at most <jobs>
# at a time; fails on a crash or a sanitizer report.
# Usage: run-fuzzers.sh <build dir> <seconds> [<jobs>]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
jobs=${3:-1}
[[ -s "$build/fuzzers.txt" ]] || { echo "no fuzz targets"; exit 0; }
export FUZZ_BUILD="$build" FUZZ_SECONDS="$seconds"

fuzz_one() {
  local fuzzer=$1
  local corpus="$FUZZ_BUILD/fuzz-corpus/$fuzzer"
  mkdir -p "$corpus"
  echo "fuzzing $fuzzer for $FUZZ_SECONDS s"
  if ! "$FUZZ_BUILD/bin/$fuzzer" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 \
       -artifact_prefix="$FUZZ_BUILD/fuzz-corpus/$fuzzer-" "$corpus" > "$FUZZ_BUILD/fuzz-corpus/$fuzzer.log" 2>&1; then
    tail -40 "$FUZZ_BUILD/fuzz-corpus/$fuzzer.log"
    echo "$fuzzer failed"
    return 1
  fi
}
export -f fuzz_one

grep -v '^[[:space:]]*$' "$build/fuzzers.txt" | xargs -L 1 -P "$jobs" bash -c 'fuzz_one "$1"' _
echo "fuzz targets ran clean"
