#!/usr/bin/env bash
# Measures the merge and the split against what the platform itself costs, in one run:
# - PAGES Group 4 A4 pages (raw copies) merged from a folder, against the driver's plain Win32 copy
#   of the same files into one file ("cat"), and the merged file split into a file per page (4
#   digits, JPEG mode 1), against the Win32 copy of the inputs into a file each ("copy"); each pair
#   timed in ROUNDS rounds, taking the operation's own time as the driver reports it;
# - the peak working set of the merge and of the split at 20 pages and at MEMORY_PAGES pages;
# - with REFERENCE_BUILD, every output (these merges and splits, and a merge and the three split
#   modes of a folder of mixed files) compared byte for byte with what that build's engine writes.
# The last lines are the ratios (minimum, median and maximum over the rounds) and the memory figures.
#
# Usage: bench/measure.sh BUILD_DIR [PAGES [ROUNDS]]      (default 200 pages, 9 rounds)
#   MEMORY_PAGES=10000        the large page count of the memory figures (0: none)
#   REFERENCE_BUILD=DIR       a build to compare outputs with, e.g. one of the commit before a change
set -euo pipefail

usage="usage: bench/measure.sh BUILD_DIR [PAGES [ROUNDS]]"
build=$(cd "${1:?$usage}" && pwd)
count=${2:-200}
rounds=${3:-9}
memory_pages=${MEMORY_PAGES:-10000}
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../scripts/wine-run.sh"
bench="$build/varnolt_bench.exe"
[ -f "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
reference=""
if [ -n "${REFERENCE_BUILD:-}" ]; then
    reference=$(cd "$REFERENCE_BUILD" && pwd)/varnolt_bench.exe
    [ -f "$reference" ] || { echo "no $reference" >&2; exit 2; }
fi
work=$(mktemp -d /tmp/varnolt_measure.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

win() { printf 'Z:%s' "${1//\//\\}"; }
# Runs the driver (or another build's, as $BENCH) and prints its report line.
report() { bash "$wine_run" "${BENCH:-$bench}" "$@" 2>/dev/null | grep -E '^(merge|split|cat|copy):' || true; }
op_ms() { sed -E 's/.*; time ([0-9.]+) ms.*/\1/' <<<"$1"; }
peak_kb() { sed -E 's/.*peak working set ([0-9]+) KB.*/\1/' <<<"$1"; }
# "min, median, max" of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "min %.2f, median %.2f, max %.2f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
# A folder of n copies of the eight seed pages.
make_pages() {
    local folder=$1 n=$2 i
    mkdir -p "$folder"
    for i in $(seq 1 "$n"); do cp "seed$(((i - 1) % 8 + 1)).tif" "$folder/$(printf 'p%05d' "$i").tif"; done
}

echo "Making $count Group 4 A4 pages (2480 x 3508 at 300 dpi)..."
for i in 1 2 3 4 5 6 7 8; do
    # Blocks of "print": noise thresholded and scaled up, as dark as a text page.
    convert -size 310x438 xc:gray50 -seed "$i" +noise Random -colorspace gray -threshold 85% -scale 800% \
        -density 300 -units PixelsPerInch -monochrome -compress group4 "seed$i.tif"
done
make_pages pages "$count"
bytes=$(cat pages/* | wc -c)
echo "input: $count files, $((bytes / 1024)) KB"

ratios_merge=() ratios_split=()
for round in $(seq 1 "$rounds"); do
    rm -rf merged.tif vsplit wcopy wcat.bin
    mkdir wcopy
    # Each pair starts with the files of the round before written out, and the pair's order
    # alternates, so that neither side meets the other's write-back more often.
    sync
    if [ $((round % 2)) = 1 ]; then
        cat_line=$(report cat "$(win "$work/wcat.bin")" "$(win "$work/pages")")
        merge_line=$(report merge "$(win "$work/pages")" "$(win "$work/merged.tif")" 1)
    else
        merge_line=$(report merge "$(win "$work/pages")" "$(win "$work/merged.tif")" 1)
        cat_line=$(report cat "$(win "$work/wcat.bin")" "$(win "$work/pages")")
    fi
    sync
    if [ $((round % 2)) = 1 ]; then
        copy_line=$(report copy "$(win "$work/wcopy")" "$(win "$work/pages")")
        split_line=$(report split "$(win "$work/merged.tif")" "$(win "$work/vsplit")" 4 1)
    else
        split_line=$(report split "$(win "$work/merged.tif")" "$(win "$work/vsplit")" 4 1)
        copy_line=$(report copy "$(win "$work/wcopy")" "$(win "$work/pages")")
    fi
    ratios_merge+=("$(awk -v a="$(op_ms "$merge_line")" -v b="$(op_ms "$cat_line")" 'BEGIN { print a / b }')")
    ratios_split+=("$(awk -v a="$(op_ms "$split_line")" -v b="$(op_ms "$copy_line")" 'BEGIN { print a / b }')")
    echo "round $round: merge $(op_ms "$merge_line") ms, Win32 cat $(op_ms "$cat_line") ms," \
        "split $(op_ms "$split_line") ms, Win32 copy $(op_ms "$copy_line") ms"
done
[ "$(tiffinfo merged.tif 2>/dev/null | grep -c '^TIFF Directory')" = "$count" ] || echo "WARNING: merged file lacks pages"
pages_list=(pages/*)
for page in 0 $((count / 2)) $((count - 1)); do
    diff=$(compare -quiet -metric AE "merged.tif[$page]" "${pages_list[$page]}" null: 2>&1 >/dev/null || true)
    [ "$diff" = 0 ] || echo "WARNING: page $page of the merge and its source differ in pixels ($diff)"
done

# Peak memory at 20 pages and at many.
memory=()
for n in 20 "$memory_pages"; do
    [ "$n" -gt 0 ] || continue
    rm -rf mpages mmerged.tif msplit
    make_pages mpages "$n"
    m=$(report merge "$(win "$work/mpages")" "$(win "$work/mmerged.tif")" 1)
    s=$(report split "$(win "$work/mmerged.tif")" "$(win "$work/msplit")" 5 1)
    echo "merge $n pages: $m"
    echo "split $n pages: $s"
    memory+=("$n $(peak_kb "$m") $(peak_kb "$s")")
done

identical="not checked (no REFERENCE_BUILD)"
if [ -n "$reference" ]; then
    mkdir mixed
    convert -size 120x60 gradient:red-blue -depth 8 -compress lzw mixed/a_lzw.tif
    convert -size 64x64 gradient:red-blue -compress jpeg -sampling-factor 2x2 mixed/b_jpeg.tif
    convert -size 64x64 gradient:red-blue -compress jpeg -define tiff:rows-per-strip=16 -colorspace gray mixed/c_grey.tif
    tiffcp -B -t -w 32 -l 32 mixed/a_lzw.tif mixed/d_tiled_be.tif
    convert -size 60x40 gradient:white-black -depth 16 -compress zip mixed/e_zip16.tif
    tiffcp -B mixed/e_zip16.tif mixed/f_zip16_be.tif
    cp seed1.tif mixed/g_g4.tif
    convert -size 48x48 gradient:green-yellow mixed/h.png
    convert -size 48x48 gradient:green-yellow -colors 16 mixed/i.gif
    convert -size 48x48 gradient:green-yellow -colors 16 -type Palette BMP3:mixed/j.bmp
    convert -size 48x48 gradient:green-yellow mixed/k.jpg
    differ=0
    for b in "$bench" "$reference"; do
        tag=$([ "$b" = "$bench" ] && echo new || echo old)
        BENCH=$b report merge "$(win "$work/mixed")" "$(win "$work/$tag.mixed.tif")" 1 0 jbpg >/dev/null
        BENCH=$b report merge "$(win "$work/pages")" "$(win "$work/$tag.pages.tif")" 1 >/dev/null
        for mode in 0 1 2; do
            BENCH=$b report split "$(win "$work/$tag.mixed.tif")" "$(win "$work/$tag.split$mode")" 2 $mode >/dev/null
        done
        BENCH=$b report split "$(win "$work/$tag.pages.tif")" "$(win "$work/$tag.splitpages")" 4 1 >/dev/null
    done
    for f in mixed.tif pages.tif; do cmp -s "new.$f" "old.$f" || { echo "DIFFERS: $f"; differ=1; }; done
    for d in split0 split1 split2 splitpages; do
        diff -r -q "new.$d" "old.$d" >/dev/null || { echo "DIFFERS: $d"; differ=1; }
    done
    identical=$([ $differ = 0 ] && echo "yes, against $REFERENCE_BUILD" || echo "NO, against $REFERENCE_BUILD")
fi

echo
echo "== $count Group 4 A4 pages, $rounds rounds =="
echo "merge / Win32 copy into one file:  $(printf '%s\n' "${ratios_merge[@]}" | spread)"
echo "split / Win32 copy into a file each: $(printf '%s\n' "${ratios_split[@]}" | spread)"
for line in "${memory[@]}"; do
    read -r n mk sk <<<"$line"
    echo "peak working set at $n pages: merge $((mk / 1024)) MB, split $((sk / 1024)) MB"
done
echo "outputs byte-identical: $identical"
