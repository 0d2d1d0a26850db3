#!/usr/bin/env bash
# JPEG streams extracted from JPEG-compressed TIFF pages (new and old style, in strips, with and
# without JPEGTables or interchange-format fields) are standalone JPEG files: djpeg decodes each
# one without a warning, and its pixels are those that libtiff decodes from the page, within one
# per sample (ImageMagick's peak absolute error). A page whose strips carry differing tables of
# their own cannot be one stream and gives none.
set -euo pipefail
: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

folder="Z:$(tr / '\\' <<<"$work")"
VARNOLT_JPEG_EXTRACT_DIR="$folder" bash "$VARNOLT_WINE" "$VARNOLT_BUILD/tests/engine_tests.exe" \
    --gtest_also_run_disabled_tests --gtest_filter='*JpegExtractTool.*' > tool.log 2>&1 \
    || { cat tool.log; exit 1; }

failures=0
checked=0
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

for jpg in *.jpg; do
    name=${jpg%.jpg}
    reference=
    for candidate in "$name".pgm "$name".ppm; do
        [ -f "$candidate" ] && reference=$candidate
    done
    [ -n "$reference" ] || { fail "$jpg" "no reference pixels"; continue; }
    checked=$((checked + 1))
    case $name in
    nostream_*) # pages that cannot be one stream: the callers copy them raw
        [ -s "$jpg" ] && fail "$jpg" "a stream where none can be made"
        continue ;;
    esac
    [ -s "$jpg" ] || { fail "$jpg" "no stream"; continue; }
    [ "$(head -c 2 "$jpg" | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "$jpg" "does not start with FF D8"
    [ "$(tail -c 2 "$jpg" | od -An -tx1 | tr -d ' ')" = ffd9 ] || fail "$jpg" "does not end with FF D9"
    if ! djpeg -pnm "$jpg" > decoded.pnm 2> djpeg.err; then
        fail "$jpg" "djpeg: $(cat djpeg.err)"
        continue
    fi
    [ -s djpeg.err ] && fail "$jpg" "djpeg warns: $(cat djpeg.err)"
    peak=$(compare -metric PAE "$reference" decoded.pnm null: 2>&1 || true)
    # "N (fraction)": N on ImageMagick's 16-bit scale, where one 8-bit step is 257.
    value=${peak%% *}
    [ -n "${JPEG_EXTRACT_VERBOSE:-}" ] && echo "$jpg $peak"
    if ! [[ "$value" =~ ^[0-9.]+$ ]] || awk -v v="$value" 'BEGIN { exit !(v > 257) }'; then
        fail "$jpg" "pixels differ from libtiff's: $peak"
    fi
done

echo "jpeg_extract: $checked streams checked, $failures failures"
[ "$checked" -ge 10 ] && [ "$failures" = 0 ]
