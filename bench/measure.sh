#!/usr/bin/env bash
# Measures varnolt_bench against libtiff's own tools on the same files in one run:
# merging N Group 4 A4 pages (raw copy) against cat and tiffcp, splitting them against tiffsplit,
# and the peak memory of merges and splits of different page counts.
# Usage: bench/measure.sh BUILD_DIR [PAGES]   (default 200 pages)
set -euo pipefail

build=$(cd "${1:?usage: bench/measure.sh BUILD_DIR [PAGES]}" && pwd)
count=${2:-200}
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../scripts/wine-run.sh"
bench="$build/varnolt_bench.exe"
[ -f "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
work=$(mktemp -d /tmp/varnolt_measure.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

win() { printf 'Z:%s' "${1//\//\\}"; }
# Best of three wall-clock runs of a command, in milliseconds.
best_ms() {
    local best="" t0 t1 ms
    for _ in 1 2 3; do
        t0=$(date +%s%N)
        "$@" >/dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    echo "$best"
}
# The operation's own time in a varnolt_bench report line.
op_ms() { sed -E 's/.*; time ([0-9.]+) ms.*/\1/' <<<"$1"; }
# Best of three runs of varnolt_bench: the report line of the fastest run.
bench_best() {
    local best="" line ms
    for _ in 1 2 3; do
        line=$(bash "$wine_run" "$bench" "$@" | grep -E '^(merge|split|cat|copy):')
        ms=$(op_ms "$line")
        if [ -z "$best" ] || awk "BEGIN{exit !($ms < $best)}"; then
            best=$ms
            best_line=$line
        fi
    done
    echo "$best_line"
}

echo "Making $count Group 4 A4 pages (2480 x 3508 at 300 dpi)..."
mkdir pages
for i in 1 2 3 4 5 6 7 8; do
    # Blocks of "print": noise thresholded and scaled up, as dark as a text page.
    convert -size 310x438 xc:gray50 -seed "$i" +noise Random -colorspace gray -threshold 85% -scale 800% \
        -density 300 -units PixelsPerInch -monochrome -compress group4 "seed$i.tif"
done
for i in $(seq 1 "$count"); do cp "seed$(((i - 1) % 8 + 1)).tif" "pages/$(printf 'p%04d' "$i").tif"; done
inputs=(pages/p*.tif)
winputs=()
for f in "${inputs[@]}"; do winputs+=("$(win "$work/$f")"); done
bytes=$(cat "${inputs[@]}" | wc -c)
strip=$(tiffinfo seed1.tif 2>/dev/null | sed -n 's/.*Rows\/Strip: \([0-9]*\).*/\1/p')
echo "input: ${#inputs[@]} files, $((bytes / 1024)) KB; rows per strip $strip, decoded strip $((2480 / 8 * strip / 1024)) KB"

cat "${inputs[@]}" >/dev/null # warm the page cache
cat_ms=$(best_ms sh -c 'cat "$@" >"$0"' cat.out "${inputs[@]}")
tiffcp_ms=$(best_ms tiffcp "${inputs[@]}" tiffcp.tif)
merge_line=$(bench_best merge "$(win "$work/pages")" "$(win "$work/merged.tif")" 1)
merge_ms=$(op_ms "$merge_line")
merge_wall=$(best_ms bash "$wine_run" "$bench" merge "$(win "$work/pages")" "$(win "$work/merged.tif")" 1)

wcat_line=$(bench_best cat "$(win "$work/wcat.bin")" "${winputs[@]}")
wcat_ms=$(op_ms "$wcat_line")
mkdir wcopy
wcopy_line=$(bench_best copy "$(win "$work/wcopy")" "${winputs[@]}")
wcopy_ms=$(op_ms "$wcopy_line")

mkdir tsplit
tiffsplit_ms=$(best_ms tiffsplit merged.tif tsplit/x)
split_line=$(bench_best split "$(win "$work/merged.tif")" "$(win "$work/vsplit")" 4 1)
split_ms=$(op_ms "$split_line")
split_wall=$(best_ms bash "$wine_run" "$bench" split "$(win "$work/merged.tif")" "$(win "$work/vsplit")" 4 1)

# Peak memory against the page count.
small=$((count / 10 > 0 ? count / 10 : 1))
mkdir small one
cp "${inputs[@]:0:$small}" small/
cp "${inputs[0]}" one/
small_merge=$(bench_best merge "$(win "$work/small")" "$(win "$work/small.tif")" 1)
small_split=$(bench_best split "$(win "$work/small.tif")" "$(win "$work/ssplit")" 4 1)
one_line=$(bash "$wine_run" "$bench" merge "$(win "$work/one")" "$(win "$work/one.tif")" 2>/dev/null | grep '^merge:' || true)

[ "$(tiffinfo merged.tif 2>/dev/null | grep -c '^TIFF Directory')" = "$count" ] || echo "WARNING: merged file lacks pages"
for page in 0 $((count / 2)) $((count - 1)); do
    diff=$(compare -quiet -metric AE "merged.tif[$page]" "tiffcp.tif[$page]" null: 2>&1 >/dev/null || true)
    [ "$diff" = 0 ] || echo "WARNING: page $page of the merge and of tiffcp's copy differ in pixels ($diff)"
done
echo
echo "== $count Group 4 A4 pages, $((bytes / 1024)) KB, best of 3 =="
printf '%-44s %10s\n' "cat (copy the bytes)" "$cat_ms ms"
printf '%-44s %10s\n' "tiffcp (decode + re-encode)" "$tiffcp_ms ms"
printf '%-44s %10s\n' "varnolt merge, operation (raw copy)" "$merge_ms ms"
printf '%-44s %10s\n' "varnolt merge, whole Wine process" "$merge_wall ms"
printf '%-44s %10s\n' "Win32 copy into one file under Wine" "$wcat_ms ms"
printf '%-44s %10s\n' "tiffsplit" "$tiffsplit_ms ms"
printf '%-44s %10s\n' "Win32 copy into a file each under Wine" "$wcopy_ms ms"
printf '%-44s %10s\n' "varnolt split, operation" "$split_ms ms"
printf '%-44s %10s\n' "varnolt split, whole Wine process" "$split_wall ms"
echo
echo "merge $count pages:  $merge_line"
echo "merge $small pages:  $small_merge"
echo "split $count pages:  $split_line"
echo "split $small pages:  $small_split"
echo "merge 1 page:        ${one_line:-n/a}"
awk -v m="$merge_ms" -v c="$cat_ms" -v t="$tiffcp_ms" -v s="$split_ms" -v ts="$tiffsplit_ms" -v wc="$wcat_ms" \
    -v wp="$wcopy_ms" 'BEGIN{ d = 0.001
    printf "\nmerge/cat %.2f, merge/tiffcp %.3f, split/tiffsplit %.2f\n", m / (c + d), m / (t + d), s / (ts + d)
    printf "merge/Win32 copy under Wine %.2f, split/Win32 copy each under Wine %.2f\n", m / (wc + d), s / (wp + d) }'
