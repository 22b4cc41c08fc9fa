#!/usr/bin/env bash
# Every test CTest runs has a time limit of its own, below CTest's default of 25 minutes: one that
# hangs fails by name while the others go on.
# Usage: every-test-time-limit-test.sh <build folder> <the limit in seconds>
set -euo pipefail
listing() { bash "$(dirname "$0")/test-listing.sh" "$build" "$@"; }
build=$1
limit=$2
total=$(listing -N | sed -n 's/^Total Tests: //p')
limited=$(listing --show-only=json-v1 | grep -A1 '"name" : "TIMEOUT"' | grep -c "\"value\" : $limit\(\.0\)\?$" || true)
[[ -n "$total" && "$total" -gt 0 ]] || { echo "FAILED: ctest lists no tests" >&2; exit 1; }
if [[ "$limited" -ne "$total" ]]; then
  echo "FAILED: $limited of $total tests have a time limit of $limit s" >&2
  exit 1
fi
echo "$total tests, each limited to $limit s"
