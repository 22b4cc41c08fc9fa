#!/usr/bin/env bash
# The fixture judges only what the tests could have made: a ctest run of its own (the fixture and
# one test) with the caller's temporary folder, home and system settings folder as a user has them.
# A program run beside the test, writing in that temporary folder and registering the programs in
# the user's and the system's settings as a first `make run` does, fails nothing, and the run
# leaves nothing of its own folder; a test that leaves a file in its temporary folder and a settings
# file in its home fails the run, both named, and the folder is kept for a look.
# Usage: tests-folder-test.sh <folder of the set-up scripts>
set -euo pipefail
scripts=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
limit=60

shared="$work/shared-tmp"
user="$work/user-home"
system="$work/etc-xdg"
build="$work/build"
mkdir -p "$shared" "$user/.config" "$system" "$build"
# The test of the run: it waits until the program beside it has written, or leaves its files.
cat > "$work/a-test.sh" <<'EOF'
set -eu
case $1 in
  beside)
    touch "$2/test-started"
    for _ in $(seq 600); do [ -e "$2/beside-done" ] && exit 0; sleep 0.1; done
    echo "the program beside the test did not write" >&2; exit 1 ;;
  leaves)
    touch "$TMPDIR/left-by-a-test"
    mkdir -p "$XDG_CONFIG_HOME/Norvane"
    printf '[Installed]\nbenchcmd=1\n' > "$XDG_CONFIG_HOME/Norvane/benchcmd.conf" ;;
esac
EOF
cat > "$build/CTestTestfile.cmake" <<EOF
include("$scripts/TestsFolder.cmake")
include("$scripts/LabFixture.cmake")
bench_lab_fixture(lab_settings "$scripts" "$build" $limit Testing)
add_test(ATest bash "$work/a-test.sh" "\$ENV{A_TEST}" "$work")
set_tests_properties(ATest PROPERTIES FIXTURES_REQUIRED lab_settings TIMEOUT $limit)
EOF
run_ctest() { # what the test does
  status=0
  (cd "$build" && env A_TEST="$1" TMPDIR="$shared" HOME="$user" XDG_CONFIG_HOME="$user/.config" XDG_CONFIG_DIRS="$system" \
     timeout $((2 * limit)) ctest --output-on-failure) > "$work/ctest-$1.txt" 2>&1 || status=$?
}
own_folders() { find "$shared" -mindepth 1 -maxdepth 1 -name 'ctest-*'; }

# The program beside the test.
(for _ in $(seq 600); do [ -e "$work/test-started" ] && break; sleep 0.1; done
 echo "another program's" > "$shared/another-programs-file"
 for folder in "$user/.config/Norvane" "$system/Norvane"; do
   mkdir -p "$folder"
   printf '[General]\nExecutionLockPath=/run/lock\n\n[Installed]\nbenchcmd=1\n' > "$folder/benchcmd.conf"
 done
 touch "$work/beside-done") &
beside=$!
run_ctest beside
wait $beside
[[ $status -eq 0 ]] || { cat "$work/ctest-beside.txt"; fail "a program beside the tests failed them (ctest exited with $status)"; }
[[ -z "$(own_folders)" ]] || fail "the run left its own folder: $(own_folders)"
echo "a program beside the tests: they passed, and left nothing"

run_ctest leaves
[[ $status -ne 0 ]] || { cat "$work/ctest-leaves.txt"; fail "a test that left its files passed"; }
kept=$(own_folders)
[[ -n "$kept" ]] || { cat "$work/ctest-leaves.txt"; fail "the run's own folder is not kept"; }
for line in "left: $kept/tmp/left-by-a-test (regular empty file of $(id -un))" "made: $kept/home/.config/Norvane/benchcmd.conf" \
            "The tests' own folder is kept, with what was left in it: $kept"; do
  grep -qF "$line" "$work/ctest-leaves.txt" || { cat "$work/ctest-leaves.txt"; fail "not said: $line"; }
done
echo "a test that leaves its files: named, its folder kept"
