#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds each;
# fails on the first crash or sanitizer report. Usage: run-fuzzers.sh <build dir> <seconds>
set -euo pipefail
build=$1
seconds=$2
[[ -s "$build/fuzzers.txt" ]] || { echo "no fuzz targets"; exit 0; }
while read -r fuzzer; do
  [[ -n "$fuzzer" ]] || continue
  corpus="$build/fuzz-corpus/$fuzzer"
  mkdir -p "$corpus"
  echo "fuzzing $fuzzer for $seconds s"
  if ! "$build/bin/$fuzzer" -max_total_time="$seconds" -print_final_stats=0 \
       -artifact_prefix="$build/fuzz-corpus/$fuzzer-" "$corpus" > "$build/fuzz-corpus/$fuzzer.log" 2>&1; then
    tail -40 "$build/fuzz-corpus/$fuzzer.log"
    echo "$fuzzer failed"
    exit 1
  fi
done < "$build/fuzzers.txt"
echo "fuzz targets ran clean"
