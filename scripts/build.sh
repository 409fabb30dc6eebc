#!/usr/bin/env bash
# Configures and builds the whole tree into build/ (or $HU_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
jobs=${HU_JOBS:-$(nproc)}
cmake -S "$top" -B "$build" -G Ninja -DHU_WERROR=ON "$@" >/dev/null
cmake --build "$build" -j "$jobs"
