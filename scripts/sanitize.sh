#!/usr/bin/env bash
# Builds the tree with a sanitizer into build-asan/ or build-tsan/ and runs
# the named tests there (all tests when none is named):
#   ./scripts/sanitize.sh address|thread [CTEST_REGEX]
# address also checks undefined behaviour. Any report fails the run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
regex=${2:-}
case "$kind" in
  address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"; build=${HU_SANITIZE_BUILD_DIR:-$top/build-asan} ;;
  thread) flags="-fsanitize=thread"; build=${HU_SANITIZE_BUILD_DIR:-$top/build-tsan} ;;
  *) echo "usage: scripts/sanitize.sh address|thread [CTEST_REGEX]" >&2; exit 2 ;;
esac
jobs=${HU_JOBS:-$(nproc)}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DHU_TEST_TIMEOUT_SCALE=4 >/dev/null
# The build runs tools it has just built (hu-rc), under the sanitizer too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0} TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
cmake --build "$build" -j "$jobs"
cd "$build"
export HU_BUILD_DIR=$build
if [ -n "$regex" ]; then
  ctest --output-on-failure -j "$jobs" -R "$regex"
else
  ctest --output-on-failure -j "$jobs"
fi
