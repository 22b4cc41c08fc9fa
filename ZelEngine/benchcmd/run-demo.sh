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

# The script's own lines: a closed standard output (`make run | head -3`) ends them, not the run.
say() { (printf '%s\n' "$*"); }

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
  say "Time scale: ${ZEL_TIME_SCALE:-as the bench file says}"
fi
# The programs' tools folder first on the path, as the matrix's rows have it: the suites run the
# stand-ins of the outside programs (the time calculation, the PCIe traffic tool) by name.
export PATH="$bin/tools:$PATH"

# The settings are this run's alone: benchcmd reads a configuration folder of the run's own
# (XDG_CONFIG_HOME), which holds a copy of the user's settings of the organisation with the run's
# keys put into benchcmd's file, and every other entry of the user's configuration folder as it is
# (the documents folder's name among them). From here on the user's files are only read (the
# registration above writes them when the programs are not registered yet): nothing is put back,
# whether the run ends, is stopped or runs beside another. The copy follows links (a dotfiles folder,
# a lab share, a file in them) and holds their contents, never a link through which the run would
# write the user's file; what cannot be copied so (a dangling link, a loop) is refused, named. The
# registration in "Installed" is the user's (copied) or the system's (XDG_CONFIG_DIRS, as it was).
if [[ ${#settings[@]} -gt 0 ]]; then
  lines=""
  for setting in "${settings[@]}"; do
    [[ "$setting" =~ ^[A-Za-z0-9_]+= ]] || { echo "Not a setting (KEY=VALUE): $setting" >&2; exit 2; }
    value="${setting#*=}"
    [[ "$value" != *[[:cntrl:]]* ]] || { echo "A setting's value holds a control character: ${setting%%=*}" >&2; exit 2; }
    # As Qt writes a text: in quotes (a comma would make it a list), backslashes and quotes escaped,
    # a leading @ doubled.
    value="${value//\\/\\\\}"
    value="${value//\"/\\\"}"
    [[ "$value" != @* ]] || value="@$value"
    lines+="${setting%%=*}=\"$value\""$'\n'
  done
  user_config="${XDG_CONFIG_HOME:-$HOME/.config}"
  cannot() { echo "The settings of this run cannot be given to it: ${1//$'\n'/; }. Nothing was run." >&2; exit 1; }
  run_config=$(mktemp -d "${TMPDIR:-/tmp}/benchcmd-settings-XXXXXX" 2>&1) || cannot "$run_config"
  trap 'rm -rf "$run_config"' EXIT
  shopt -s nullglob dotglob
  for entry in "$user_config"/*; do
    case "$(basename "$entry")" in
      Norvane | Norvane.conf) error=$(cp -RL --preserve=mode,timestamps "$entry" "$run_config/" 2>&1) || cannot "$error" ;;
      *) ln -s "$entry" "$run_config/" || cannot "$entry cannot be linked" ;;
    esac
  done
  shopt -u nullglob dotglob
  mkdir -p "$run_config/Norvane" || cannot "$run_config/Norvane cannot be made"
  file="$run_config/Norvane/benchcmd${MP_EXPLICIT:-}.conf"
  [[ -f "$file" ]] || : > "$file" || cannot "$file cannot be made"
  # The file without the keys' earlier lines among the top-level ones (before the first group and in
  # [General], a line's continuations with it), the run's lines first in [General].
  error=$(KEYS="$(printf '%s\n' "${settings[@]%%=*}")" LINES="$lines" awk '
    BEGIN { n = split(ENVIRON["KEYS"], list, "\n"); for (i = 1; i <= n; i++) if (list[i] != "") keys[list[i]] = 1
            top = 1 }
    function put() { if (!put_done) { printf "%s", ENVIRON["LINES"]; put_done = 1 } }
    function continues(line) { match(line, /\\+$/); return RLENGTH > 0 && RLENGTH % 2 == 1 }
    dropping { dropping = continues($0); next }
    continued { continued = continues($0); print; next }
    /^[ \t]*\[/ { general = tolower($0) ~ /^[ \t]*\[general\][ \t]*$/
                  if (top && !put_done && !general) { print "[General]"; put() }
                  top = general; print; if (top) put(); next }
    top { key = $0; sub(/^[ \t]+/, "", key); if (sub(/[ \t]*=.*$/, "", key) && key in keys) { dropping = continues($0); next } }
    { continued = continues($0); print }
    END { if (!put_done) { print "[General]"; put() } }' "$file" 2>&1 > "$file.run" && mv "$file.run" "$file" 2>&1) ||
    cannot "$file cannot be written${error:+: $error}"
  export XDG_CONFIG_HOME="$run_config"
  # The copy goes with the run however it ends, also where this script is left waiting for it (a
  # closed terminal whose own process is make): benchcmd's parent removes it once the run has ended.
  export ZEL_REMOVE_AFTER_RUN="$run_config"
  for setting in "${settings[@]}"; do say "Setting for this run: $setting"; done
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
say "benchcmd exited with $status."
# A report takes its name only once written whole: a run folder without one holds none.
report=""
[[ -n "$written" ]] && report="$(ls "$written"*.html 2>/dev/null)"
if [[ -n "$report" ]]; then
  say "Report folder: $written"
  printf '%s\n' "$report" | sed 's/^/Report: /'
else
  say "No report was written (see the output above)."
fi
exit "$status"
