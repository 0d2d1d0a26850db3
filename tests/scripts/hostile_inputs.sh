#!/usr/bin/env bash
# Damaged and hostile files through every operation: TIFF, JPEG, PNG, GIF and BMP files made by
# ImageMagick and tiffcp, then cut, overwritten, padded, or given absurd directory values, are merged,
# split in each JPEG mode and dumped, one process each. Every run must end by itself with one of the
# driver's own exit codes: no crash and no hang, whatever the file holds.
set -euo pipefail

: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"
count=${HOSTILE_COUNT:-240}
work=$(mktemp -d /tmp/varnolt_hostile.XXXXXX)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir seeds files out

convert -size 120x60 gradient:red-blue -compress lzw seeds/lzw.tif
convert -size 120x60 gradient:red-blue -compress jpeg -sampling-factor 2x2 seeds/jpeg.tif
convert -size 160x90 xc:white -fill black -draw 'circle 50,40 20,20' -monochrome -compress group4 seeds/g4.tif
convert -size 160x90 xc:white -fill black -draw 'circle 50,40 20,20' -monochrome -compress fax seeds/g3.tif
convert -size 60x40 gradient:white-black -depth 16 -compress zip seeds/zip16.tif
tiffcp -B -t -w 32 -l 32 seeds/lzw.tif seeds/tiled_be.tif
tiffcp seeds/g4.tif seeds/lzw.tif seeds/jpeg.tif seeds/multi.tif
convert -size 48x48 gradient:green-yellow seeds/p.png
convert -size 48x48 gradient:green-yellow -colors 16 seeds/p.gif
convert -size 48x48 gradient:green-yellow -colors 16 -type Palette BMP3:seeds/p.bmp
convert -size 48x48 gradient:green-yellow seeds/p.jpg

python3 - "$count" <<'PY'
import os, random, struct, sys
random.seed(20261221)
seeds = [open('seeds/' + f, 'rb').read() for f in sorted(os.listdir('seeds'))]
for i in range(int(sys.argv[1])):
    d = bytearray(seeds[i % len(seeds)])
    kind = i // len(seeds) % 4
    if kind == 0:  # cut short
        d = d[:random.randrange(1, len(d))]
    elif kind == 1:  # bytes overwritten
        for _ in range(random.randint(1, 8)):
            d[random.randrange(len(d))] = random.randrange(256)
    elif kind == 2 and d[:2] in (b'II', b'MM'):  # absurd counts and offsets in the first directory
        e = '<' if d[:2] == b'II' else '>'
        ifd = struct.unpack(e + 'I', d[4:8])[0]
        entries = struct.unpack(e + 'H', d[ifd:ifd + 2])[0] if ifd + 2 <= len(d) else 0
        for _ in range(random.randint(1, 3)):
            at = ifd + 2 + 12 * random.randrange(max(entries, 1)) + random.choice([4, 8])
            if at + 4 <= len(d):
                d[at:at + 4] = struct.pack(e + 'I', random.choice(
                    [0, 1, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF, len(d), random.randrange(1 << 32)]))
    else:  # garbage inserted
        at = random.randrange(len(d))
        d[at:at] = bytes(random.randrange(256) for _ in range(random.randint(1, 64)))
    open('files/%04d.bin' % i, 'wb').write(d)
PY

# One file through the five runs; prints "OPERATION STATUS FILE" per run.
cat > one.sh <<'SH'
#!/usr/bin/env bash
wine=$1 bench=$2 work=$3 f=$4
name=$(basename "$f")
win() { printf 'Z:%s' "${1//\//\\}"; }
run() {
    local op=$1 status=0
    shift
    timeout 60 bash "$wine" "$bench" "$@" >"$work/out/$name.$op" 2>&1 || status=$?
    grep -q 'Unhandled' "$work/out/$name.$op" && status=crash
    echo "$op $status $name"
}
mkdir -p "$work/out/$name.d/in"
cp "$f" "$work/out/$name.d/in/input.tif" # the merge takes its folder's files and tells them by their bytes
run merge merge "$(win "$work/out/$name.d/in")" "$(win "$work/out/$name.d/merged.tif")" 1 0 jbpg
for mode in 0 1 2; do run split$mode split "$(win "$f")" "$(win "$work/out/$name.d")" 2 $mode; done
run dump dump "$(win "$f")" "$(win "$work/out/$name.d/dump.txt")"
rm -rf "$work/out/$name.d"
SH
ls files/* | xargs -P "$(nproc)" -n 1 bash one.sh "$(cd "$(dirname "$VARNOLT_WINE")" && pwd)/$(basename "$VARNOLT_WINE")" \
    "$VARNOLT_BUILD/varnolt_bench.exe" "$work" > results.txt

runs=$(wc -l < results.txt)
bad=$(awk '$2 !~ /^[0-3]$/' results.txt)
echo "$runs runs over $count damaged files"
awk '{print $1, $2}' results.txt | sort | uniq -c
# Some files survive their damage; none doing so would mean the runs never reached the engine.
worked=$(awk '$1 == "merge" && $2 == 0' results.txt | wc -l)
if [ -n "$bad" ] || [ "$runs" -ne $((count * 5)) ] || [ "$worked" -eq 0 ]; then
    echo "FAIL: runs that crashed, hung or did not run:" >&2
    echo "$bad" | head -20 >&2
    exit 1
fi
echo "0 failed"
