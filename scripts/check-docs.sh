#!/usr/bin/env bash
# Runs the steps of the README's tour and of the pages in docs/, each page in
# a fresh unit, and fails when a step's output differs from the page.
#
# A page's steps are its ```console blocks. In a block, a line "$ CMD" is a
# step. A page's steps run one after the other in one bash, as a reader
# types them into one shell (a `cd` or a variable of a step holds for the
# steps after it), started at the top of the tree with the built tools on
# PATH and HU_UNIT set to the page's unit (which is started from a folder of this
# run's own, not the tree: a file a step names is the step's, wherever the
# unit was started); the lines after it, up to the next step,
# are lines its output must hold, in that order (other lines may come in
# between; "..." in a line stands for any text).
# After each step the unit is given time to settle (`hu idle`).
# The tools are on PATH as the README puts them, nothing more. A page's
# files under /tmp/ (pictures, cards) go to this run's own folder instead,
# in the steps and in the lines they print, so that two runs share none.
# A comment "<!-- unit: ARGS -->" gives the page's `hu start` arguments; a
# comment "<!-- unit: none -->" runs its steps without starting a unit.
#
# Editions differ in their buttons and in some of their behaviour. A page
# runs in one edition: CHECK_DOCS_EDITION's, else the one its unit line
# names, else the default; CHECK_DOCS_EDITION does not move a page whose
# unit line names an edition other than the default (a DMB page stays in a
# DMB edition). Where an edition differs, the page says so:
# - "<!-- edition: WORD -->" (or "<!-- edition: not WORD -->") before a
#   ```console block: the block holds only in editions whose name holds WORD
#   (or does not);
# - a step "$ CMD  # WORD: OTHER": in editions whose name holds WORD the
#   reader types OTHER instead (a button in another place).
#
# usage: scripts/check-docs.sh [PAGE.md ...]   (default: README.md docs/*.md)
# CHECK_DOCS_SHOW=1 prints every step's output; CHECK_DOCS_EDITION=NAME runs
# the pages in edition NAME.
# Uses the built tree as it is (run ./scripts/build.sh first).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${HU_BUILD_DIR:-$top/build}
cd "$top"
if [ ! -x "$build/tools/hu/hu" ]; then
  echo "check-docs: $build/tools/hu/hu is not built; run ./scripts/build.sh first" >&2
  exit 2
fi
export PATH="$build/tools/hu:$PATH"
work=$(mktemp -d /tmp/hu-docs.XXXXXX)
mkdir -p "$work/tmp"
trap 'export HU_UNIT="$work/unit"; { hu stop --cut || hu stop; } >/dev/null 2>&1; rm -rf "$work"' EXIT

