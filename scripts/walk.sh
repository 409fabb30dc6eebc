#!/usr/bin/env bash
# A long walk through units: random steps of a car and its user with the
# unit's promises checked after each (tools/walk/walk.py), in every edition
# `hu editions` lists in turn, or in the one named. A random seed for each
# unless SEED is set; the failing seed, step and steps are printed, and
# each edition's counts of the promises put to the test.
# Usage: scripts/walk.sh [EDITION|all [STEPS]]   (then any walk.py option)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
which=${1:-all}
steps=${2:-2000}
shift $(( $# < 2 ? $# : 2 ))
seed_args=()
[ -n "${SEED:-}" ] && seed_args=(--seed "$SEED")
if [ "$which" = all ]; then
  mapfile -t editions < <("$build/tools/hu/hu" editions | awk 'NR > 1 { print $1 }')
else
  editions=("$which")
fi
failed=()
for edition in "${editions[@]}"; do
  if ! python3 "$top/tools/walk/walk.py" --edition "$edition" --steps "$steps" --build "$build" \
      "${seed_args[@]}" "$@"; then
    failed+=("$edition")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "walk: a promise broke in ${#failed[@]} of ${#editions[@]} editions: ${failed[*]}"
  exit 1
fi
echo "walk: every promise held in ${#editions[@]} editions"
