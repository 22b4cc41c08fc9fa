#!/usr/bin/env bash
# Root's tests in a build folder another account owns leave nothing of root's there: `make test`
# hands what root wrote to the folder's owner once ctest has ended. Here root runs a ctest of its
# own in a folder nobody owns, with a test that writes a file and a folder there, then the hand-back
# `make test` runs after ctest: ctest's own logs and what the test wrote are nobody's, and a link
# there is handed over itself, not the file outside it points to. Run as root only.
# Usage: hand-back-test.sh <source folder>
set -euo pipefail
source=$(cd "$1" && pwd)
source "$(dirname "$0")/temporary-home.sh"
[[ $(id -u) -eq 0 ]] || { echo "skipped: only root writes in another account's folder"; exit 77; }
id nobody > /dev/null 2>&1 || { echo "skipped: no account nobody"; exit 77; }
make -s -n -C "$source" test BUILD_DIR="$work/unused" 2> /dev/null | grep -qF "scripts/hand-back-build-folder.sh ." ||
  fail "make test does not hand the build folder back after ctest"

build="$work/build"
mkdir -p "$build"
echo "root's" > "$work/outside"
ln -s "$work/outside" "$build/link"
cat > "$build/CTestTestfile.cmake" <<EOF
add_test(Writes sh -c "echo written > '$build/written.txt' && mkdir -p '$build/made' && echo more > '$build/made/file'")
EOF
chown nobody:"$(id -gn nobody)" "$build"
(cd "$build" && ctest > "$work/ctest.txt" 2>&1) || { cat "$work/ctest.txt"; fail "the ctest of the test's own failed"; }
[[ -n "$(find "$build" -user root)" ]] || fail "root's ctest wrote nothing of root's: nothing to hand back"
bash "$source/scripts/hand-back-build-folder.sh" "$build"
left=$(find "$build" -user root)
[[ -z "$left" ]] || fail "root's files are left in nobody's build folder: $left"
[[ "$(stat -c %U "$work/outside")" == root ]] || fail "the file outside the folder a link points to was handed over"
[[ "$(cat "$build/made/file")" == more && -f "$build/Testing/Temporary/LastTest.log" ]] || fail "the folder's files changed"
echo "root's ctest in nobody's folder: handed back, the link's target kept"
