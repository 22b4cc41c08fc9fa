#!/usr/bin/env bash
# The tests' temporary folder holds nothing of theirs after them: each test's files go in a folder
# made for it alone and removed after it. "run" runs ctest (or any command) with a temporary folder
# (TMPDIR) made for that run and removes it after (it is kept, and named, when the command failed
# and left something there): inside the caller's TMPDIR, else in memory (/dev/shm) when that has
# room for the matrix's rows at once (half a gigabyte each, as their homes would be), else in /tmp.
# What the tests leave there fails the run, named (folder-contents.sh).
# Usage: temporary-folder.sh run <rows at once> <command ...>
set -euo pipefail
mode=${1:-}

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
    status=0
    TMPDIR=$run_folder "$@" || status=$?
    exit $status
    ;;
  *)
    echo "Usage: temporary-folder.sh run <rows at once> <command ...>" >&2
    exit 2
    ;;
esac
