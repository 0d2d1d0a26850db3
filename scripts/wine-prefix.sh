#!/usr/bin/env bash
# Makes a private 64-bit Wine prefix once: no Mono/Gecko installers, the null graphics driver unless
# a display is wanted (VARNOLT_WINE_DISPLAY=1), and a CJK font standing in for the dialogs' fonts.
set -euo pipefail
prefix=$1
stamp="$prefix/.varnolt-ready-2"
[ -f "$stamp" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ -f "$stamp" ] && exit 0

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
wine_bin=$(command -v wine64 || true)
[ -n "$wine_bin" ] || wine_bin=/usr/lib/wine/wine64
[ -x "$wine_bin" ] || wine_bin=wine

"$wine_bin" wineboot -i >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true

font=$(ls /usr/share/fonts/truetype/wqy/wqy-microhei.ttc 2>/dev/null || true)
if [ -n "$font" ]; then
    cp "$font" "$prefix/drive_c/windows/Fonts/"
fi
# The dialog templates name their font in Chinese ("宋体"), the system's dialogs in English; all of
# them stand for the CJK font, else static texts would show empty boxes. A registry file holding
# Chinese names has to be UTF-16.
reg="$prefix/varnolt.reg"
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]\r\n'
    if [ "${VARNOLT_WINE_DISPLAY:-0}" = 1 ]; then printf '"Graphics"="x11"\r\n\r\n'; else printf '"Graphics"="null"\r\n\r\n'; fi
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    for f in "SimSun" "NSimSun" "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft YaHei" "SimHei" \
        "宋体" "新宋体" "黑体" "微软雅黑"; do
        printf '"%s"="WenQuanYi Micro Hei"\r\n' "$f"
    done
    printf '\r\n'
} | { printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE; } > "$reg"
"$wine_bin" regedit "$(sed 's|/|\\|g' <<<"Z:$reg")" >/dev/null 2>&1 || true
wineserver -w 2>/dev/null || true
touch "$stamp"
