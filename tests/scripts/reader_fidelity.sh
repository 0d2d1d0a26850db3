#!/usr/bin/env bash
# Files of the kinds that few writers make, merged and split by varnolt_bench, and every page
# decoded by an independent reader (ImageMagick, libtiff's tools) to its source's pixels as that
# source's own reader shows them: GIFs with LZW minimum code sizes above 8, frames running past the
# screen's right edge, animations whose pictures show more than 256 colours; JPEG files of every
# chroma subsampling, some with stray bytes between their marker segments; old-style JPEG pages of
# one tile.
set -euo pipefail

: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"
work=$(mktemp -d /tmp/varnolt_reader_fidelity.XXXXXX)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
echo "work folder: $work"
cd "$work"
# A copy of the driver of our own, so that its log (beside the program) is ours alone.
cp "$VARNOLT_BUILD/varnolt_bench.exe" .
export VARNOLT_WINEPREFIX="${VARNOLT_WINEPREFIX:-$VARNOLT_BUILD/wineprefix}"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
win() { printf 'Z:%s' "${1//\//\\}"; }
bench() { bash "$VARNOLT_WINE" "$work/varnolt_bench.exe" "$@" >/dev/null 2>&1; }
# merge OUTPUT SOURCE: the source alone in a folder, merged by the merge page's action with every type on.
merge() {
    rm -rf "$work/merge_in" && mkdir "$work/merge_in" && cp "$work/$2" "$work/merge_in/"
    bench merge "$(win "$work/merge_in")" "$(win "$work/$1")" 1 0 jbpg
}
log_text() { [ -f varnolt_bench_log.txt ] && iconv -f UTF-16 -t UTF-8 varnolt_bench_log.txt || true; }
pages() { tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory' || true; }
pixel_diff() { compare -quiet -metric AE "$1" "$2" null: 2>&1 >/dev/null || true; }

# The files that no Debian tool writes come from the test programs' fixture writers.
VARNOLT_GIF_FIXTURE_DIR="$(win "$work")" bash "$VARNOLT_WINE" "$VARNOLT_BUILD/tests/imaging_tests.exe" \
    --gtest_also_run_disabled_tests --gtest_filter='*GifFixtureTool.*' >tool.log 2>&1 || { cat tool.log; exit 1; }

# check_gif NAME FRAMES: merge, then compare every page with the frame as ImageMagick composes it
# on its screen, shown on white.
check_gif() {
    local name=$1 frames=$2 i diff
    rm -f ref_*.png page_*.png "$name.tif" varnolt_bench_log.txt
    merge "$name.tif" "$name.gif" || fail "$name: the merge reported a failure"
    [ -z "$(log_text)" ] || fail "$name: logged $(log_text)"
    [ "$(pages "$name.tif")" = "$frames" ] || { fail "$name: $(pages "$name.tif") pages, $frames expected"; return; }
    convert "$name.gif" -coalesce -background white -alpha remove -alpha off -depth 8 "ref_%d.png"
    convert "$name.tif" -alpha off -depth 8 "page_%d.png"
    for ((i = 0; i < frames; i++)); do
        diff=$(pixel_diff "ref_$i.png" "page_$i.png")
        [ "$diff" = "0" ] || fail "$name: page $((i + 1)) differs from its frame in $diff pixels"
    done
}

# --- GIF ------------------------------------------------------------------------------------------
for size in 9 10 11; do check_gif "codesize$size" 1; done
check_gif overhang 2
check_gif many_colours 4
# The picture of more than 256 colours is an RGB page; the others stay palette pages.
photometrics=$(tiffinfo many_colours.tif 2>/dev/null | grep 'Photometric Interpretation' | sed 's/.*: //' | tr '\n' ',')
[ "$photometrics" = "palette color (RGB from colormap),RGB color,palette color (RGB from colormap),palette color (RGB from colormap)," ] ||
    fail "many_colours: pages are $photometrics"

# --- JPEG ---------------------------------------------------------------------------------------
# Stray bytes before the quantisation table: decoders skip them, but they keep libtiff from reading
# the subsampling out of the stream, so the page has to state it.
with_stray_bytes() { python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
at = data.index(b"\xff\xdb")
open(sys.argv[2], "wb").write(data[:at] + b"\x00\xff\x00" + data[at:])' "$1" "$2"; }
# check_jpeg_page NAME TIF SUBSAMPLING: the page states the subsampling and decodes to djpeg's pixels.
check_jpeg_page() {
    local name=$1 tif=$2 diff
    tiffinfo "$tif" 2>/dev/null | grep -q "YCbCr Subsampling: $3\$" || fail "$name: $tif does not state subsampling $3"
    convert "$tif" -quiet page.pnm 2>/dev/null || { fail "$name: $tif does not decode"; return; }
    diff=$(pixel_diff "$name.pnm" page.pnm)
    [ "$diff" = "0" ] || fail "$name: $tif differs from djpeg's pixels in $diff pixels"
}
convert -size 67x45 gradient:red-blue -swirl 120 source.ppm
for sampling in 1x1 2x1 2x2; do
    cjpeg -sample "$sampling" source.ppm >"plain_$sampling.jpg"
    with_stray_bytes "plain_$sampling.jpg" "stray_$sampling.jpg"
    for name in "plain_$sampling" "stray_$sampling"; do
        djpeg -pnm "$name.jpg" >"$name.pnm" 2>/dev/null || true # warns of the stray bytes
        rm -f "$name.tif" varnolt_bench_log.txt
        merge "$name.tif" "$name.jpg" || fail "$name: the merge reported a failure"
        check_jpeg_page "$name" "$name.tif" "${sampling/x/, }"
        # The page's stream, wrapped again by the split.
        rm -rf "split_$name" && mkdir "split_$name"
        bench split "$(win "$work/$name.tif")" "$(win "$work/split_$name")" 0 0 || fail "$name: the split failed"
        check_jpeg_page "$name" "split_$name/1.tif" "${sampling/x/, }"
    done
done

# --- old-style JPEG -------------------------------------------------------------------------------
# Pages of one tile, in grey and in YCbCr of two samplings, and pages in strips beside them. No
# Debian tool writes old-style JPEG, so the engine tests' fixture writer lays them out.
# ImageMagick takes old-style YCbCr for another colour space, so the sources are read by libtiff's
# own tiff2rgba. Pages and .jpg files are read by ImageMagick.
VARNOLT_OJPEG_FIXTURE_DIR="$(win "$work")" bash "$VARNOLT_WINE" "$VARNOLT_BUILD/tests/engine_tests.exe" \
    --gtest_also_run_disabled_tests --gtest_filter='*OjpegFixtureTool.*' >tool.log 2>&1 || { cat tool.log; exit 1; }
for src in ojpeg_*.tif; do
    name=${src%.tif}
    tiff2rgba "$src" "rgba_$name.tif" 2>/dev/null && convert "rgba_$name.tif" -alpha off -depth 8 "$name.ppm" ||
        { fail "$name: libtiff cannot read the source"; continue; }
    rm -f "merged_$name.tif" varnolt_bench_log.txt
    merge "merged_$name.tif" "$src" || fail "$name: the merge reported a failure"
    tiffinfo "merged_$name.tif" 2>/dev/null | grep -q 'Compression Scheme: JPEG$' || fail "$name: the merged page is no JPEG page"
    if convert "merged_$name.tif" -quiet -depth 8 page.ppm 2>/dev/null; then
        diff=$(pixel_diff "$name.ppm" page.ppm)
        [ "$diff" = "0" ] || fail "$name: the merged page differs from the source in $diff pixels"
    else
        fail "$name: the merged page does not decode"
    fi
    for mode in 0 1; do
        rm -rf "split_$name" && mkdir "split_$name"
        bench split "$(win "$work/$src")" "$(win "$work/split_$name")" 0 "$mode" || fail "$name: split mode $mode failed"
        page=$(ls "split_$name"/1.* 2>/dev/null | head -1)
        [ -n "$page" ] || { fail "$name: split mode $mode wrote no page"; continue; }
        if convert "$page" -quiet -depth 8 page.ppm 2>/dev/null; then
            diff=$(pixel_diff "$name.ppm" page.ppm)
            [ "$diff" = "0" ] || fail "$name: split mode $mode: $page differs from the source in $diff pixels"
        else
            fail "$name: split mode $mode: $page does not decode"
        fi
    done
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "every page decodes to its source's pixels"
