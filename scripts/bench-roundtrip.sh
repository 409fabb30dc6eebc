#!/usr/bin/env bash
# Measurement only, never part of the tests: the two-process round trips of
# the plain Win32 program platform/tests/bench_roundtrip/roundtrip.cpp on
# the platform, beside their floors (a socket pair; a broker process between
# two processes) and, where MinGW and Wine are installed, the same program
# built with MinGW and run under Wine. Each figure is measured once on one
# CPU and once on four (taskset), repetitions interleaved, medians printed.
#
#   scripts/bench-roundtrip.sh [--install] [SECONDS]
#
# --install puts the Debian packages in first (as root):
#   apt-get install --no-install-recommends g++-mingw-w64-x86-64 wine wine64
# The tree must be built (scripts/build.sh) into build/ or $HU_BUILD_DIR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
if [ "${1:-}" = "--install" ]; then
  shift
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64 wine wine64
fi
seconds=${1:-2}
bench=$build/platform/tests/bench_roundtrip/roundtrip_bench
if [ ! -x "$bench" ]; then
  echo "bench-roundtrip: $bench is not built (scripts/build.sh)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/hu-roundtrip-wine-XXXXXX)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wine_args=()
if command -v x86_64-w64-mingw32-g++ >/dev/null && command -v wine >/dev/null; then
  x86_64-w64-mingw32-g++ -O2 -DUNICODE -D_UNICODE -static \
    -o "$work/roundtrip.exe" "$top/platform/tests/bench_roundtrip/roundtrip.cpp"
  export WINEPREFIX=$work/prefix WINEDEBUG=-all
  wineboot --init >/dev/null 2>&1
  # No display here: windows on Wine's null driver.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  # One wine server for every run, as a unit's server is: its start is no
  # part of a round trip.
  wineserver -w
  wineserver -p || true
  wine_args=(--wine="$work/roundtrip.exe")
else
  echo "bench-roundtrip: no MinGW or no Wine; the platform's figures only" \
       "(apt-get install g++-mingw-w64-x86-64 wine wine64, or --install)" >&2
fi

for cpus in 0 0-3; do
  echo "== on CPUs $cpus"
  taskset -c "$cpus" "$bench" --seconds="$seconds" "${wine_args[@]}"
done
