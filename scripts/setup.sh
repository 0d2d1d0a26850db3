#!/usr/bin/env bash
# Installs what the build needs and cross-builds the image libraries for mingw-w64.
# Safe to run again: packages already present and dependencies already cached are skipped.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=scripts/common.sh
. "$here/common.sh"

install_packages() {
    local pkgs=(cmake ninja-build make pkg-config dpkg-dev xz-utils ca-certificates
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
        mingw-w64-x86-64-dev libz-mingw-w64-dev
        wine wine64 xvfb xauth x11-utils fonts-wqy-microhei
        imagemagick libtiff-tools libjpeg-turbo-progs python3 diffutils)
    local missing=()
    for p in "${pkgs[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "setup: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_packages
bash "$here/build-deps.sh"
