#!/usr/bin/env bash
# The pages' start actions on real files, through varnolt_bench (the same code as the buttons): a
# folder of mixed TIFF, JPEG, BMP, PNG and GIF files merged in each sort order and in numbered
# parts, the result split with each digit count and JPEG mode; every page is compared with its
# source by ImageMagick, and the error log with the files that failed.
set -euo pipefail

: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"
work=$(mktemp -d /tmp/varnolt_pages.XXXXXX)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$VARNOLT_BUILD/varnolt_bench.exe" .
export VARNOLT_WINEPREFIX="${VARNOLT_WINEPREFIX:-$VARNOLT_BUILD/wineprefix}"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
win() { printf 'Z:%s' "${1//\//\\}"; }
bench() { bash "$VARNOLT_WINE" "$work/varnolt_bench.exe" "$@"; }
pages() { tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory' || true; }
log_text() { [ -f varnolt_bench_log.txt ] && iconv -f UTF-16 -t UTF-8 varnolt_bench_log.txt | tr -d '\r' || true; }
same_pixels() { # label, image, image
    local diff
    diff=$(compare -quiet -metric AE "$2" "$3" null: 2>&1 >/dev/null || true)
    [ "$diff" = 0 ] || fail "$1: $2 and $3 differ in pixels ($diff)"
}

# JPEG strips decoded one by one against the same data decoded as one stream: chroma upsampling at
# the strip edges may differ slightly.
close_pixels() {
    local psnr
    psnr=$(compare -quiet -metric PSNR "$2" "$3" null: 2>&1 >/dev/null || true)
    case "$psnr" in
    inf | 0 | [4-9][0-9]* | [1-9][0-9][0-9]*) ;;
    *) fail "$1: $2 and $3 are too far apart (PSNR $psnr)" ;;
    esac
}

# --- a scanned book's folder: names that each sort order puts differently ------------------------
mkdir book
convert -size 60x40 gradient:navy-orange -compress lzw book/cov001.tif
convert -size 80x50 pattern:checkerboard -monochrome -compress group4 book/000002.tif
convert rose: -compress jpeg book/000010.tif
convert -size 50x40 gradient:white-black book/page_7.jpg
convert -size 40x30 xc:yellow -fill blue -draw 'circle 20,15 25,20' -type TrueColor book/Leg001.bmp
convert -size 30x20 gradient:red-green -depth 8 book/att001.png
convert -size 32x24 gradient:red-blue frame1.png
convert -size 32x24 gradient:green-yellow frame2.png
convert -delay 10 frame1.png frame2.png book/bac1.gif
printf 'plain text, not an image' >book/notes.tif
# Pages of each file in the merged output; notes.tif adds none.
declare -A frames=([cov001.tif]=1 [000002.tif]=1 [000010.tif]=1 [page_7.jpg]=1 [Leg001.bmp]=1 [att001.png]=1
    [bac1.gif]=2 [notes.tif]=0)

# check_order MODE FILE...: merged in sort order MODE, the pages come from the files in this order.
check_order() {
    local mode=$1 out="sorted$1.tif" page=0 f i
    shift
    rm -f varnolt_bench_log.txt
    status=0
    bench merge "$(win "$work/book")" "$(win "$work/$out")" "$mode" 0 jbpg >merge.out 2>&1 || status=$?
    [ "$status" = 1 ] || fail "sort $mode: the merge ended with status $status: $(cat merge.out)"
    grep -q '^merge: 9 progress texts' merge.out || fail "sort $mode: a progress text per file expected: $(cat merge.out)"
    [ "$(log_text)" = "$(win "$work/book/notes.tif")	文件类型无法识别" ] || fail "sort $mode: log $(log_text)"
    [ "$(pages "$out")" = 8 ] || { fail "sort $mode: $(pages "$out") pages"; return; }
    for f in "$@"; do
        for ((i = 0; i < ${frames[$f]}; i++)); do
            if [ "$f" = bac1.gif ]; then
                same_pixels "sort $mode page $page" "$out[$page]" "book/$f[$i]"
            elif [ "$f" = 000010.tif ]; then
                close_pixels "sort $mode page $page" "$out[$page]" "book/$f"
            else
                same_pixels "sort $mode page $page" "$out[$page]" "book/$f"
            fi
            page=$((page + 1))
        done
    done
}
check_order 1 000002.tif 000010.tif att001.png bac1.gif cov001.tif Leg001.bmp notes.tif page_7.jpg
check_order 2 notes.tif att001.png bac1.gif cov001.tif Leg001.bmp 000002.tif page_7.jpg 000010.tif
check_order 3 cov001.tif Leg001.bmp 000002.tif 000010.tif att001.png bac1.gif notes.tif page_7.jpg

# --- numbered parts: 8 files, 3 per part ------------------------------------------------------------
bench merge "$(win "$work/book")" "$(win "$work/parts/book.tif")" 1 3 jbpg >merge.out 2>&1 || true
[ "$(pages parts/book_01.tif)" = 3 ] || fail "part 1 holds $(pages parts/book_01.tif) pages"  # 000002 000010 att001
[ "$(pages parts/book_02.tif)" = 4 ] || fail "part 2 holds $(pages parts/book_02.tif) pages"  # bac1 (2) cov001 Leg001
[ "$(pages parts/book_03.tif)" = 1 ] || fail "part 3 holds $(pages parts/book_03.tif) pages"  # notes page_7
[ ! -e parts/book_04.tif ] && [ ! -e parts/book.tif ] || fail "parts beyond the third, or the plain name"
same_pixels "part 3 page" 'parts/book_03.tif[0]' book/page_7.jpg
same_pixels "part 2 first page" 'parts/book_02.tif[0]' 'book/bac1.gif[0]'

# --- split: digit counts and JPEG modes ----------------------------------------------------------
# sorted1.tif: page 2 holds the JPEG-compressed TIFF, page 8 the JPEG file.
for digits in 0 3; do
    for mode in 0 1 2; do
        out="split_${digits}_$mode"
        bench split "$(win "$work/sorted1.tif")" "$(win "$work/$out")" "$digits" "$mode" >split.out 2>&1 ||
            fail "split $digits $mode: $(cat split.out)"
        grep -q '^split: 2 progress texts, 8 counter texts' split.out || fail "split $digits $mode: $(cat split.out)"
        for i in $(seq 1 8); do
            name=$(if [ "$digits" = 0 ]; then echo "$i"; else printf '%03d' "$i"; fi)
            if [ "$mode" = 1 ] && { [ "$i" = 2 ] || [ "$i" = 8 ]; }; then
                [ -f "$out/$name.jpg" ] && [ ! -f "$out/$name.tif" ] || { fail "$out: page $i is not $name.jpg"; continue; }
                djpeg "$out/$name.jpg" >/dev/null || fail "$out: djpeg refuses $name.jpg"
            else
                [ -f "$out/$name.tif" ] || { fail "$out: no $name.tif"; continue; }
                [ "$(pages "$out/$name.tif")" = 1 ] || fail "$out: $name.tif is not one page"
                [ "$mode" = 0 ] && [ "$i" = 2 ] && continue # rewritten as one JPEG stream: decoded anew
                same_pixels "$out page $i" "$out/$name.tif" "sorted1.tif[$((i - 1))]"
            fi
        done
    done
done
cmp -s split_3_1/008.jpg book/page_7.jpg || fail "the JPEG file's page split to .jpg is not the original file"
tiffcmp book/cov001.tif split_0_2/6.tif >/dev/null 2>&1 || fail "tiffcmp: cov001.tif and its split page differ"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "every page matches its source"
