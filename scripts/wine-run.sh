#!/usr/bin/env bash
# Runs a Windows program under Wine with the build folder's private prefix.
# The prefix is <build>/wineprefix, where <build> is the nearest folder above the program that holds
# CMakeCache.txt (or $VARNOLT_WINEPREFIX). It is made on first use; ~/.wine is never touched.
# A program that crashes (Wine reports an unhandled exception, in it or in a process it started)
# ends this script with status 70, whatever status Wine's debugger left it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { echo "usage: wine-run.sh PROGRAM.exe [ARGS...]" >&2; exit 2; }

find_build_dir() {
    local d
    d=$(cd "$(dirname "$1")" && pwd)
    while [ "$d" != "/" ]; do
        [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return; }
        d=$(dirname "$d")
    done
    echo "wine-run: no build folder above $1" >&2
    exit 2
}

if [ -z "${VARNOLT_WINEPREFIX:-}" ]; then
    VARNOLT_WINEPREFIX="$(find_build_dir "$1")/wineprefix"
fi
export WINEPREFIX="$VARNOLT_WINEPREFIX"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
bash "$here/wine-prefix.sh" "$WINEPREFIX"

wine_bin=$(command -v wine64 || true)
[ -n "$wine_bin" ] || wine_bin=/usr/lib/wine/wine64
[ -x "$wine_bin" ] || wine_bin=wine
crash_status=70
messages=$(mktemp /tmp/varnolt-wine-run.XXXXXX)
# The program's error output goes to a file first, then to our caller: a pipe would be held open by
# the wine server when this run starts it.
replay() { cat "$messages" >&2 2>/dev/null; rm -f "$messages"; }
trap replay EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
status=0
"$wine_bin" "$@" 2>"$messages" || status=$?
if grep -q -a -e '^wine: Unhandled' -e 'CRASH: exception' "$messages"; then
    echo "wine-run: $1 crashed (status $status)" >>"$messages"
    exit $crash_status
fi
exit $status
