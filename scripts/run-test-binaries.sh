#!/usr/bin/env bash
# Runs the test binaries of a build once each, at most <jobs> at a time, with the project's
# sanitizer options; fails when one fails, after showing the end of its log.
# Usage: run-test-binaries.sh <build dir> <list file in the build dir> <jobs>
# Each line of the list: <binary> TAB <folder its tests run in> [TAB <gtest filter>]
# Each binary runs as <jobs> shards (GoogleTest's own sharding), so a large one does not run
# alone at the end while the other cores wait.
set -euo pipefail
build=$(cd "$1" && pwd)
list="$build/$2"
jobs=${3:-2}
sanitizers="$(cd "$(dirname "$0")/.." && pwd)/tests/sanitizers"
[[ -s "$list" ]] || { echo "nothing listed in $list"; exit 0; }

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
  local started=$SECONDS
  if (cd "$folder" && GTEST_TOTAL_SHARDS=$BENCH_TEST_SHARDS GTEST_SHARD_INDEX=$shard \
        timeout 1800 "$BENCH_TEST_BUILD/bin/$binary" --gtest_brief=1 ${filter:+"--gtest_filter=$filter"}) \
       > "$log" 2>&1; then
    echo "passed: $name in $((SECONDS - started)) s"
  else
    tail -80 "$log"
    echo "FAILED: $name; whole log: $log"
    return 1
  fi
}
export -f run_one
export BENCH_TEST_SHARDS=$jobs

grep -v '^[[:space:]]*$' "$list" | while IFS= read -r line; do
  for ((shard = 0; shard < jobs; shard++)); do printf '%s\t%s\n' "$shard" "$line"; done
done | xargs -d '\n' -I{} -P "$jobs" bash -c 'run_one "$1"' _ {}
