#!/usr/bin/env bash
# Scale of the pages' actions: merges of 100 and 1,000 files and a split of the 1,000-page result,
# through varnolt_bench (the pages' own start actions). Shows, per run, the progress texts the page
# showed (one per file for the merge, one counter text per page for the split), the time and the
# peak memory, so that a flat peak at ten times the files shows that nothing grows per file.
# Usage: bench/scale.sh BUILD_DIR [FILES]   (default 1000)
set -euo pipefail

build=$(cd "${1:?usage: bench/scale.sh BUILD_DIR [FILES]}" && pwd)
count=${2:-1000}
small=$((count / 10 > 0 ? count / 10 : 1))
here=$(cd "$(dirname "$0")" && pwd)
wine_run="$here/../scripts/wine-run.sh"
bench="$build/varnolt_bench.exe"
[ -f "$bench" ] || { echo "no $bench: build first" >&2; exit 2; }
work=$(mktemp -d /tmp/varnolt_scale.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
win() { printf 'Z:%s' "${1//\//\\}"; }
run() { bash "$wine_run" "$bench" "$@" | grep -E '^(merge|split):' || true; }

echo "Making $count Group 4 A4 pages (2480 x 3508 at 300 dpi)..."
for i in 1 2 3 4 5 6 7 8; do
    convert -size 310x438 xc:gray50 -seed "$i" +noise Random -colorspace gray -threshold 85% -scale 800% \
        -density 300 -units PixelsPerInch -monochrome -compress group4 "seed$i.tif"
done
mkdir many few
for i in $(seq 1 "$count"); do cp "seed$(((i - 1) % 8 + 1)).tif" "many/$(printf 'scan_%05d' "$i").tif"; done
cp $(ls many/*.tif | head -n "$small") few/

echo "merge $small files:   $(run merge "$(win "$work/few")" "$(win "$work/few.tif")" 2)"
echo "merge $count files:  $(run merge "$(win "$work/many")" "$(win "$work/many.tif")" 2)"
echo "merge $count files in parts of 100: $(run merge "$(win "$work/many")" "$(win "$work/parts/book.tif")" 2 100)"
echo "split $small pages:   $(run split "$(win "$work/few.tif")" "$(win "$work/few_split")" 4 1)"
echo "split $count pages:  $(run split "$(win "$work/many.tif")" "$(win "$work/many_split")" 4 1)"
echo "pages: $(tiffinfo many.tif 2>/dev/null | grep -c '^TIFF Directory'), parts: $(ls parts | wc -l), split files: $(ls many_split | wc -l)"
