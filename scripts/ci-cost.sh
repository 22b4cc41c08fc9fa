#!/usr/bin/env bash
# Where CI's time goes: runs .ci/run from scratch on a clean clone of this work tree's HEAD (what is
# committed), with the compiler cache off, and prints the wall time and the CPU time (user +
# system, the compiler's included) of each stage. The machine's load is shown beside them: on a
# shared machine the wall times vary, the CPU times much less.
# Usage: scripts/ci-cost.sh [jobs (default 2)] [cores for taskset, e.g. 0,1 (default: all)]
# REV=<commit or branch> times that revision instead of HEAD (its own .ci/run); KEEP=1 keeps the
# clone and its builds (the folder is printed).
set -euo pipefail
jobs=${1:-2}
cores=${2:-}
source_tree=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ci-cost.XXXXXX")
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$scratch"' EXIT

git clone -q --no-hardlinks "$source_tree" "$scratch/tree"
[[ -z "${REV:-}" ]] || git -C "$scratch/tree" checkout -q "$(git -C "$source_tree" rev-parse "$REV")"
log="$scratch/ci.log"
pin=()
[[ -z "$cores" ]] || pin=(taskset -c "$cores")
echo "Running .ci/run in $scratch/tree with JOBS=$jobs${cores:+ on cores $cores}; log: $log"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
status=0
CCACHE_DISABLE=1 JOBS=$jobs "${pin[@]}" bash "$scratch/tree/.ci/run" > "$log" 2>&1 || status=$?
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# "== <stage> (started ...)" opens a stage, "== took W s (CPU: U s user, S s system)" closes it.
awk -v jobs="$jobs" -v cores="${cores:-all}" -v before="$load_before" -v after="$load_after" '
  /^== .* \(started / { name = $0; sub(/^== /, "", name); sub(/ \(started .*/, "", name); next }
  /^== took / {
    wall = $3; user = $6; sys = $9
    gsub(/[^0-9]/, "", user); gsub(/[^0-9]/, "", sys)
    cpu = user + sys
    printf "%-28s wall %6d s (%3d min %02d s)   CPU %6d s (%3d min)\n", name, wall, wall / 60, wall % 60, cpu, cpu / 60
    total_wall += wall; total_cpu += cpu
  }
  END {
    printf "%-28s wall %6d s (%3d min %02d s)   CPU %6d s (%3d min)\n", "all", total_wall, total_wall / 60,
           total_wall % 60, total_cpu, total_cpu / 60
    printf "jobs %s, cores %s; load average before %s, after %s\n", jobs, cores, before, after
  }' "$log"
if [[ $status -ne 0 ]]; then
  tail -40 "$log"
  echo ".ci/run failed ($status); log: $log"
fi
[[ "${KEEP:-0}" != 1 ]] || echo "Kept: $scratch"
exit "$status"
