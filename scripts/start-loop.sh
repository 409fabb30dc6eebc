#!/usr/bin/env bash
# Starts a new unit N times (default 20) and checks each time that the home
# screen is in front: the main shell's window has the foreground and no
# other full-screen window lies above it. Each start is a new unit in a
# folder of its own (a unit that ran before brings back its last source,
# as it should), stopped and removed after it. Uses the built tree as it is
# (run ./scripts/build.sh first). Extra arguments go to `hu start` (e.g.
# --edition NAME). Exit status 1 if any start failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
hu="$build/tools/hu/hu"
n=${1:-20}
shift || true
if [ ! -x "$hu" ]; then
  echo "start-loop: $hu is not built; run ./scripts/build.sh first" >&2
  exit 1
fi
base=$(mktemp -d "${TMPDIR:-/tmp}/hu-start-loop.XXXXXX")
trap 'rm -rf "$base"' EXIT
failed=0
for i in $(seq 1 "$n"); do
  export HU_UNIT="$base/$i"
  if ! out=$("$hu" start "$@" 2>&1); then
    echo "start $i: hu start failed: $out"
    failed=$((failed + 1))
    "$hu" stop --cut >/dev/null
    rm -rf "$HU_UNIT"
    continue
  fi
  windows=$("$hu" windows)
  # Top-level windows in z-order; the first shown full-screen one must be
  # the home screen, and it must have the foreground.
  first=$(printf '%s\n' "$windows" | grep -v '^ ' | grep ' visible=1 ' | grep ' size=800x480' | head -n 1)
  if [ -z "$first" ]; then
    first=$(printf '%s\n' "$windows" | grep -v '^ ' | grep 'class="KVO_Conductor"')
  fi
  if printf '%s\n' "$first" | grep -q 'class="KVO_Conductor".* foreground'; then
    echo "start $i: home screen in front"
  else
    echo "start $i: NOT the home screen in front: ${first:-no window}"
    failed=$((failed + 1))
  fi
  "$hu" stop --cut >/dev/null
  rm -rf "$HU_UNIT"
done
echo "start-loop: $((n - failed)) of $n starts left the home screen in front"
[ "$failed" -eq 0 ]
