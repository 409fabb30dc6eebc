#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the simulated
# unit (default edition, default unit folder) with the launcher.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${HU_BUILD_DIR:-$top/build}
if [ ! -x "$build/tools/hu/hu" ]; then
  echo "run: the launcher is not built yet; nothing to start." >&2
  exit 1
fi
exec "$build/tools/hu/hu" start "$@"