pages=("$@")
[ ${#pages[@]} -gt 0 ] || pages=(README.md docs/*.md)

# Matches the expected lines against the output, in order.
matches() {  # expected-file output-file
  local want got line pos=0
  mapfile -t got <"$2"
  while IFS= read -r want; do
    local found=0 pat
    # "..." stands for any text; every other character for itself.
    pat=$(printf '%s' "$want" | sed -e 's/[][\\*?]/\\&/g' -e 's/\.\.\./*/g')
    while [ $pos -lt ${#got[@]} ]; do
      line=${got[$pos]%"${got[$pos]##*[![:space:]]}"}
      pos=$((pos + 1))
      [[ $line == $pat ]] && found=1 && break
    done
    if [ $found -eq 0 ]; then
      echo "    missing: $want"
      return 1
    fi
  done <"$1"
  return 0
}

default_edition=$(hu editions | awk '/\(default\)$/ { print $1 }')
edition_wanted=${CHECK_DOCS_EDITION:-}
if [ -n "$edition_wanted" ] && ! hu editions | awk 'NR > 1 { print $1 }' | grep -qx -- "$edition_wanted"; then
  echo "check-docs: no edition named $edition_wanted (hu editions lists them)" >&2
  exit 2
fi

# Whether a block marked `mark` ("WORD", "not WORD" or "") holds in `edition`.
holds_in() {  # mark edition
  case $1 in
    "") return 0 ;;
    "not "*) [[ $2 != *"${1#not }"* ]] ;;
    *) [[ $2 == *"$1"* ]] ;;
  esac
}

failed=0
checked=0
for page in "${pages[@]}"; do
  args=$(sed -n 's/^<!-- unit: \(.*\) -->$/\1/p' "$page" | head -n 1)
  # The page's edition, and its unit's start in it.
  edition=$(sed -n 's/.*--edition \([A-Za-z0-9_]*\).*/\1/p' <<<"$args")
  if [ "$args" != none ] && [ -n "$edition_wanted" ] && { [ -z "$edition" ] || [ "$edition" = "$default_edition" ]; }; then
    args="$(sed 's/--edition [A-Za-z0-9_]*//' <<<"$args") --edition $edition_wanted"
    edition=$edition_wanted
  fi
  [ "$args" != none ] || edition=$edition_wanted
  [ -n "$edition" ] || edition=$default_edition
  # Steps: one record per step, the command, the edition mark of its block,
  # the command the page gives for other editions, then its expected lines.
  rm -rf "$work/steps" && mkdir -p "$work/steps"
  awk -v dir="$work/steps" '
    /^<!-- edition: .* -->[[:space:]]*$/ { mark = $0; sub(/^<!-- edition: /, "", mark); sub(/ -->[[:space:]]*$/, "", mark); next }
    /^```console[[:space:]]*$/ { inblock = 1; blockmark = mark; mark = ""; next }
    /^```/ && inblock { inblock = 0; next }
    inblock && /^\$ / {
      n++; f = sprintf("%s/%03d", dir, n); cmd = substr($0, 3); other = ""
      if (match(cmd, /  # [A-Za-z0-9_]+: /)) { other = substr(cmd, RSTART + 4); cmd = substr(cmd, 1, RSTART - 1) }
      print cmd > (f ".cmd"); printf "%s", blockmark > (f ".mark"); printf "%s", other > (f ".other"); printf "" > (f ".want"); next
    }
    inblock && n { print > (f ".want") }
  ' "$page"
  for f in "$work/steps"/*.cmd "$work/steps"/*.other "$work/steps"/*.want; do
    [ -e "$f" ] && sed -i "s|/tmp/|$work/tmp/|g" "$f"
  done
  ls "$work/steps"/*.cmd >/dev/null 2>&1 || continue
  export HU_UNIT="$work/unit"
  { hu stop --cut || hu stop; } >/dev/null 2>&1
  rm -rf "$work/unit"
  if [ "$args" != none ]; then
    # shellcheck disable=SC2086
    if ! (cd "$work/tmp" && hu start $args) >"$work/start.out" 2>&1; then
      echo "$page: hu start $args failed:"; sed 's/^/    /' "$work/start.out"
      failed=$((failed + 1)); continue
    fi
  fi
  page_failed=0
  # The page's shell: each step is sourced in it, its output to a file of
  # its own, and a line back says that it is done.
  coproc PAGE_SHELL { exec bash --norc --noprofile 2>/dev/null; }
  to_shell=${PAGE_SHELL[1]} from_shell=${PAGE_SHELL[0]} shell_pid=$PAGE_SHELL_PID
  for cmd in "$work/steps"/*.cmd; do
    holds_in "$(cat "${cmd%.cmd}.mark")" "$edition" || continue
    # "WORD: OTHER": the command of the editions whose name holds WORD.
    other=$(cat "${cmd%.cmd}.other")
    if [ -n "$other" ] && [[ $edition == *"${other%%: *}"* ]]; then
      printf '%s\n' "${other#*: }" >"$cmd"
    fi
    step=$(cat "$cmd")
    printf '. %q </dev/null >%q 2>&1; echo "step done"\n' "$cmd" "$work/out" >&"$to_shell"
    if ! IFS= read -r done <&"$from_shell" || [ "$done" != "step done" ]; then
      echo "$page: \$ $step"
      echo "    the page's shell ended at this step (an exit?)"
      page_failed=1
      break
    fi
    [ "$args" = none ] || hu idle --timeout 20000 >/dev/null 2>&1
    checked=$((checked + 1))
    if [ -n "${CHECK_DOCS_SHOW:-}" ]; then echo "\$ $step"; sed 's/^/  | /' "$work/out"; fi
    if ! matches "${cmd%.cmd}.want" "$work/out" >"$work/why"; then
      echo "$page: \$ $step"
      cat "$work/why"
      echo "    output was:"; sed 's/^/      /' "$work/out" | head -n 40
      page_failed=1
      break
    fi
  done
  exec {to_shell}>&- {from_shell}<&-
  wait "$shell_pid" 2>/dev/null
  [ "$args" = none ] || { hu stop --cut || hu stop; } >/dev/null 2>&1
  if [ $page_failed -ne 0 ]; then failed=$((failed + 1)); elif [ "$args" = none ]; then echo "$page: ok"; else echo "$page: ok (edition $edition)"; fi
done
echo "check-docs: $checked steps run, ${#pages[@]} pages, $failed failed"
[ $failed -eq 0 ]
