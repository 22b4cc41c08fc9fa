#!/usr/bin/env bash
# `make run`'s own command line, as make gives it, run on the tree already built in a temporary
# HOME: the default chapter suite (or the one the make variables name) passes on its conforming
# bench, the report it names exists below that HOME, and the user's settings are as they were;
# without make variables, also a run whose report the disk refuses gets no report named.
# Usage: make-run-test.sh <source folder> <build folder> [make variable=value ...]
set -euo pipefail
source=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
shift 2
source "$(dirname "$0")/temporary-home.sh"
unset ZEL_BENCH ZEL_TIME_SCALE MP_EXPLICIT MAKEFLAGS MFLAGS MAKELEVEL
# The time calculation writes its dump into the folder "TimeCalcFolder" names, one of the programs'
# when relative: the run is given a copy of that folder of its own, so that the test writes nothing
# in the programs' folder (root's run in a tree an account owns would leave the dump root's there).
timecalc=""
assignments=()
for assignment in "$@"; do
  if [[ "$assignment" == SETTINGS=* ]]; then
    given=()
    for setting in ${assignment#SETTINGS=}; do
      if [[ "$setting" == TimeCalcFolder=[^/]* ]]; then
        timecalc=${setting#TimeCalcFolder=}
        cp -R "$build/bin/$timecalc" "$work/timecalc"
        setting="TimeCalcFolder=$work/timecalc/"
      fi
      given+=("$setting")
    done
    assignment="SETTINGS=${given[*]}"
  fi
  assignments+=("$assignment")
done
set -- "${assignments[@]}"
touch "$work/started"
# A setting of the user's own, which a run given settings leaves as it is.
settings="$XDG_CONFIG_HOME/Norvane/benchcmd.conf"
mkdir -p "$(dirname "$settings")"
printf '[General]\nTimeCalcFolder=/the/users/own/\n' > "$settings"

# The recipe's last line is the run itself, run by a shell as make runs it; the lines before it
# build (not run here: the tree is built).
command=$(make -s -n -C "$source" run BUILD_DIR="$build" "$@" | tail -n 1)
[[ "$command" == *run-demo.sh* ]] || fail "make run's last command is not the run: $command"
cd "$source"
# As make gives its command line's variables to the recipe: SETTINGS reaches the run from there.
for assignment in "$@"; do export "$assignment"; done
status=0
bash -c "$command" > "$work/console.txt" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/console.txt"; fail "make run's command exited with $status"; }
grep -q "Simulated bench: $build/bin/benches/" "$work/console.txt" || { cat "$work/console.txt"; fail "no simulated bench named"; }
grep -q "Test suite Passed!" "$work/console.txt" || { cat "$work/console.txt"; fail "no \"Test suite Passed!\""; }
report=$(sed -n 's/^Report: //p' "$work/console.txt" | tail -n 1)
[[ -n "$report" ]] || { cat "$work/console.txt"; fail "no report path"; }
[[ -f "$report" ]] || fail "the report $report does not exist"
[[ "$report" == "$HOME"/* ]] || fail "the report $report is not below the temporary HOME"
grep -q "Simulated bench: $build/bin/benches/" "$report" || fail "the report does not name its simulated bench"
grep -qx "TimeCalcFolder=/the/users/own/" "$settings" || { cat "$settings"; fail "the user's setting is not as it was"; }
if [[ -n "$timecalc" ]]; then
  [[ -f "$work/timecalc/dump.txt" ]] || fail "the time calculation wrote no dump in the folder the setting names"
  written=$(find "$build/bin/$timecalc" -newer "$work/started" -name dump.txt)
  [[ -z "$written" ]] || fail "the run wrote its dump into the programs' folder: $written"
fi
echo "make run: $command"
echo "report: $report"

[[ $# -eq 0 ]] || exit 0
# The report's disk is full: the run's folder appears, but no report is named.
command=$(make -s -n -C "$source" run BUILD_DIR="$build" SUITE="$source/ZelEngine/benchcmd/tests/data/FullDiskReport.daduvuvi" | tail -n 1)
status=0
bash -c "$command" > "$work/full.txt" 2>&1 || status=$?
[[ $status -eq 1 ]] || { cat "$work/full.txt"; fail "a run without its report exited with $status"; }
grep -q "No report was written" "$work/full.txt" || { cat "$work/full.txt"; fail "no \"No report was written\""; }
! grep -q "^Report" "$work/full.txt" || { cat "$work/full.txt"; fail "a report is named that the run did not write"; }
echo "without its report: $command"
