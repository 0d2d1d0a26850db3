#!/usr/bin/env bash
# Sets everything up and builds the program and its tests.
# Usage: scripts/build.sh [BUILD_DIR] [TARGET...]   (default: build, every target)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build}
shift || true
mkdir -p "$build"
. "$here/common.sh"

bash "$here/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DVARNOLT_DEPS_PREFIX="$VARNOLT_DEPS_PREFIX" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
