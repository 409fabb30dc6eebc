#!/usr/bin/env bash
# Counts how often a running unit wakes: context switches (voluntary and
# not) of every thread of its programs and daemons, read from /proc over
# SECONDS (default 10), per thread and per process, busiest first.
# Usage: scripts/wakeups.sh [SECONDS]   (the unit is HU_UNIT's)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
hu="$build/tools/hu/hu"
seconds=${1:-10}
unit=${HU_UNIT:?set HU_UNIT to the running unit}

pids() {
  "$hu" ps | awk 'NR > 1 { print $1 }'
  cat "$unit"/run/*.pid 2>/dev/null || true
}

# One line a thread: "tid process/thread voluntary nonvoluntary".
sample() {
  for p in $(pids | sort -u); do
    pname=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    for t in /proc/"$p"/task/*; do
      awk -v tid="${t##*/}" -v name="$pname/$(cat "$t/comm" 2>/dev/null)" '
        /^voluntary_ctxt_switches/ { v = $2 }
        /^nonvoluntary_ctxt_switches/ { n = $2 }
        END { gsub(/ /, "_", name); print tid, name, v, n }' "$t/status" 2>/dev/null || true
    done
  done
}

before=$(mktemp)
trap 'rm -f "$before"' EXIT
sample >"$before"
sleep "$seconds"
sample | awk -v s="$seconds" -v before="$before" '
  BEGIN { while ((getline l < before) > 0) { split(l, f, " "); v0[f[1]] = f[3]; n0[f[1]] = f[4] } }
  {
    dv = $3 - ($1 in v0 ? v0[$1] : 0); dn = $4 - ($1 in n0 ? n0[$1] : 0)
    if (dv + dn <= 0) next
    split($2, pt, "/"); proc[pt[1]] += dv + dn; all += dv + dn
    printf "thread %8.1f/s  (%6.1f voluntary)  %s (%s)\n", (dv + dn) / s, dv / s, $2, $1
  }
  END {
    for (p in proc) printf "process %7.1f/s  %s\n", proc[p] / s, p
    printf "unit %10.1f/s  over %d s\n", all / s, s
  }' | sort -k1,1 -k2,2nr
