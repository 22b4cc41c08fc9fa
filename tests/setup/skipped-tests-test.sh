#!/usr/bin/env bash
# A test that skips says why on the console: a ctest run of its own, with the build's own
# CTestCustom.cmake, of a GoogleTest test and a script that skip, beside one that passes and one
# that lists the run's tests as the set-up tests do, names the two skipped with their reasons after
# the summary, and the others not.
# Usage: skipped-tests-test.sh <the build's CTestCustom.cmake>
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
custom=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; cat "$work/console.txt" >&2; exit 1; }
build="$work/build"
mkdir -p "$build"
cp "$custom" "$build/CTestCustom.cmake"
# As a GoogleTest binary run on one test prints a skip.
cat > "$work/gtest-skip.sh" <<'SCRIPT'
printf '%s\n' 'Note: Google Test filter = Display.Skips' '[==========] Running 1 test from 1 test suite.' \
  '[ RUN      ] Display.Skips' '/src/DisplayTest.cpp:12: Skipped' 'weston is not installed' '' \
  '[  SKIPPED ] Display.Skips (0 ms)' '[  PASSED  ] 0 tests.' '[  SKIPPED ] 1 test, listed below:'
SCRIPT
cat > "$build/CTestTestfile.cmake" <<CTEST
add_test(Display.Skips bash "$work/gtest-skip.sh")
set_tests_properties(Display.Skips PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
add_test(Setup.Skips bash -c "echo 'skipped: only root can run this'; exit 77")
set_tests_properties(Setup.Skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(Other.Passes bash -c "echo 'a line of its own'")
add_test(Other.Lists bash "$scripts/test-listing.sh" "$build" -N)
set_tests_properties(Other.Lists PROPERTIES DEPENDS "Display.Skips;Setup.Skips")
CTEST
status=0
(cd "$build" && ctest -j 2) > "$work/console.txt" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "ctest exited with $status"
said=$(sed -n '/^Skipped, and why:$/,$p' "$work/console.txt")
for line in "  Display.Skips: weston is not installed" "  Setup.Skips: only root can run this"; do
  grep -qxF -- "$line" <<< "$said" || fail "not said after the summary: $line"
done
! grep -q "Other\." <<< "$said" || fail "a test that passed is named as skipped"
echo "skipped tests say why: $said"
