#!/usr/bin/env bash
# Runs the test binaries of a build once each, at most <jobs> at a time, with the project's
# sanitizer options; fails when one fails, after showing the end of its log.
# Usage: run-test-binaries.sh <build dir> <list file in the build dir> <jobs>
# Each line of the list: <binary> TAB <folder its tests run in> [TAB <gtest filter>]
# Each binary runs as <jobs> shards (GoogleTest's own sharding), so a large one does not run
# alone at the end while the other cores wait. A test that hangs fails as under CTest: a shard
# whose test (or start, or end) runs longer than BENCH_TEST_TIME_LIMIT seconds is ended and fails,
# naming the binary, its shard and the test. Each shard runs under the build's treekeeper: when it
# ends, or is ended, so does everything it started, also in sessions of its own (a terminal's).
set -euo pipefail
build=$(cd "$1" && pwd)
list="$build/$2"
jobs=${3:-2}
sanitizers="$(cd "$(dirname "$0")/.." && pwd)/tests/sanitizers"
[[ -s "$list" ]] || { echo "nothing listed in $list"; exit 0; }
[[ -x "$build/bin/treekeeper" ]] || { echo "no $build/bin/treekeeper: build it (its target treekeeper)"; exit 1; }

export QT_QPA_PLATFORM=offscreen
# Leaks are not checked: by design objects live until the process ends (benchcmd's suite root,
# the shared schema parsers, the test harnesses' application state), and Qt and xerces-c keep
# theirs. Memory errors and undefined behaviour are checked.
export ASAN_OPTIONS="detect_leaks=0:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sanitizers/ubsan.supp"
export TSAN_OPTIONS="suppressions=$sanitizers/tsan.supp:second_deadlock_stack=1"
export BENCH_TEST_BUILD="$build"
logs="$build/test-logs"
mkdir -p "$logs"

run_one() {
  local shard binary folder filter
  IFS=$'\t' read -r shard binary folder filter <<< "$1"
  local name="$binary${filter:+ ($filter)} shard $((shard + 1))/$BENCH_TEST_SHARDS"
  local log="$BENCH_TEST_BUILD/test-logs/$binary.$shard.log"
  # The test main writes the name of each test as it starts into this file: its age is how long
  # the shard has been in that test.
  local running="$BENCH_TEST_BUILD/test-logs/$binary.$shard.running"
  local started=$SECONDS status=0 hung=""
  echo "its start, before its first test" > "$running"
  rm -f "$running.hung"
  # A shard begins with the hang-up, Ctrl-C and Ctrl-\ ignored, as under nohup and in a script's
  # background job: no test may hand its caller's ignored signals on to the programs it starts
  # (tests/support/ShellSignals.h).
  (trap '' HUP INT QUIT && cd "$folder" && GTEST_TOTAL_SHARDS=$BENCH_TEST_SHARDS GTEST_SHARD_INDEX=$shard BENCH_RUNNING_TEST_FILE="$running" \
     exec "$BENCH_TEST_BUILD/bin/treekeeper" --grace 30 -- "$BENCH_TEST_BUILD/bin/$binary" --gtest_brief=1 \
       ${filter:+"--gtest_filter=$filter"}) > "$log" 2>&1 &
  local pid=$!
  # Beside it, a watch ends it once it has stayed too long in one test: treekeeper passes the signal
  # on to the binary and all it started, and kills what stays 30 s later.
  (while sleep 2; do
     if (( $(date +%s) - $(stat -c %Y "$running") > BENCH_TEST_TIME_LIMIT )); then
       cp "$running" "$running.hung"
       kill -TERM "$pid"
       exit
     fi
   done) &
  local watch=$!
  wait "$pid" || status=$?
  kill "$watch" 2> /dev/null || true
  wait "$watch" 2> /dev/null || true
  [[ ! -f "$running.hung" ]] || hung="ran longer than $BENCH_TEST_TIME_LIMIT s in $(cat "$running.hung")"
  if [[ $status -eq 0 && -z "$hung" ]]; then
    echo "passed: $name in $((SECONDS - started)) s"
    return 0
  fi
  tail -80 "$log"
  if [[ -n "$hung" ]]; then
    echo "TIMED OUT: $name $hung; whole log: $log"
  else
    echo "FAILED: $name; whole log: $log"
  fi
  return 1
}
export -f run_one
export BENCH_TEST_SHARDS=$jobs
# A limit on each test, as CTest's (BENCH_TEST_TIMEOUT), not on a shard: the chapter tests' shards
# under AddressSanitizer (make test-asan-all) have run for more than 30 minutes on two busy cores.
# Twice CTest's: unoptimised and sanitized, the slowest test (the logical layer's skew test) takes
# 220 s there, fifty times its time under CTest.
export BENCH_TEST_TIME_LIMIT=${BENCH_TEST_TIME_LIMIT:-600}

grep -v '^[[:space:]]*$' "$list" | while IFS= read -r line; do
  for ((shard = 0; shard < jobs; shard++)); do printf '%s\t%s\n' "$shard" "$line"; done
done | xargs -d '\n' -I{} -P "$jobs" bash -c 'run_one "$1"' _ {}
