#!/usr/bin/env bash
# A long walk through a unit: random steps of a car and its user with the
# unit's promises checked after each (tools/walk/walk.py). A random seed
# unless SEED is set; the failing seed, step and steps are printed.
# Usage: scripts/walk.sh [EDITION [STEPS]]   (then any walk.py option)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
edition=${1:-BUYERCODE_04_EUROPE_KVO_TV}
steps=${2:-2000}
shift $(( $# < 2 ? $# : 2 ))
seed_args=()
[ -n "${SEED:-}" ] && seed_args=(--seed "$SEED")
exec python3 "$top/tools/walk/walk.py" --edition "$edition" --steps "$steps" --build "$build" "${seed_args[@]}" "$@"
