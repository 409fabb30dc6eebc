#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or
# $HU_FUZZ_BUILD_DIR) and runs each for N seconds (default 60):
#   ./scripts/fuzz.sh [SECONDS] [TARGET...]
# Findings (crash-*, leak-*, timeout-*) are left in build-fuzz/findings/;
# each target starts from its seeds in the tree (fuzz/corpus/NAME/ beside
# its source) and its corpus grows in build-fuzz/corpus/NAME/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_FUZZ_BUILD_DIR:-$top/build-fuzz}
jobs=${HU_JOBS:-$(nproc)}
seconds=${1:-60}
shift || true
# libFuzzer takes a time it cannot read for none at all: it would never end.
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz: SECONDS must be a whole number of seconds above 0, not '$seconds'" >&2
  echo "usage: scripts/fuzz.sh [SECONDS] [TARGET...]" >&2
  exit 2
fi
# A target named that does not exist would be skipped, and the run pass.
# The names are the build system's own (targets declared in loops and
# functions too), asked of a configure that needs no clang and builds
# nothing.
if [ $# -gt 0 ]; then
  "$top/scripts/install-deps.sh"
  list=$(mktemp -d /tmp/hu-fuzz-list.XXXXXX)
  trap 'rm -rf "$list"' EXIT
  if ! cmake -S "$top" -B "$list" -G Ninja -DHU_FUZZ_LIST=ON -DHU_TESTS=OFF >"$list/configure.log" 2>&1; then
    echo "fuzz: the build system could not say which targets it has:" >&2
    tail -n 20 "$list/configure.log" >&2
    exit 1
  fi
  declared=$(cat "$list/fuzz-targets.txt")
  for want in "$@"; do
    if ! grep -qx -- "$want" <<<"$declared"; then
      echo "fuzz: no target named $want; the targets:" $declared >&2
      exit 2
    fi
  done
fi

# clang and its libFuzzer come with the clang package; installed here, not by
# the test command, which does not need them.
if ! command -v clang++ >/dev/null 2>&1; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq clang
fi
"$top/scripts/install-deps.sh"

# Build tools (hu-rc) run instrumented during the build, as the targets do:
# both read the suppressions, each of which says why it is no leak.
export LSAN_OPTIONS=suppressions=$top/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DHU_FUZZ=ON -DHU_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Every target named *_fuzz, whichever folder defines it.
mapfile -t names < <(ninja -C "$build" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): phony$/\1/p' |
  grep -v '^cmake_object_order_depends_target_' | sort -u)
[ ${#names[@]} -gt 0 ] || { echo "fuzz: no *_fuzz targets"; exit 1; }
for want in "$@"; do
  printf '%s\n' "${names[@]}" | grep -qx -- "$want" || { echo "fuzz: $want is not a target of this build" >&2; exit 2; }
done
cmake --build "$build" -j "$jobs" --target "${names[@]}"
targets=()
for n in "${names[@]}"; do
  t=$(find "$build" -type f -name "$n" -perm -u+x | head -1)
  [ -n "$t" ] || { echo "fuzz: $n was not built"; exit 1; }
  targets+=("$t")
done

mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then continue; fi
  mkdir -p "$build/corpus/$name"
  # The target's seeds (valid inputs kept in the tree, fuzz/corpus/NAME/
  # beside its source) are read, never written: new inputs go to the build.
  seeds=()
  while IFS= read -r d; do seeds+=("$d"); done < <(find "$top" -path "$top/build*" -prune -o \
    -type d -path "*/fuzz/corpus/$name" -print)
  [ ${#seeds[@]} -gt 0 ] || echo "fuzz: $name has no seed corpus"
  echo "fuzz: $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -artifact_prefix="$build/findings/$name-" \
    "$build/corpus/$name" "${seeds[@]}" >"$build/findings/$name.log" 2>&1 &
  pid=$!
  if ! wait $pid; then
    echo "fuzz: $name FOUND A FAULT (see $build/findings/$name.log)"
    status=1
  fi
  # A run that crashed had no exit handler to remove its unit folder.
  rm -rf /tmp/hu-fuzz-"$pid"-*
  # Coverage reached: the last status line of the run.
  grep -E '^#[0-9]+' "$build/findings/$name.log" | tail -1 | sed "s/^/fuzz: $name: /"
done
exit $status
