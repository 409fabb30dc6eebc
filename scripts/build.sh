#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $HU_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
jobs=${HU_JOBS:-$(nproc)}
launcher=()
# A compiler cache, where the machine has one, makes rebuilds of other
# checkouts cheap; the build does not need it.
if command -v ccache >/dev/null 2>&1 && [ -z "${HU_NO_CCACHE:-}" ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$build" -G Ninja -DHU_WERROR=ON "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$jobs"
