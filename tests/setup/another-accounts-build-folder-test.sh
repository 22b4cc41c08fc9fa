#!/usr/bin/env bash
# A build folder another account made cannot be built in by this one: `make` says so, naming the
# folder and its owner, and writes nothing there. An ordinary account (nobody) runs `make configure`
# on a folder root made; only root can run it as another account, so the test is skipped otherwise.
# Usage: another-accounts-build-folder-test.sh <source folder>
set -euo pipefail
source=$(cd "$1" && pwd)
source "$(dirname "$0")/temporary-home.sh"
account=nobody
[[ $(id -u) -eq 0 ]] || { echo "skipped: only root can run make as another account"; exit 77; }
id "$account" > /dev/null 2>&1 && command -v setpriv > /dev/null ||
  { echo "skipped: no account $account or no setpriv"; exit 77; }
as_account() {
  setpriv --reuid="$account" --regid="$(id -g "$account")" --clear-groups \
    env -i PATH="$PATH" HOME="$work" TMPDIR="$work" TERM=dumb "$@"
}
as_account test -r "$source/Makefile" || { echo "skipped: $account cannot read $source"; exit 77; }

# Root's folder, where the account can look but not write: not below the run's temporary folder,
# which only root may enter.
folder=$(mktemp -d /tmp/roots-build-XXXXXX)
trap 'rm -rf "$work" "$folder"' EXIT
chmod 755 "$folder"
status=0
as_account make -s -C "$source" configure BUILD_DIR="$folder" > "$work/make.txt" 2>&1 || status=$?
[[ $status -ne 0 ]] || { cat "$work/make.txt"; fail "make configured in a folder $account cannot write"; }
grep -qF "The build folder $folder is root's: $account cannot build or test in it." "$work/make.txt" ||
  { cat "$work/make.txt"; fail "make did not say whose the build folder is"; }
[[ -z "$(ls -A "$folder")" ]] || fail "make wrote in the folder: $(ls -A "$folder")"
echo "$account in root's build folder: $(head -n 1 "$work/make.txt")"
