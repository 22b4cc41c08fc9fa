#!/usr/bin/env bash
# Run by ctest after its tests (CTEST_CUSTOM_POST_TEST, the build folder's CTestCustom.cmake), in
# the build folder: says why each test the run skipped was skipped, where ctest names them only.
# The reasons are in the run's log: GoogleTest's "<file>:<line>: Skipped" and the lines after it
# (three at most), or a script's "skipped: <reason>" (a script that skips exits with 77). Nothing when none was
# skipped; it never fails the run.
log=Testing/Temporary/LastTest.log
# ctest writes its log under a name of its own until it has ended.
[[ -f "$log.tmp" ]] && log="$log.tmp"
[[ -f "$log" ]] || exit 0
awk '
  !output && /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  /^Output:$/ { output = 1; next }
  /^<end of output>$/ { output = 0; reason = 0; next }
  !output { next }
  /^skipped: / { said(substr($0, 10)); next }
  /:[0-9]+: Skipped$/ { reason = 1; lines = 0; next }
  reason && (/^$/ || /^\[  SKIPPED \]/ || /^Google Test trace:$/ || lines == 3) { reason = 0 }
  reason { said($0); lines++ }
  function said(text) {
    if (!shown++) print "\nSkipped, and why:"
    print (name == named ? "    " : "  " name ": ") text
    named = name
  }
' "$log"
exit 0
