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
convert source.ppm -colorspace CMYK -sampling-factor 2x2 cmyk_22.jpg
cjpeg -grayscale -sample 2x2 source.ppm > grey_22.jpg
cjpeg -rgb source.ppm > rgb.jpg
# Progressive files of 99 scans, which libtiff's JPEG codec still takes, and of 100, which it refuses:
# a DC scan of all three components, then each component's AC coefficients in bands.
scan_script() {
    local count=$1 c i bands
    echo "0,1,2: 0-0, 0, 0;"
    for c in 0 1 2; do
        bands=$(((count - 1) / 3 + (c < (count - 1) % 3 ? 1 : 0)))
        for ((i = 0; i < bands; i++)); do echo "$c: $((1 + i * 63 / bands))-$(((i + 1) * 63 / bands)), 0, 0;"; done
    done
}
for count in 99 100; do
    scan_script "$count" > "scans_$count.txt"
    cjpeg -scans "scans_$count.txt" source.ppm > "scans_$count.jpg"
done

folder="Z:$(tr / '\\' <<<"$work")"
for tool in WriteYcckFile WrapJpegFilesOfFolder; do
    VARNOLT_JPEG_PAGE_DIR="$folder" bash "$VARNOLT_WINE" "$VARNOLT_BUILD/tests/engine_tests.exe" \
        --gtest_also_run_disabled_tests --gtest_filter="JpegTiffPageTool.DISABLED_$tool" > tool.log 2>&1 \
        || { cat tool.log; exit 1; }
done

failures=0
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# Value of a tag's single value in tiffdump's listing, e.g. "StripOffsets (273) LONG (4) 1<8>".
tag_value() { tiffdump "$1" | sed -n "s/^$2 ([0-9]*) [A-Z]* ([0-9]*) 1<\([0-9]*\)>.*/\1/p"; }

for jpg in *.jpg; do
    tif=${jpg%.jpg}.tif
    [ -f "$tif" ] || { fail "$jpg" "no page written"; continue; }
    info=$(tiffinfo "$tif" 2>/dev/null)
    [ "$(tiffinfo "$tif" 2>/dev/null | grep -c 'TIFF Directory at')" = 1 ] || fail "$jpg" "not one page"
    tiffinfo -D "$tif" > /dev/null 2>&1 || fail "$jpg" "page does not read to its end"
    case $jpg in
    cmyk*.jpg | ycck.jpg | grey_22.jpg | scans_100.jpg)
        # Streams that libtiff cannot show as they are: their pixels as ImageMagick shows the file.
        grep -q 'Compression Scheme: LZW' <<<"$info" || fail "$jpg" "not an LZW page"
        differing=$(compare -metric AE "$jpg" "$tif" null: 2>&1 || true)
        [ "$differing" = 0 ] || fail "$jpg" "$differing pixels differ from the file"
        continue ;;
    esac
    grep -q 'Compression Scheme: JPEG' <<<"$info" || fail "$jpg" "not a JPEG page"

    offset=$(tag_value "$tif" StripOffsets)
    count=$(tag_value "$tif" StripByteCounts)
    if [ -z "$offset" ] || [ "$count" != "$(stat -c %s "$jpg")" ]; then
        fail "$jpg" "not one strip of the file's length"
    else
        tail -c +$((offset + 1)) "$tif" | head -c "$count" | cmp -s - "$jpg" || fail "$jpg" "strip differs from the file"
    fi

    case $jpg in
    rgb.jpg)
        grep -q 'Photometric Interpretation: RGB' <<<"$info" || fail "$jpg" "not RGB" ;;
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
