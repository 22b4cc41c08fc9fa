#!/usr/bin/env bash
# The tests' temporary folder holds nothing of theirs after them: each test's files go in a folder
# made for it alone and removed after it. "run" runs ctest (or any command) with a temporary folder
# (TMPDIR) made for that run and removes it after (it is kept, and named, when the command failed
# and left something there): inside the caller's TMPDIR, else in memory (/dev/shm) when that has
# room for the matrix's rows at once (half a gigabyte each, as their homes would be), else in /tmp.
# "save" lists what the temporary folder holds before the first test and "compare" fails after the
# last when it holds more, naming each entry left. CTest runs the two as the set-up and clean-up of
# the fixture every test requires.
# Usage: temporary-folder.sh run <rows at once> <command ...>
#        temporary-folder.sh save|compare <folder for the lists>
set -euo pipefail
mode=${1:-}
folder=${TMPDIR:-/tmp}

# Every path below the folder, relative to it; what cannot be read (another account's) is left out.
listed() { (cd "$folder" && find . -mindepth 1 2> /dev/null | sed 's#^\./##' | LC_ALL=C sort) || true; }

case "$mode" in
  run)
    rows=$2
    shift 2
    parent=${TMPDIR:-}
    if [[ -z "$parent" ]]; then
      parent=/tmp
      room=$(df -P -k /dev/shm 2> /dev/null | awk 'NR == 2 { print $4 }')
      if [[ "$(stat -f -c %T /dev/shm 2> /dev/null)" == tmpfs && -w /dev/shm && -x /dev/shm &&
            ${room:-0} -ge $((rows * 512 * 1024)) ]]; then
        parent=/dev/shm
      fi
    fi
    run_folder=$(mktemp -d "$parent/ctest-XXXXXX")
    # Removed, unless the command failed and something was left there for a look (a differing
    # matrix row keeps its home).
    status=""
    finish() {
      if [[ "$status" == [1-9]* && -n "$(ls -A "$run_folder" 2> /dev/null)" ]]; then
        echo "The tests' temporary folder is kept, with what was left in it: $run_folder" >&2
      else
        rm -rf "$run_folder"
      fi
    }
    trap finish EXIT
    run_folder=$(cd "$run_folder" && pwd)
    # CTest starts each test with no signal ignored; a test binary started by hand gets those its
    # caller ignores (under nohup the hang-up, in a script's background job Ctrl-C and Ctrl-\).
    # The tests get what this run's caller ignores of those, as they would (tests/support's
    # ShellSignals.h).
    ignored=$(awk '/^SigIgn:/ { print $2 }' "/proc/$$/status" 2> /dev/null || true)
    status=0
    TMPDIR=$run_folder BENCH_TEST_IGNORED_AT_START=$ignored "$@" || status=$?
    exit $status
    ;;
  save)
    mkdir -p "$2"
    echo "$folder" > "$2/folder.txt"
    listed > "$2/before.txt"
    echo "The temporary folder before the tests: $folder, $(wc -l < "$2/before.txt") entries"
    ;;
  compare)
    [[ -f "$2/before.txt" ]] || { echo "FAILED: no list of the temporary folder from before the tests in $2" >&2; exit 1; }
    [[ "$(cat "$2/folder.txt")" == "$folder" ]] ||
      { echo "FAILED: the tests began with the temporary folder $(cat "$2/folder.txt"), not $folder" >&2; exit 1; }
    listed > "$2/after.txt"
    # Each entry made is named once: a folder without what it holds.
    left=$(LC_ALL=C comm -13 "$2/before.txt" "$2/after.txt" |
      awk '{ for (above = $0; sub(/\/[^\/]*$/, "", above);) if (above in made) next; made[$0] = 1; print }')
    if [[ -n "$left" ]]; then
      while IFS= read -r entry; do
        echo "left: $folder/$entry ($(stat -c '%F of %U' "$folder/$entry" 2> /dev/null || echo gone))"
      done <<< "$left"
      echo "FAILED: the tests left these in the temporary folder $folder (above): a test wrote them outside a" \
        "folder of its own or did not remove it, or a program run beside the tests in the same folder did" \
        "(\`make test\` gives the tests a temporary folder of their own)" >&2
      exit 1
    fi
    echo "The temporary folder $folder holds nothing the tests made."
    ;;
  *)
    echo "Usage: temporary-folder.sh run <rows at once> <command ...>" >&2
    echo "       temporary-folder.sh save|compare <folder for the lists>" >&2
    exit 2
    ;;
esac
