#!/usr/bin/env bash
# `make run`, `make run-xhci` and `make run-demo`: runs benchcmd on a suite from
# the folder it was built into, as a real user would: the applications
# registered in the settings, the report written to the user's documents folder.
# Usage: run-demo.sh <build folder> [suite file] [bench file] [VIF file] [KEY=VALUE ...]
# With a bench file (a name in the programs' benches/ folder, or a path) the
# suite runs on that simulated bench, its clock sped up as the bench file says
# (ZEL_TIME_SCALE, when set, overrides it), the bench's operator answering the
# prompts that would wait for a person. A VIF (below the programs' folder, or a
# path; empty for none) goes to benchcmd's -vif. Each KEY=VALUE is a setting of
# benchcmd for this run only, as a row of the matrix gives it.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:-build}/bin" && pwd)"
suite="${2:-DemoSuite.daduvuvi}"
bench="${3:-}"
vif="${4:-}"
settings=("${@:5}")

"$here/register-installed.sh" >/dev/null

# The report goes below the documents folder, which must exist to be found (without one,
# reports go below the working folder).
docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"
[[ -n "$docs" && "$docs" != "$HOME" ]] || docs="$HOME/Documents"
mkdir -p "$docs"

if [[ -n "$bench" ]]; then
  [[ -f "$bench" ]] && bench="$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")" || bench="$bin/benches/$bench"
  if [[ ! -f "$bench" ]]; then
    echo "No bench file $bench (see $bin/benches/)." >&2
    exit 2
  fi
  export ZEL_BENCH="$bench"
  # Advice about further suites would wait for a person; the run goes on without it.
  export ZEL_NO_POPUP_OTHER_TESTS_TO_RUN=1
  # benchcmd itself says "Simulated bench: <file>" at start-up.
  echo "Time scale: ${ZEL_TIME_SCALE:-as the bench file says}"
fi
# The programs' tools folder first on the path, as the matrix's rows have it: the suites run the
# stand-ins of the outside programs (the time calculation, the PCIe traffic tool) by name.
export PATH="$bin/tools:$PATH"

# The settings, in the user's settings of benchcmd (which shadow the system's) for this run: each
# key's earlier line in the [General] group, or its absence, is put back when the script ends.
settings_file="${XDG_CONFIG_HOME:-$HOME/.config}/Norvane/benchcmd${MP_EXPLICIT:-}.conf"
general_line() { # the key's line of [General], if any
  awk -v key="$1" '/^\[/ { group = $0 } group == "[General]" && index($0, key "=") == 1 { print; exit }' "$settings_file"
}
put_general() { # replaces the key's lines of [General] with the given line ("" for none)
  awk -v key="$1" -v line="$2" '
    /^\[/ { group = $0 }
    group == "[General]" && index($0, key "=") == 1 { next }
    { print }
    $0 == "[General]" && line != "" { print line; done = 1 }
    END { if (line != "" && !done) printf "\n[General]\n%s\n", line }' "$settings_file" > "$settings_file.new" &&
    mv "$settings_file.new" "$settings_file"
}
declare -A earlier=()
restore_settings() {
  local key
  for key in "${!earlier[@]}"; do put_general "$key" "${earlier[$key]}"; done
}
if [[ ${#settings[@]} -gt 0 ]]; then
  mkdir -p "$(dirname "$settings_file")" && touch "$settings_file"
  for setting in "${settings[@]}"; do
    [[ "$setting" =~ ^[A-Za-z0-9_]+= ]] || { echo "Not a setting (KEY=VALUE): $setting" >&2; exit 2; }
    key="${setting%%=*}"
    [[ -v "earlier[$key]" ]] || earlier[$key]="$(general_line "$key")"
  done
  trap restore_settings EXIT
  for setting in "${settings[@]}"; do
    put_general "${setting%%=*}" "$setting"
    echo "Setting for this run: $setting"
  done
fi

arguments=(-app benchcmd -ts "$suite")
[[ -n "$vif" ]] && arguments+=(-vif "$vif")

# Only a report this run writes is shown: a run stopped before its suite writes none.
reports="$docs/Norvane Test Suite/Zel Reports/benchcmd"
before="$(ls -d "$reports"/*/ 2>/dev/null || true)"

cd "$bin"
if [[ -n "$bench" ]]; then
  # Nobody at the keyboard: the closing "Press any key" must not wait.
  ./benchcmd "${arguments[@]}" </dev/null
else
  ./benchcmd "${arguments[@]}"
fi
status=$?

written="$(comm -13 <(printf '%s\n' "$before" | sort) <(ls -d "$reports"/*/ 2>/dev/null | sort) | grep -v '^$' | tail -n 1)"
echo "benchcmd exited with $status."
# A report takes its name only once written whole: a run folder without one holds none.
report=""
[[ -n "$written" ]] && report="$(ls "$written"*.html 2>/dev/null)"
if [[ -n "$report" ]]; then
  echo "Report folder: $written"
  printf '%s\n' "$report" | sed 's/^/Report: /'
else
  echo "No report was written (see the output above)."
fi
exit "$status"
