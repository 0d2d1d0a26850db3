#!/usr/bin/env bash
# Runs a Windows program under a virtual X display with Wine's X11 driver and saves a picture of
# the screen, so that a person can look at a window with its Chinese text in the CJK font.
#
# Usage: scripts/screenshot.sh OUT.png PROGRAM.exe [ARGS...]
#   SCREENSHOT_WAIT_TITLE=TEXT  take the picture once a window whose title holds TEXT is on the
#                               screen (default: once any window of the program is mapped)
#   SCREENSHOT_DELAY=SECONDS    wait this long after that, for the window to finish painting (default 2)
#   SCREENSHOT_TIMEOUT=SECONDS  give up when no such window shows within this time (default 60)
#   SCREENSHOT_SIZE=WxH         screen size (default 1024x768)
# Example: scripts/screenshot.sh /tmp/sheet.png build/tests/WindowPreview.exe
#          SCREENSHOT_WAIT_TITLE=Varnolt scripts/screenshot.sh /tmp/main.png build/Varnolt.exe
#
# The program runs in a private prefix <build>/wineprefix-x11 (X11 driver, CJK font) made on first
# use, where <build> is the nearest folder above the program holding CMakeCache.txt; ~/.wine is
# never touched. The program is closed after the picture, whatever it was doing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 2 ] || { sed -n '2,17p' "$0" >&2; exit 2; }
out=$1
shift
program=$1
[ -f "$program" ] || { echo "screenshot: no program $program" >&2; exit 2; }

delay=${SCREENSHOT_DELAY:-2}
timeout=${SCREENSHOT_TIMEOUT:-60}
size=${SCREENSHOT_SIZE:-1024x768}
title=${SCREENSHOT_WAIT_TITLE:-}

build=$(cd "$(dirname "$program")" && pwd)
while [ "$build" != "/" ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || { echo "screenshot: no build folder above $program" >&2; exit 2; }
export VARNOLT_WINEPREFIX="$build/wineprefix-x11"
export VARNOLT_WINE_DISPLAY=1

# Xvfb picks a free display and writes its number to the pipe.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
program_pid=
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
        WINEPREFIX="$VARNOLT_WINEPREFIX" wineserver -k 2>/dev/null || true
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    rm -f "$display_file"
}
trap cleanup EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
[ -s "$display_file" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$display_file")"

# Making the prefix takes a while the first time; it happens before the clock starts.
bash "$here/wine-prefix.sh" "$VARNOLT_WINEPREFIX"
bash "$here/wine-run.sh" "$@" >/dev/null 2>&1 &
program_pid=$!

shown() {
    local tree
    tree=$(xwininfo -root -tree 2>/dev/null) || return 1
    if [ -n "$title" ]; then
        grep -qF -- "$title" <<<"$tree"
    else
        grep -qE '^ +0x[0-9a-f]+ "[^"]+": \("[^"]*\.exe"' <<<"$tree"
    fi
}
waited=0
until shown; do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        echo "screenshot: the program ended before its window showed" >&2
        exit 1
    fi
    if [ "$waited" -ge $((timeout * 10)) ]; then
        echo "screenshot: no window after ${timeout}s" >&2
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
sleep "$delay"
import -window root "$out"
echo "screenshot: $out"
