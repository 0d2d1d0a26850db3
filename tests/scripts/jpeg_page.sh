#!/usr/bin/env bash
# JPEG files wrapped as TIFF pages by the engine: the page's one strip is the file byte for byte
# (tiffdump), its fields are those of the file's kind and density (tiffinfo), and the page decodes
# through libtiff (ImageMagick) to the very pixels that djpeg decodes from the file.
set -euo pipefail
: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

convert -size 67x45 gradient:red-blue -swirl 120 source.ppm
convert source.ppm -colorspace Gray source.pgm
cjpeg source.ppm > colour_420.jpg
cjpeg -sample 2x1 source.ppm > colour_422.jpg
cjpeg -sample 1x1 source.ppm > colour_444.jpg
cjpeg -progressive source.ppm > colour_progressive.jpg
cjpeg -grayscale source.ppm > grey_from_colour.jpg
cjpeg source.pgm > grey.jpg
convert source.ppm -density 300 -units PixelsPerInch density_300.jpg
convert source.ppm -density 118 -units PixelsPerCentimeter density_118cm.jpg
convert source.ppm -colorspace CMYK cmyk.jpg

folder="Z:$(tr / '\\' <<<"$work")"
VARNOLT_JPEG_PAGE_DIR="$folder" bash "$VARNOLT_WINE" "$VARNOLT_BUILD/tests/engine_tests.exe" \
    --gtest_also_run_disabled_tests --gtest_filter='JpegTiffPageTool.*' > tool.log 2>&1 \
    || { cat tool.log; exit 1; }

failures=0
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# Value of a tag's single value in tiffdump's listing, e.g. "StripOffsets (273) LONG (4) 1<8>".
tag_value() { tiffdump "$1" | sed -n "s/^$2 ([0-9]*) [A-Z]* ([0-9]*) 1<\([0-9]*\)>.*/\1/p"; }

for jpg in *.jpg; do
    tif=${jpg%.jpg}.tif
    [ -f "$tif" ] || { fail "$jpg" "no page written"; continue; }
    info=$(tiffinfo "$tif" 2>/dev/null)
    grep -q 'Compression Scheme: JPEG' <<<"$info" || fail "$jpg" "not a JPEG page"
    [ "$(tiffinfo "$tif" 2>/dev/null | grep -c 'TIFF Directory at')" = 1 ] || fail "$jpg" "not one page"

    offset=$(tag_value "$tif" StripOffsets)
    count=$(tag_value "$tif" StripByteCounts)
    if [ -z "$offset" ] || [ "$count" != "$(stat -c %s "$jpg")" ]; then
        fail "$jpg" "not one strip of the file's length"
    else
        tail -c +$((offset + 1)) "$tif" | head -c "$count" | cmp -s - "$jpg" || fail "$jpg" "strip differs from the file"
    fi

    case $jpg in
    cmyk.jpg)
        grep -q 'Photometric Interpretation: separated' <<<"$info" || fail "$jpg" "not separated"
        grep -q 'Samples/Pixel: 4' <<<"$info" || fail "$jpg" "not 4 samples"
        continue ;;
    grey*)
        grep -q 'Photometric Interpretation: min-is-black' <<<"$info" || fail "$jpg" "not min-is-black" ;;
    *)
        grep -q 'Photometric Interpretation: YCbCr' <<<"$info" || fail "$jpg" "not YCbCr" ;;
    esac
    case $jpg in
    density_300.jpg) grep -q 'Resolution: 300, 300 pixels/inch' <<<"$info" || fail "$jpg" "not 300 dpi" ;;
    density_118cm.jpg) grep -q 'Resolution: 299.72, 299.72 pixels/inch' <<<"$info" || fail "$jpg" "not 299.72 dpi" ;;
    *) ! grep -q 'Resolution' <<<"$info" || fail "$jpg" "has a resolution" ;;
    esac

    djpeg -pnm "$jpg" > expected.pnm
    convert "$tif" -quiet actual.pnm 2>/dev/null || { fail "$jpg" "page does not decode"; continue; }
    differing=$(compare -metric AE expected.pnm actual.pnm null: 2>&1 || true)
    [ "$differing" = 0 ] || fail "$jpg" "$differing pixels differ"
done

pages=$(ls *.tif | wc -l)
echo "jpeg_page: $pages pages checked, $failures failures"
[ "$failures" = 0 ]
