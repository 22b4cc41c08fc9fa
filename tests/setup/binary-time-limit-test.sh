#!/usr/bin/env bash
# The sanitizer stages' runner ends a test binary that stays longer than its limit in one test (or
# before its first), fails, and names the binary, its shard and where it was; the binaries that
# end in time still pass.
# Usage: binary-time-limit-test.sh <source folder>
set -euo pipefail
runner="$(cd "$1" && pwd)/scripts/run-test-binaries.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Stand-ins for test binaries: one that never ends inside a test, one that never reaches its first,
# one that passes at once.
mkdir -p "$work/build/bin"
printf '#!/usr/bin/env bash\necho Hanging.ForEver > "$BENCH_RUNNING_TEST_FILE"\nexec sleep 600\n' \
  > "$work/build/bin/hangs_in_a_test"
printf '#!/usr/bin/env bash\nexec sleep 600\n' > "$work/build/bin/hangs_at_start"
printf '#!/usr/bin/env bash\nexit 0\n' > "$work/build/bin/passes"
chmod +x "$work/build/bin/"*
printf '%s\t%s\n' hangs_in_a_test "$work" hangs_at_start "$work" passes "$work" > "$work/build/list.txt"

status=0
BENCH_TEST_TIME_LIMIT=1 bash "$runner" "$work/build" list.txt 3 > "$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
[[ $status -ne 0 ]] || fail "the runner passed binaries that hung"
expect() { grep -q "^$1" "$work/out.txt" || fail "no line \"$1\""; }
expect "TIMED OUT: hangs_in_a_test shard 1/3 ran longer than 1 s in Hanging.ForEver; whole log: "
expect "TIMED OUT: hangs_at_start shard 1/3 ran longer than 1 s in its start, before its first test; whole log: "
expect "passed: passes shard 1/3"
