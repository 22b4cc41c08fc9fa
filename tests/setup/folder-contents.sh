#!/usr/bin/env bash
# The tests leave nothing in the temporary folder, nor in the build folder: each test's files go in
# a folder made for it alone and removed after it. "save" lists what the folder holds before the
# first test and "compare" fails after the last when it holds more, naming each entry left. CTest
# runs the two as the set-up and clean-up of the fixture every test requires. "temporary" watches
# the folder of the tests' own (fixture-folder.sh), their temporary folder, home and system settings
# folder in it, which only these tests write in; its compare runs after the other clean-ups and
# removes that folder, unless the tests left something there. The paths below the folder given
# after it (find -path patterns) are left out.
# Usage: folder-contents.sh save|compare temporary|<folder> [<path left out> ...]
set -euo pipefail
source "$(dirname "$0")/fixture-folder.sh"
mode=${1:-}
watched=${2:-}
[[ $# -ge 2 && ( "$mode" == save || "$mode" == compare ) ]] || {
  echo "Usage: folder-contents.sh save|compare temporary|<folder> [<path left out> ...]" >&2
  exit 2
}
shift 2
if [[ "$watched" == temporary ]]; then
  lists="$fixture_folder/temporary-folder"
  folder=$tests_folder
  what="the tests' own folder (their temporary folder, home and system settings)"
  hint=""
else
  lists="$fixture_folder/build-folder"
  folder=$watched
  what="the build folder"
  hint="; there another account's later run (after root's \`make test\` in a user's tree) or a second run at once finds it"
fi
left_out=("$@")
[[ "$fixture_folder" != "${folder%/}"/* ]] || left_out+=("${fixture_folder#"${folder%/}"/}")

# Every path below the folder, relative to it; what cannot be read (another account's) is left out.
listed() {
  local pattern prune=()
  for pattern in "${left_out[@]}"; do prune+=(-path "./$pattern" -prune -o); done
  (cd "$folder" && find . -mindepth 1 "${prune[@]}" -print 2> /dev/null | sed 's#^\./##' | LC_ALL=C sort) || true
}

case "$mode" in
  save)
    rm -rf "$lists"
    mkdir -p "$lists"
    echo "$folder" > "$lists/folder.txt"
    listed > "$lists/before.txt"
    echo "${what^} before the tests: $folder, $(wc -l < "$lists/before.txt") entries"
    ;;
  compare)
    [[ -f "$lists/before.txt" ]] || { echo "FAILED: no list of $what from before the tests in $lists" >&2; exit 1; }
    [[ "$(cat "$lists/folder.txt")" == "$folder" ]] ||
      { echo "FAILED: the tests began with $what $(cat "$lists/folder.txt"), not $folder" >&2; exit 1; }
    listed > "$lists/after.txt"
    # Each entry made is named once: a folder without what it holds.
    left=$(LC_ALL=C comm -13 "$lists/before.txt" "$lists/after.txt" |
      awk '{ for (above = $0; sub(/\/[^\/]*$/, "", above);) if (above in made) next; made[$0] = 1; print }')
    rm -rf "$lists"
    rmdir "$fixture_folder" 2> /dev/null || true
    if [[ -n "$left" ]]; then
      while IFS= read -r entry; do
        echo "left: $folder/$entry ($(stat -c '%F of %U' "$folder/$entry" 2> /dev/null || echo gone))"
      done <<< "$left"
      [[ "$watched" != temporary ]] || echo "The tests' own folder is kept, with what was left in it: $folder" >&2
      echo "FAILED: the tests left these in $what $folder (above): a test wrote them outside a folder of its" \
        "own or did not remove it$hint" >&2
      exit 1
    fi
    # The last clean-up: nothing of the tests' own folder stays.
    [[ "$watched" != temporary ]] || rm -rf "$tests_folder"
    echo "${what^} $folder holds nothing the tests made."
    ;;
esac
