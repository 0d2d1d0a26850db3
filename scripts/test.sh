#!/usr/bin/env bash
# Sets everything up, builds the program and its tests, and runs every test under Wine.
# Usage: scripts/test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
. "$here/common.sh"

bash "$here/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DVARNOLT_DEPS_PREFIX="$VARNOLT_DEPS_PREFIX" >/dev/null
cmake --build "$build" -j"$(nproc)"

export WINEPREFIX="$build/wineprefix"
bash "$here/wine-prefix.sh" "$WINEPREFIX"
# One wine server for the whole run saves a start-up per test program.
WINEDEBUG=-all wineserver -p 2>/dev/null || true
status=0
(cd "$build" && ctest --output-on-failure -j"$(nproc)") || status=$?
wineserver -k 2>/dev/null || true
exit $status
