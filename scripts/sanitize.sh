#!/usr/bin/env bash
# Builds the tree with a sanitizer into build-asan/ or build-tsan/ and runs
# the named tests there (all tests when none is named):
#   ./scripts/sanitize.sh address|thread [CTEST_REGEX]
# address also checks undefined behaviour. Any report fails the run, from
# the test itself or from any process it started (the unit's programs, its
# simulators and hosts): every process writes its reports into
# sanitizer-reports/ of the build folder, which must stay empty.
# Each test's time limit is raised, as the instrumented code runs slower.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
regex=${2:-}
case "$kind" in
  address) flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"; build=${HU_SANITIZE_BUILD_DIR:-$top/build-asan}; scale=3 ;;
  thread) flags="-fsanitize=thread"; build=${HU_SANITIZE_BUILD_DIR:-$top/build-tsan}; scale=10 ;;
  *) echo "usage: scripts/sanitize.sh address|thread [CTEST_REGEX]" >&2; exit 2 ;;
esac
jobs=${HU_JOBS:-$(nproc)}
launcher=()
# As in build.sh: a compiler cache makes the instrumented rebuild of another
# checkout cheap.
if command -v ccache >/dev/null 2>&1 && [ -z "${HU_NO_CCACHE:-}" ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
  -DHU_TEST_TIMEOUT_SCALE="$scale" >/dev/null
reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
tsan_options="${TSAN_OPTIONS:-halt_on_error=1}:log_path=$reports/tsan"
# Suppressions are only for what the comment beside each proves false.
if [ -s "$top/scripts/tsan.supp" ]; then tsan_options+=":suppressions=$top/scripts/tsan.supp"; fi
# Set before the build: it runs tools it has just built (hu-rc), under the
# sanitizer too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}:log_path=$reports/asan"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}:log_path=$reports/ubsan"
export TSAN_OPTIONS=$tsan_options
cmake --build "$build" -j "$jobs"
cd "$build"
export HU_BUILD_DIR=$build
status=0
if [ -n "$regex" ]; then
  ctest --output-on-failure -j "$jobs" -R "$regex" || status=$?
else
  ctest --output-on-failure -j "$jobs" || status=$?
fi
found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  for f in $found; do
    echo "== $f"
    cat "$f"
  done
  echo "sanitize: $(echo "$found" | wc -l) process(es) reported" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
