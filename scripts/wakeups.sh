#!/usr/bin/env bash
# Counts how often a running unit wakes: context switches of every thread of
# its programs and daemons, read from /proc over SECONDS (default 10), per
# thread and per process, busiest first. A voluntary switch is one sleep
# that ended (a wake-up); the others are preemptions, which depend on what
# else the machine runs.
# Each sample is one read of every thread's status by a single process, and
# the rates are over the time that passed between the two reads: on a
# loaded machine a sample that forks per thread takes seconds, and would
# stretch the interval it is divided by.
# Usage: scripts/wakeups.sh [--unit DIR] [SECONDS]   (the unit as hu takes it:
# --unit DIR, else HU_UNIT, else hu's default folder)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
hu="$build/tools/hu/hu"
usage() { echo "usage: scripts/wakeups.sh [--unit DIR] [SECONDS]" >&2; exit 2; }
unit=
case ${1:-} in
  --unit) [ $# -ge 2 ] || usage; unit=$2; shift 2; [ -n "$unit" ] || { echo "wakeups: --unit is given an empty folder name" >&2; exit 2; } ;;
  --unit=*) unit=${1#--unit=}; shift; [ -n "$unit" ] || { echo "wakeups: --unit is given an empty folder name" >&2; exit 2; } ;;
esac
[ -n "$unit" ] || unit=${HU_UNIT:-}
[ -n "$unit" ] || unit=${XDG_STATE_HOME:-${HOME:?no unit folder: give --unit DIR or set HU_UNIT}/.local/state}/headunit/unit
seconds=${1:-10}
[[ $seconds =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
[ -d "$unit" ] || { echo "wakeups: no unit at $unit" >&2; exit 1; }

# The unit's processes that are there: its programs as the server lists
# them, and its daemons.
pids() {
  { "$hu" --unit "$unit" ps 2>/dev/null || true; } | awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1 }'
  cat "$unit"/run/*.pid 2>/dev/null || true
}

# One line a thread: "tid process/thread voluntary nonvoluntary", after a
# first line "time SECONDS" (the moment of the read).
sample() {
  local files=()
  for p in "$@"; do
    for t in /proc/"$p"/task/*/status; do
      [[ -e $t ]] && files+=("$t")
    done
  done
  echo "time ${EPOCHREALTIME/,/.}"
  ((${#files[@]})) || return 0
  awk '
    FNR == 1 { if (tid != "") row(); tid = ""; name = ""; tgid = ""; v = 0; n = 0 }
    /^Name:/ { name = $0; sub(/^Name:[ \t]*/, "", name); gsub(/ /, "_", name) }
    /^Tgid:/ { tgid = $2 }
    /^Pid:/ { tid = $2 }
    /^voluntary_ctxt_switches/ { v = $2 }
    /^nonvoluntary_ctxt_switches/ { n = $2 }
    function row() { t_name[tid] = name; t_proc[tid] = tgid; t_v[tid] = v; t_n[tid] = n; if (tid == tgid) p_name[tgid] = name }
    END {
      if (tid != "") row()
      for (t in t_name) print t, (t_proc[t] in p_name ? p_name[t_proc[t]] : t_proc[t]) "/" t_name[t], t_v[t], t_n[t]
    }' "${files[@]}" 2>/dev/null || true
}

mapfile -t procs < <(pids | sort -u | while read -r p; do [ -d "/proc/$p" ] && echo "$p"; done)
# A unit with nothing running wakes never: that is no rate of it.
if [ ${#procs[@]} -eq 0 ]; then
  echo "wakeups: the unit at $unit is not running (no process of it)" >&2
  exit 1
fi
before=$(mktemp)
trap 'rm -f "$before"' EXIT
sample "${procs[@]}" >"$before"
sleep "$seconds"
sample "${procs[@]}" | awk -v before="$before" '
  BEGIN {
    while ((getline l < before) > 0) {
      split(l, f, " ")
      if (f[1] == "time") t0 = f[2]
      else { v0[f[1]] = f[3]; n0[f[1]] = f[4] }
    }
  }
  $1 == "time" { s = $2 - t0; next }
  {
    dv = $3 - ($1 in v0 ? v0[$1] : 0); dn = $4 - ($1 in n0 ? n0[$1] : 0)
    if (dv + dn <= 0) next
    split($2, pt, "/"); pv[pt[1]] += dv; pn[pt[1]] += dn; av += dv; an += dn
    line[++rows] = sprintf("%s %d %d", $2, dv, dn); tids[rows] = $1
  }
  END {
    for (i = 1; i <= rows; i++) {
      split(line[i], f, " ")
      printf "thread %8.1f/s  (%6.1f voluntary)  %s (%s)\n", (f[2] + f[3]) / s, f[2] / s, f[1], tids[i]
    }
    for (p in pv) printf "process %7.1f/s  (%6.1f voluntary)  %s\n", (pv[p] + pn[p]) / s, pv[p] / s, p
    printf "unit %10.1f/s  (%6.1f voluntary: wake-ups; %.1f preempted)  over %.1f s\n", (av + an) / s, av / s, an / s, s
  }' | sort -k1,1 -k2,2nr
