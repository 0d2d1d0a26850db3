#!/usr/bin/env bash
# Sets everything up, builds the program and its tests, and runs every test under Wine.
# Usage: scripts/test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
mkdir -p "$build"
build=$(cd "$build" && pwd) # Wine wants an absolute prefix path
. "$here/common.sh"

bash "$here/build.sh" "$build"

export WINEPREFIX="$build/wineprefix"
bash "$here/wine-prefix.sh" "$WINEPREFIX"
# One wine server for the whole run saves a start-up per test program.
# Its system processes (services.exe, winedevice) are started here, away from ctest's output pipes:
# started by a test they would inherit that test's pipe and ctest would wait on them forever.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineserver -p 2>/dev/null || true
"$(command -v wine64 || echo /usr/lib/wine/wine64)" wineboot </dev/null >/dev/null 2>&1 || true
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=$?
wineserver -k 2>/dev/null || true
exit $status
