#!/usr/bin/env bash
# Root's `make test` in a build folder another account owns (a tree the account built) leaves the
# folder that account's: what root's configure, build and tests wrote there (CMake's regenerated
# files, ctest's own logs in Testing/, which ctest writes after the last test) is handed to the
# folder's owner, so that `find <build folder> -user root` lists nothing. Each entry is handed over
# from its own folder (find -execdir), a link itself and never what it points to, so that no link
# the account lays in the folder hands over a file outside it. Nothing is done as another account,
# nor in a folder of root's.
# Usage: hand-back-build-folder.sh <build folder>
set -euo pipefail
folder=$1
[[ $(id -u) -eq 0 ]] || exit 0
owner=$(stat -c %u:%g "$folder")
[[ "$owner" != 0:* ]] || exit 0
find "$folder" -xdev -user 0 -execdir chown -h "$owner" {} +
