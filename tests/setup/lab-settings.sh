#!/usr/bin/env bash
# The lab's settings are the same after the tests as before: those stored under absolute keys below
# the programs' folder and every folder the tests run in (the build folder's HKEY_* trees), the
# user's and the system's as the tests see them: those of the tests' own home and system settings
# folder (fixture-folder.sh), which a program run beside the tests (a `make run`, which registers
# the programs and stores its execution lock's path) does not write. "save" copies them before the
# first test, "compare" fails after the last when any differs, naming the file and the change. CTest
# runs the two as the set-up and clean-up of a fixture every test requires; the copies are kept in
# its folder and removed after the comparison.
# Usage: lab-settings.sh save|compare <build folder>
set -euo pipefail
source "$(dirname "$0")/fixture-folder.sh"
mode=$1
build=$(cd "$2" && pwd)
copies="$fixture_folder/lab-settings"

# Qt's files of the organisation: its folder (a file per application) and its organisation-wide
# file, in the user's configuration folder and in each of the system's.
settings_roots() {
  local folder
  find "$build" -name 'HKEY_*' -prune -print
  IFS=: read -r -a system <<< "${XDG_CONFIG_DIRS:-/etc/xdg}"
  for folder in "${XDG_CONFIG_HOME:-$HOME/.config}" "${system[@]}"; do
    [[ -n "$folder" ]] || continue
    echo "$folder/Norvane"
    echo "$folder/Norvane.conf"
  done
}

copy_roots() { # copies every root that exists into the folder, each below its own path
  local root
  rm -rf "$1"
  mkdir -p "$1"
  while IFS= read -r root; do
    # From the root folder, as cp keeps the attributes of the parents it makes by their relative path.
    if [[ -e "$root" || -L "$root" ]]; then (cd / && cp -a --parents "${root#/}" "$1/"); fi
  done < <(settings_roots | sort -u)
}

case "$mode" in
  save)
    copy_roots "$copies/before"
    echo "The lab's settings before the tests: $(find "$copies/before" -type f | wc -l) files kept in $copies/before"
    ;;
  compare)
    [[ -d "$copies/before" ]] || { echo "FAILED: no copy of the settings from before the tests in $copies/before" >&2; exit 1; }
    trap 'rm -rf "$copies"; rmdir "$fixture_folder" 2> /dev/null || true' EXIT
    copy_roots "$copies/after"
    # Files, links and empty folders: a folder made is named by what it holds.
    listed() { (cd "$1" && find . -mindepth 1 \( -type d -empty -o ! -type d \) | sed 's#^\.##' | sort); }
    changes=0
    while IFS= read -r line; do
      path=${line#[<>] }
      case "$line" in
        "< "*) echo "gone: $path" ;;
        "> "*) echo "made: $path"; [[ -f "$copies/after$path" ]] && sed 's/^/    /' "$copies/after$path" ;;
      esac
      changes=$((changes + 1))
    done < <(diff <(listed "$copies/before") <(listed "$copies/after") | grep '^[<>] ' || true)
    while IFS= read -r path; do
      if [[ -f "$copies/before$path" && ! -L "$copies/before$path" ]] && ! cmp -s "$copies/before$path" "$copies/after$path"; then
        echo "changed: $path"
        diff "$copies/before$path" "$copies/after$path" | grep '^[<>]' | sed 's/^/    /' || true
        changes=$((changes + 1))
      fi
    done < <(comm -12 <(listed "$copies/before") <(listed "$copies/after"))
    if [[ $changes -gt 0 ]]; then
      echo "FAILED: the lab's settings changed while the tests ran (above; < before, > after): a test wrote them" >&2
      exit 1
    fi
    echo "The lab's settings are as they were before the tests."
    ;;
  *)
    echo "Usage: lab-settings.sh save|compare <build folder>" >&2
    exit 2
    ;;
esac
