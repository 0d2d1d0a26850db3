#!/usr/bin/env bash
# BMP, GIF and PNG files made by ImageMagick, merged into TIFF pages by varnolt_bench, and every
# page checked against ImageMagick's own decoding of its source: the same pixels (GIF frames as
# composed on their screen, transparency shown on white), the page layout libtiff's tiffinfo
# reports, and "文件损坏" logged for damaged files that still give pages.
set -euo pipefail

: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"
work=$(mktemp -d /tmp/varnolt_image_pages.XXXXXX)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
echo "work folder: $work"
cd "$work"
# A copy of the driver of our own, so that its log (beside the program) is ours alone.
cp "$VARNOLT_BUILD/varnolt_bench.exe" .
export VARNOLT_WINEPREFIX="${VARNOLT_WINEPREFIX:-$VARNOLT_BUILD/wineprefix}"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
win() { printf 'Z:%s' "${1//\//\\}"; }
# merge OUTPUT SOURCE: the source alone in a folder, merged by the merge page's action with every type on.
# What the driver and Wine said stays in merge.out, for a failure to show.
merge() {
    rm -rf "$work/merge_in" && mkdir "$work/merge_in" && cp "$work/$2" "$work/merge_in/"
    bash "$VARNOLT_WINE" "$work/varnolt_bench.exe" merge "$(win "$work/merge_in")" "$(win "$work/$1")" 1 0 jbpg \
        >"$work/merge.out" 2>&1
}
log_text() { [ -f varnolt_bench_log.txt ] && iconv -f UTF-16 -t UTF-8 varnolt_bench_log.txt || true; }
pages() { tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory' || true; }
tag_line() { tiffinfo "$1" 2>/dev/null | grep -m1 "$2" | sed 's/^ *//' || true; }

# Pixels of each frame as ImageMagick shows it on white, and of each page, as 8-bit RGB PNGs.
reference_frames() { convert "$1" -coalesce -background white -alpha remove -alpha off -depth 8 "ref_%d.png"; }
page_frames() { convert "$1" -alpha off -depth 8 "page_%d.png"; }
# Differing pixels; fuzz for sources whose samples are not 8 bits (16-bit, 5- and 6-bit fields).
pixel_diff() { compare -quiet -metric AE -fuzz "$3" "$1" "$2" null: 2>&1 >/dev/null || true; }

# check NAME SOURCE FRAMES [FUZZ]: merge, then compare every page with its frame.
check() {
    local name=$1 src=$2 frames=$3 fuzz=${4:-0} out="$1.tif" i diff
    rm -f ref_*.png page_*.png "$out" varnolt_bench_log.txt
    merge "$out" "$src" || fail "$name: the merge reported a failure (status $?): $(tail -3 "$work/merge.out" | tr '\n' '|')"
    [ "$(pages "$out")" = "$frames" ] || { fail "$name: $(pages "$out") pages, $frames expected"; return; }
    reference_frames "$src"
    page_frames "$out"
    for ((i = 0; i < frames; i++)); do
        diff=$(pixel_diff "ref_$i.png" "page_$i.png" "$fuzz")
        [ "$diff" = "0" ] || fail "$name: page $((i + 1)) differs from its source in $diff pixels"
    done
}

expect_tag() { # NAME FILE TEXT: tiffinfo shows a line containing TEXT
    tiffinfo "$2" 2>/dev/null | grep -q -- "$3" || fail "$1: tiffinfo does not show \"$3\""
}

# --- BMP ------------------------------------------------------------------------------------------
convert -size 61x37 gradient:navy-orange -type TrueColor bmp24.bmp
convert -size 61x37 gradient:navy-orange -colors 200 -type Palette bmp8.bmp
convert -size 61x37 gradient:navy-orange -colors 200 -type Palette -compress none bmp8_plain.bmp
convert -size 61x37 gradient:navy-orange -colors 16 -type Palette BMP3:bmp4.bmp
convert -size 61x37 pattern:checkerboard -monochrome bmp1.bmp
convert -size 61x37 gradient:navy-orange -type TrueColor -define bmp:subtype=RGB565 bmp565.bmp
convert -size 61x37 gradient:navy-orange -type TrueColor -define bmp:subtype=RGB555 bmp555.bmp
convert -size 61x37 gradient:navy-orange \( -size 61x37 gradient:white-black \) -alpha off \
    -compose CopyOpacity -composite -type TrueColorAlpha bmp32a.bmp
convert -size 40x30 xc:yellow -fill blue -draw 'circle 20,15 25,20' -flip -define bmp:top-down=true topdown.bmp 2>/dev/null ||
    convert -size 40x30 xc:yellow -fill blue -draw 'circle 20,15 25,20' topdown.bmp

check bmp24 bmp24.bmp 1
expect_tag bmp24 bmp24.tif "RGB color"
expect_tag bmp24 bmp24.tif "LZW"
check bmp8_rle bmp8.bmp 1
check bmp8 bmp8_plain.bmp 1
expect_tag bmp8 bmp8.tif "palette color"
check bmp4 bmp4.bmp 1
expect_tag bmp4 bmp4.tif "Bits/Sample: 4"
check bmp1 bmp1.bmp 1
expect_tag bmp1 bmp1.tif "CCITT Group 4"
expect_tag bmp1 bmp1.tif "min-is-white"
check bmp565 bmp565.bmp 1 1%
check bmp555 bmp555.bmp 1 1%
check topdown topdown.bmp 1
# A palette of 256 colours declared, 48 stored: the pixels' offset points into the declared
# palette. The page shows what ImageMagick shows (the picture uses only the stored colours).
put16() { printf "$(printf '\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8)))" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }
convert -size 61x37 gradient:navy-orange -colors 100 -type Palette -compress none BMP3:bmp8_v3.bmp
{ head -c $((54 + 4 * 48)) bmp8_v3.bmp; tail -c +$((54 + 4 * 256 + 1)) bmp8_v3.bmp; } > bmp_offset_in_palette.bmp
put16 bmp_offset_in_palette.bmp 2 "$(stat -c %s bmp_offset_in_palette.bmp)"
put16 bmp_offset_in_palette.bmp 10 $((54 + 4 * 48))
check bmp_offset_in_palette bmp_offset_in_palette.bmp 1
# The whole palette stored and the pixels after it, but an offset that points into the palette: the
# page shows the picture, not palette entries drawn as its first rows.
cp bmp8_v3.bmp bmp_offset_wrong.bmp
put16 bmp_offset_wrong.bmp 10 $((54 + 4 * 48))
rm -f bmp_offset_wrong.tif ref_*.png page_*.png
merge bmp_offset_wrong.tif bmp_offset_wrong.bmp || fail "bmp_offset_wrong: the merge reported a failure"
reference_frames bmp8_v3.bmp
page_frames bmp_offset_wrong.tif
[ "$(pixel_diff ref_0.png page_0.png 0)" = 0 ] || fail "bmp_offset_wrong: the page differs from the picture"
# Two colours with a colour among them keep their colours, on a palette page; a dark and a light
# grey (the checkerboard's own) stay a black and white Group 4 page.
convert -size 61x37 pattern:checkerboard -monochrome -colorspace sRGB -fill red -opaque black -type Palette BMP3:bmp1_red.bmp
check bmp1_red bmp1_red.bmp 1
expect_tag bmp1_red bmp1_red.tif "Bits/Sample: 1"
expect_tag bmp1_red bmp1_red.tif "palette color"
convert -size 61x37 pattern:checkerboard -type Palette BMP3:bmp1_greys.bmp
rm -f bmp1_greys.tif
merge bmp1_greys.tif bmp1_greys.bmp || fail "bmp1_greys: the merge reported a failure"
expect_tag bmp1_greys bmp1_greys.tif "CCITT Group 4"

# 32 bits with alpha: the page holds red, green, blue and the alpha values as they are.
rm -f bmp32a.tif
merge bmp32a.tif bmp32a.bmp || fail "bmp32a: the merge reported a failure"
expect_tag bmp32a bmp32a.tif "Samples/Pixel: 4"
convert bmp32a.bmp -alpha off -depth 8 rgb:src_rgb.raw
convert bmp32a.bmp -alpha extract -depth 8 gray:src_alpha.raw
convert bmp32a.tif -alpha off -depth 8 rgb:page_rgb.raw 2>/dev/null || true
cmp -s src_rgb.raw page_rgb.raw || fail "bmp32a: the page's colours differ from the source's"
convert bmp32a.tif -alpha extract -depth 8 gray:page_alpha.raw 2>/dev/null || true
cmp -s src_alpha.raw page_alpha.raw || fail "bmp32a: the page's alpha differs from the source's"

# --- GIF ------------------------------------------------------------------------------------------
convert -size 50x40 gradient:red-blue -colors 64 gif64.gif
convert -size 50x40 gradient:red-blue -colors 64 -interlace GIF gif_interlaced.gif
convert -size 50x40 xc:none -fill green -draw 'circle 25,20 25,5' -fill red -draw 'rectangle 0,0 10,10' gif_transparent.gif
convert -size 50x40 pattern:checkerboard -monochrome gif2.gif
# An animation whose later frames are smaller than the screen, with each kind of disposal.
convert -size 60x40 xc:skyblue -fill navy -draw 'rectangle 5,5 30,30' base.png
convert -size 20x16 xc:orange part1.png
convert -size 20x16 xc:none -fill purple -draw 'circle 10,8 10,2' part2.png
convert -size 12x12 xc:lime part3.png
convert -dispose none base.png -dispose background -page +30+10 part1.png \
    -dispose previous -page +5+5 part2.png -dispose none -page +40+25 part3.png \
    -loop 0 animation.gif
# Many small frames over one background: each page is the whole screen as composed so far.
convert -size 30x20 xc:green small.png
frames=()
for i in $(seq 1 40); do frames+=(-page "+$((i % 30))+$((i % 20))" small.png); done
convert -size 60x40 gradient:red-blue -colors 64 -page +0+0 "${frames[@]}" many_frames.gif
check many_frames many_frames.gif 41
check gif64 gif64.gif 1
expect_tag gif64 gif64.tif "palette color"
check gif_interlaced gif_interlaced.gif 1
check gif_transparent gif_transparent.gif 1
check gif2 gif2.gif 1
convert -size 50x40 pattern:checkerboard -monochrome -colorspace sRGB -fill navy -opaque white -type Palette gif2_colour.gif
check gif2_colour gif2_colour.gif 1
expect_tag gif2_colour gif2_colour.tif "palette color"
check animation animation.gif 4
[ "$(tiffinfo animation.tif 2>/dev/null | grep -c 'Resolution: 96, 96 pixels/inch')" = 4 ] ||
    fail "animation: not every page is at 96 dpi"

# --- PNG ------------------------------------------------------------------------------------------
convert -size 70x45 gradient:black-white -depth 8 -type Grayscale png_grey8.png
convert -size 70x45 gradient:black-white -depth 16 -type Grayscale png_grey16.png
convert -size 70x45 gradient:black-white -depth 4 -type Grayscale PNG8:png_grey4.png 2>/dev/null ||
    convert -size 70x45 gradient:black-white -depth 4 png_grey4.png
convert -size 70x45 pattern:checkerboard -monochrome png_grey1.png
convert -size 70x45 gradient:navy-orange -type TrueColor PNG24:png_rgb.png
convert -size 70x45 gradient:navy-orange -depth 16 -type TrueColor PNG48:png_rgb16.png
convert -size 70x45 gradient:navy-orange -colors 30 PNG8:png_palette.png
convert -size 70x45 gradient:navy-orange -type TrueColor -interlace PNG PNG24:png_interlaced.png
convert -size 70x45 gradient:navy-orange -density 300 -units PixelsPerInch PNG24:png_300dpi.png
check png_grey8 png_grey8.png 1
expect_tag png_grey8 png_grey8.tif "min-is-black"
expect_tag png_grey8 png_grey8.tif "Predictor: horizontal differencing"
check png_grey16 png_grey16.png 1 1%
check png_grey4 png_grey4.png 1
check png_grey1 png_grey1.png 1
convert -size 70x45 pattern:checkerboard -monochrome -colorspace sRGB -fill red -opaque white -type Palette PNG8:png_red1.png
check png_red1 png_red1.png 1
expect_tag png_red1 png_red1.tif "palette color"
check png_rgb png_rgb.png 1
check png_rgb16 png_rgb16.png 1 1%
check png_palette png_palette.png 1
check png_interlaced png_interlaced.png 1
check png_300dpi png_300dpi.png 1
expect_tag png_300dpi png_300dpi.tif "Resolution: 300, 300 pixels/inch"

# --- damaged files ----------------------------------------------------------------------------------
# A PNG cut off in its image data: a page with the rows that arrived, and the file logged damaged.
convert -size 200x150 plasma:fractal -seed 7 PNG24:png_full.png 2>/dev/null ||
    convert -size 200x150 gradient:red-blue PNG24:png_full.png
head -c $(($(stat -c %s png_full.png) / 2)) png_full.png > png_cut.png
rm -f png_cut.tif varnolt_bench_log.txt
status=0
merge png_cut.tif png_cut.png || status=$?
[ "$status" = 1 ] || fail "png_cut: the merge ended with status $status, not 1 (a file logged)"
[ "$(pages png_cut.tif)" = 1 ] || fail "png_cut: no page"
log_text | grep -q "文件损坏" || fail "png_cut: not logged as damaged"
convert png_full.png -crop 200x10+0+0 -depth 8 rgb:top_src.raw
convert png_cut.tif -crop 200x10+0+0 -depth 8 rgb:top_page.raw 2>/dev/null || true
cmp -s top_src.raw top_page.raw || fail "png_cut: the rows that arrived differ from the source"

# Half a BMP and half a GIF: pages with what arrived, and the files logged damaged; a BMP cut in
# its header gives no page.
expect_damaged() { # NAME FILE
    local status=0
    rm -f "$1.tif" varnolt_bench_log.txt
    merge "$1.tif" "$2" || status=$?
    [ "$status" = 1 ] || fail "$1: the merge ended with status $status, not 1 (a file logged)"
    [ "$(pages "$1.tif")" -ge 1 ] || fail "$1: no page"
    log_text | grep -q "文件损坏" || fail "$1: not logged as damaged"
}
head -c $(($(stat -c %s bmp24.bmp) / 2)) bmp24.bmp > bmp_cut.bmp
head -c $(($(stat -c %s animation.gif) / 2)) animation.gif > gif_cut.gif
expect_damaged bmp_cut bmp_cut.bmp
expect_damaged gif_cut gif_cut.gif
head -c 40 bmp24.bmp > bmp_cut_header.bmp
rm -f bmp_cut_header.tif varnolt_bench_log.txt
merge bmp_cut_header.tif bmp_cut_header.bmp || true
[ "$(pages bmp_cut_header.tif)" = 0 ] || fail "bmp_cut_header: a page from a cut header"
log_text | grep -q "添加失败" || fail "bmp_cut_header: not logged as failed"

# Hostile and broken inputs: no crash, no hang; the driver comes back with a result.
printf 'GIF89a\xff\xff\xff\xff\x80\x00\x00' > hostile_screen.gif
printf 'BM\x00\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\xff\xff\xff\x7f\xff\xff\xff\x7f\x01\x00\x18\x00' > hostile.bmp
head -c 100 animation.gif > cut.gif
head -c 60 png_rgb.png > cut_header.png
for f in hostile_screen.gif hostile.bmp cut.gif cut_header.png; do
    rm -f hostile.tif
    rm -rf merge_in && mkdir merge_in && cp "$f" merge_in/
    status=0
    timeout 120 bash "$VARNOLT_WINE" "$work/varnolt_bench.exe" merge "$(win "$work/merge_in")" "$(win "$work/hostile.tif")" \
        1 0 jbpg >/dev/null 2>&1 || status=$?
    case $status in 0 | 1) ;; *) fail "$f: the driver ended with status $status" ;; esac
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all image pages match their sources"
