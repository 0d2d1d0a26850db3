#!/usr/bin/env bash
# Cross-builds libjpeg-turbo, libpng, libtiff and googletest as static mingw-w64 libraries from
# Debian's source packages. Sources are fetched with apt-get through a private source list and
# state folder built from this machine's own apt sources; nothing under /etc/apt is changed.
# The result is cached in $VARNOLT_DEPS_CACHE and reused while its stamp matches.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

stamp_version=3
cache=$VARNOLT_DEPS_CACHE
prefix=$VARNOLT_DEPS_PREFIX
stamp="$prefix/.varnolt-deps-$stamp_version"
[ -f "$stamp" ] && exit 0

apt_dir="$cache/apt"
src_dir="$cache/src"
work_dir="$cache/work"
mkdir -p "$apt_dir/sources.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial" "$src_dir" "$work_dir"

# Same archives as the machine's own lists, with the source type.
make_source_list() {
    rm -f "$apt_dir"/sources.d/*
    : > "$apt_dir/sources.list"
    local f n=0
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        n=$((n + 1))
        sed -E 's/^Types:.*/Types: deb-src/' "$f" > "$apt_dir/sources.d/$n-$(basename "$f")"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        grep -E '^[[:space:]]*deb[[:space:]]' "$f" | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >> "$apt_dir/sources.list" || true
    done
}

apt_private() {
    apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list" \
        -o Dir::Etc::SourceParts="$apt_dir/sources.d" \
        -o Dir::State="$apt_dir/state" -o Dir::State::status=/var/lib/dpkg/status \
        -o Dir::Cache="$apt_dir/cache" -o Debug::NoLocking=1 "$@"
}

apt_cache_private() {
    apt-cache -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/sources.d" \
        -o Dir::State="$apt_dir/state" -o Dir::State::status=/var/lib/dpkg/status -o Dir::Cache="$apt_dir/cache" "$@"
}

fetch_source() { # package -> prints the unpacked folder
    local pkg=$1 dir
    dir=$(find "$src_dir" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
    if [ -z "$dir" ]; then
        # Newest version first; an archive may list a version whose files it no longer serves.
        local v ok=""
        for v in $(apt_cache_private showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV | uniq); do
            if (cd "$src_dir" && apt_private source "$pkg=$v" >/dev/null 2>&1); then ok=1; break; fi
        done
        [ -n "$ok" ] || { echo "build-deps: apt-get source $pkg failed" >&2; exit 1; }
        dir=$(find "$src_dir" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
    fi
    echo "$dir"
}

toolchain="$here/../cmake/mingw-w64.cmake"
cmake_build() { # name source-dir cmake-args...
    local name=$1 srcd=$2; shift 2
    local b="$work_dir/$name"
    rm -rf "$b"
    cmake -S "$srcd" -B "$b" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_C_FLAGS="-fexceptions" -DBUILD_SHARED_LIBS=OFF "$@" >"$b.log" 2>&1 \
        && cmake --build "$b" -j"$(nproc)" >>"$b.log" 2>&1 \
        && cmake --install "$b" >>"$b.log" 2>&1 || { echo "build-deps: $name failed, see $b.log" >&2; tail -30 "$b.log" >&2; exit 1; }
}

echo "build-deps: fetching sources"
make_source_list
apt_private update >/dev/null 2>&1 || { echo "build-deps: apt-get update (private list) failed" >&2; exit 1; }
jpeg_src=$(fetch_source libjpeg-turbo)
png_src=$(fetch_source libpng1.6)
tiff_src=$(fetch_source tiff)
gtest_src=$(fetch_source googletest)

rm -rf "$prefix"
mkdir -p "$prefix"
echo "build-deps: building libjpeg-turbo"
cmake_build jpeg "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF \
    -DWITH_SIMD=OFF -DCMAKE_SYSTEM_PROCESSOR=AMD64
echo "build-deps: building libpng"
cmake_build png "$png_src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_BUILD_ZLIB=OFF -DZLIB_ROOT=/usr/$VARNOLT_HOST
echo "build-deps: building libtiff"
cmake_build tiff "$tiff_src" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dtiff-deprecated=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON -Dpixarlog=ON -Dlzw=ON -Dpackbits=ON \
    -Dccitt=ON -Dthunder=ON -Dnext=ON -Dlogluv=ON -Dmdi=ON \
    -Dzstd=OFF -Dwebp=OFF -Dlzma=OFF -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Djpeg12=OFF -Dcxx=OFF \
    -DZLIB_ROOT=/usr/$VARNOLT_HOST -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a"
echo "build-deps: building googletest"
cmake_build gtest "$gtest_src" -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON

touch "$stamp"
echo "build-deps: done, cached in $prefix"
