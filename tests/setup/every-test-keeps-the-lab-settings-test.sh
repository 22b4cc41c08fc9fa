#!/usr/bin/env bash
# Every test CTest runs requires the fixture that compares the lab's settings before and after the
# tests (its own set-up and clean-up aside): a test added without it would go unchecked.
# Usage: every-test-keeps-the-lab-settings-test.sh <build folder> <fixture name>
set -euo pipefail
listing() { bash "$(dirname "$0")/test-listing.sh" "$build" "$@"; }
build=$1
fixture=$2
# In CTest's listing each test's name comes before its properties, a property's name before its
# values: a test is listed as "<name> <fixture property>" for each fixture property naming this one.
unchecked=$(listing --show-only=json-v1 | awk -v fixture="\"$fixture\"" '
  function text(line) { sub(/^ *"name" : "/, "", line); sub(/",?$/, "", line); return line }
  /^      "name" : "/ { if (test != "" && !seen) print test; test = text($0); seen = 0 }
  /^          "name" : "/ { property = text($0) }
  /^            "/ && property ~ /^FIXTURES_(REQUIRED|SETUP|CLEANUP)$/ { value = $0; gsub(/^ +|,$/, "", value); if (value == fixture) seen = 1 }
  END { if (test != "" && !seen) print test }')
total=$(listing -N | sed -n 's/^Total Tests: //p')
[[ -n "$total" && "$total" -gt 0 ]] || { echo "FAILED: ctest lists no tests" >&2; exit 1; }
if [[ -n "$unchecked" ]]; then
  echo "FAILED: these tests of $total do not require the fixture $fixture:" >&2
  printf '  %s\n' $unchecked >&2
  exit 1
fi
echo "$total tests, each checked by the fixture $fixture"
