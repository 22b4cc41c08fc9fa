#!/usr/bin/env bash
# `cmake --install` into a staging folder (DESTDIR) with a prefix gives a working tree: every
# program and library finds the project's libraries inside the prefix, nothing is written
# outside the staging folder, and after registering (in a temporary HOME) the installed
# benchcmd runs the demo suite from the installed folder and writes its report.
# Usage: install-test.sh <build folder> <cmake>
set -euo pipefail
build=$(cd "$1" && pwd)
cmake=$2
source "$(dirname "$0")/temporary-home.sh"

prefix=/opt/usb4-bench
# cmake --install lists what it installed in the build folder whatever the staging folder: the
# test's list, removed after it. Another account's (root's `make test` in a user's tree) cannot be
# written over, only removed.
manifest="$build/install_manifest.txt"
rm -f "$manifest"
status=0
DESTDIR="$work/stage" "$cmake" --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || status=$?
rm -f "$manifest"
[[ $status -eq 0 ]] || { cat "$work/install.log" >&2; fail "cmake --install exited with $status"; }
installed="$work/stage$prefix"
[[ -z "$(ls -A "$HOME")" && ! -e "$XDG_CONFIG_DIRS" ]] || fail "installing wrote outside the staging folder"

for file in benchcmd benchview register-installed.sh DemoSuite.daduvuvi libbenchdemo.so DadUvuvIuiteSchema.xsd \
            VendorInfoFile.xsd VendorInfoFileOptionalContent.xsd norvane-interfaceclasscodes.cod; do
  [[ -e "$installed/bin/$file" ]] || fail "bin/$file is not installed"
done
for library in groundwork promptkit conformkit planreader termassist buskit hostprobe hostchecks kestrellib fabricsvc tracelink; do
  [[ -e "$installed/bin/lib$library.so" ]] || fail "bin/lib$library.so is not installed"
done
[[ -e "$installed/bin/C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy/PCIe_traffic_data.txt" ]] ||
  fail "the local copies of analyzer files are not in the analyzer's files folder"
! ls "$installed"/bin/*_fuzz > /dev/null 2>&1 || fail "fuzz targets are installed"
for binary in "$installed"/bin/*; do
  resolved=$(ldd "$binary" 2>/dev/null) || continue # not a program or library
  ! grep -q 'not found' <<<"$resolved" || fail "$binary: $(grep 'not found' <<<"$resolved")"
  ! grep -qF "$build" <<<"$resolved" || fail "$binary loads from the build folder"
done

"$installed/bin/register-installed.sh" > /dev/null
mkdir -p "$HOME/Documents"
status=0
(cd "$installed/bin" && ./benchcmd -app benchcmd -ts DemoSuite.daduvuvi < /dev/null > "$work/run.log" 2>&1) || status=$?
[[ $status -eq 0 ]] || { tail -30 "$work/run.log" >&2; fail "benchcmd exited with $status"; }
report=$(grep -a -o 'Report saved to: .*\.html' "$work/run.log" | head -n 1 | sed 's/^Report saved to: //')
[[ -n "$report" && -f "$report" && "$report" == "$HOME/Documents/"* ]] || { tail -30 "$work/run.log" >&2; fail "no report"; }
grep -q "DEMO: 4.2.7" "$report" || fail "the report lacks the demo's failing test"
echo "installed tree works: $report"
