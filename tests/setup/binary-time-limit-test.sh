#!/usr/bin/env bash
# The sanitizer stages' runner ends a test binary that stays longer than its limit in one test (or
# before its first), fails, and names the binary, its shard and where it was; what the binary
# started in a session of its own is ended with it; the binaries that end in time still pass.
# Usage: binary-time-limit-test.sh <source folder> <build folder>
set -euo pipefail
runner="$(cd "$1" && pwd)/scripts/run-test-binaries.sh"
work=$(mktemp -d)
# The processes the stand-ins start in sessions of their own, should the runner leave them.
children() { cat "$work"/build/test-logs/*.child 2> /dev/null || true; }
trap 'for pid in $(children); do kill -KILL "$pid" 2> /dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

# Stand-ins for test binaries: one that never ends inside a test, one that never reaches its first,
# one that starts a program in a session of its own (as a terminal test does) and never ends, one
# that passes at once. The runner's own treekeeper beside them.
mkdir -p "$work/build/bin"
printf '#!/usr/bin/env bash\necho Hanging.ForEver > "$BENCH_RUNNING_TEST_FILE"\nexec sleep 600\n' \
  > "$work/build/bin/hangs_in_a_test"
printf '#!/usr/bin/env bash\nexec sleep 600\n' > "$work/build/bin/hangs_at_start"
cat > "$work/build/bin/hangs_with_a_session_child" <<'STANDIN'
#!/usr/bin/env bash
echo Hanging.WithASessionChild > "$BENCH_RUNNING_TEST_FILE"
setsid bash -c 'echo $$ > "$0.part" && mv "$0.part" "$0" && exec sleep 600' "$BENCH_RUNNING_TEST_FILE.child" &
until [[ -s "$BENCH_RUNNING_TEST_FILE.child" ]]; do sleep 0.05; done
exec sleep 600
STANDIN
printf '#!/usr/bin/env bash\nexit 0\n' > "$work/build/bin/passes"
chmod +x "$work/build/bin/"*
ln -s "$(cd "$2" && pwd)/bin/treekeeper" "$work/build/bin/treekeeper"
printf '%s\t%s\n' hangs_in_a_test "$work" hangs_at_start "$work" hangs_with_a_session_child "$work" passes "$work" \
  > "$work/build/list.txt"

status=0
BENCH_TEST_TIME_LIMIT=1 bash "$runner" "$work/build" list.txt 3 > "$work/out.txt" 2>&1 || status=$?
cat "$work/out.txt"
[[ $status -ne 0 ]] || fail "the runner passed binaries that hung"
expect() { grep -q "^$1" "$work/out.txt" || fail "no line \"$1\""; }
expect "TIMED OUT: hangs_in_a_test shard 1/3 ran longer than 1 s in Hanging.ForEver; whole log: "
expect "TIMED OUT: hangs_at_start shard 1/3 ran longer than 1 s in its start, before its first test; whole log: "
expect "passed: passes shard 1/3"
expect "TIMED OUT: hangs_with_a_session_child shard 1/3 ran longer than 1 s in Hanging.WithASessionChild; whole log: "
# A shard ended before its child had said its number ended that child with it, unseen.
[[ -n "$(children)" ]] || fail "no shard of the stand-in started its session child"
for pid in $(children); do
  ! kill -0 "$pid" 2> /dev/null || fail "the session child $pid of a hung shard was left running"
done
