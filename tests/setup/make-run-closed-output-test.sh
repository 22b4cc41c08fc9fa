#!/usr/bin/env bash
# A closed output costs `make run` neither its build nor its run: `make run | head -3` (and with
# standard error in the same pipe) builds whole, runs, and ends with the run's exit status, though
# the build's progress lines and the run's own go on long after the pipe is closed. A small project
# of the test's own stands in for the build (make's configure step is skipped), a script for
# benchcmd, which ignores a closed output as the program does.
# Usage: make-run-closed-output-test.sh <source folder>
set -euo pipefail
source=$(cd "$1" && pwd)
source "$(dirname "$0")/temporary-home.sh"
unset ZEL_BENCH ZEL_TIME_SCALE MP_EXPLICIT MAKEFLAGS MFLAGS MAKELEVEL SETTINGS
limit=120

stand_in="$work/stand-in-build"
mkdir -p "$stand_in/source" "$stand_in/bin"
printf '%s\n' '#!/bin/sh' 'seq 1 20000 | sed "s/^/[ 50%] Building line /"' 'echo whole > "$1"' \
  > "$stand_in/source/build-lines.sh"
printf '%s\n' 'cmake_minimum_required(VERSION 3.16)' 'project(stand_in NONE)' \
  'add_custom_target(run_deps COMMAND sh ${CMAKE_SOURCE_DIR}/build-lines.sh ${CMAKE_BINARY_DIR}/built.txt)' \
  > "$stand_in/source/CMakeLists.txt"
cmake -S "$stand_in/source" -B "$stand_in" > /dev/null || fail "the stand-in build cannot be configured"
printf '%s\n' '#!/bin/sh' 'echo ran > "$STAND_IN_RAN"' 'trap "" PIPE' 'seq 1 20000 2> /dev/null' 'exit 0' \
  > "$stand_in/bin/benchcmd"
chmod +x "$stand_in/bin/benchcmd"
echo '{}' > "$work/stand-in.json"
export STAND_IN_RAN="$work/ran.txt"

# As the README's command runs, in the source folder.
cd "$source"
for how in "standard output" "both outputs"; do
  rm -f "$stand_in/built.txt" "$STAND_IN_RAN"
  set +e
  if [[ "$how" == "both outputs" ]]; then
    timeout $limit make run -o configure BUILD_DIR="$stand_in" SUITE=x.daduvuvi \
      BENCH="$work/stand-in.json" 2>&1 | head -3 > "$work/shown.txt"
  else
    timeout $limit make run -o configure BUILD_DIR="$stand_in" SUITE=x.daduvuvi \
      BENCH="$work/stand-in.json" 2> "$work/errors.txt" | head -3 > "$work/shown.txt"
  fi
  status=${PIPESTATUS[0]}
  set -e
  [[ $status -eq 0 ]] || { cat "$work/errors.txt" 2> /dev/null || true; fail "$how closed: make run exited with $status"; }
  [[ "$(cat "$stand_in/built.txt" 2> /dev/null)" == whole ]] || fail "$how closed: the build did not end"
  [[ -f "$STAND_IN_RAN" ]] || fail "$how closed: nothing was run"
  [[ $(wc -l < "$work/shown.txt") -eq 3 ]] || fail "$how closed: head was not given its lines"
  echo "$how closed after three lines: built and run, exit status 0"
done
