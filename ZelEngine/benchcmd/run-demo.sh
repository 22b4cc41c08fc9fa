#!/usr/bin/env bash
# `make run`: runs benchcmd on the demo suite from the folder it was built
# into, as a real user would: the applications registered in the settings,
# the report written to the user's documents folder.
# Usage: run-demo.sh <build folder>
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:-build}/bin" && pwd)"

"$here/register-installed.sh" >/dev/null

# The report goes below the documents folder, which must exist to be found (without one,
# reports go below the working folder).
docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"
[[ -n "$docs" && "$docs" != "$HOME" ]] || docs="$HOME/Documents"
mkdir -p "$docs"

cd "$bin"
./benchcmd -app benchcmd -ts DemoSuite.daduvuvi
status=$?

reports="$docs/Norvane Test Suite/Zel Reports/benchcmd"
latest="$(ls -td "$reports"/*/ 2>/dev/null | head -n 1)"
echo "benchcmd exited with $status."
if [[ -n "$latest" ]]; then
  echo "Report folder: $latest"
  ls "$latest"*.html 2>/dev/null | sed 's/^/Report: /'
else
  echo "No report was written (see the output above)."
fi
exit "$status"
