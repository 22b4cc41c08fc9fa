#!/usr/bin/env bash
# CTest's listing of the build's tests (ctest -N, --show-only=...) for a test that runs among them.
# ctest writes a log of its own even when it only lists (Testing/Temporary/LastTest.log): in the
# build folder it would write over the log of the ctest running the tests, whose skipped tests'
# reasons and failed tests' output are read from there. So the listing reads a copy of the build's
# test files, which name the build's programs and the files they include by their full paths.
# Usage: test-listing.sh <build folder> <ctest option ...>
set -euo pipefail
build=$(cd "$1" && pwd)
shift
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
(cd "$build" && find . -name CTestTestfile.cmake -not -path './Testing/*' -exec cp --parents {} "$copy" \;)
cd "$copy"
ctest "$@"
