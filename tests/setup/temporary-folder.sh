#!/usr/bin/env bash
# The tests' temporary folder holds nothing of theirs after them: each test's files go in a folder
# made for it alone and removed after it. Where such folders go: inside the caller's TMPDIR, else in
# memory (/dev/shm) when that has room for the matrix's rows at once (half a gigabyte each, as their
# homes would be), else in /tmp.
# "run" runs ctest (or any command) with a temporary folder (TMPDIR) made for that run and removes it
# after (it is kept, and named, when the command failed and left something there).
# "name" names a folder of its own for the ctest run that called it (TestsFolder.cmake, as ctest
# starts), from its process id and a random part; the fixture makes it and removes it
# (fixture-folder.sh).
# Usage: temporary-folder.sh run <rows at once> <command ...> | temporary-folder.sh name
set -euo pipefail
mode=${1:-}

parent() { # rows at once
  local room
  if [[ -n "${TMPDIR:-}" ]]; then
    echo "${TMPDIR%/}"
    return
  fi
  room=$(df -P -k /dev/shm 2> /dev/null | awk 'NR == 2 { print $4 }')
  if [[ "$(stat -f -c %T /dev/shm 2> /dev/null)" == tmpfs && -w /dev/shm && -x /dev/shm &&
        ${room:-0} -ge $(($1 * 512 * 1024)) ]]; then
    echo /dev/shm
  else
    echo /tmp
  fi
}

case "$mode" in
  run)
    rows=$2
    shift 2
    run_folder=$(mktemp -d "$(parent "$rows")/ctest-XXXXXX")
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
    status=0
    TMPDIR=$run_folder "$@" || status=$?
    exit $status
    ;;
  name)
    # As many rows at once as `make test` runs by default.
    echo "$(parent $((2 * $(nproc))))/ctest-$PPID-$RANDOM$RANDOM"
    ;;
  *)
    echo "Usage: temporary-folder.sh run <rows at once> <command ...> | temporary-folder.sh name" >&2
    exit 2
    ;;
esac
