#!/usr/bin/env bash
# Installs what is missing, builds Varnolt and starts it under Wine with Wine's X11 driver and the
# CJK font, in a private prefix inside the build folder (<build>/wineprefix-x11; ~/.wine is never
# used). On a desktop the window opens on the display; the script ends when the program does.
# Without a display it says so, starts the program on a virtual X display, saves a picture of the
# open window, closes the program and ends with 0.
# Usage: scripts/run.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
bash "$here/build.sh" "$build" Varnolt
build=$(cd "$build" && pwd) # Wine wants an absolute prefix path
program="$build/Varnolt.exe"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    export VARNOLT_WINEPREFIX="$build/wineprefix-x11" VARNOLT_WINE_DISPLAY=1
    echo "run: starting Varnolt on display $DISPLAY"
    exec bash "$here/wine-run.sh" "$program"
fi

echo "run: no display to show the window on (DISPLAY is empty or unreachable);"
echo "run: starting Varnolt on a virtual X display and taking a picture of its window instead"
shot="$build/Varnolt-screenshot.png"
SCREENSHOT_WAIT_TITLE=Varnolt bash "$here/screenshot.sh" "$shot" "$program" >/dev/null
echo "run: Varnolt ran and was closed again; the picture of its window is $shot"
