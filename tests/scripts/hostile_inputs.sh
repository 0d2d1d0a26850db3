#!/usr/bin/env bash
# Damaged and hostile files through every operation, one process each, with a fixed seed.
#
# Seeds are TIFF files in many layouts (made by ImageMagick and tiffcp, and an old-style JPEG one
# laid out here), and BMP, GIF, PNG and JPEG files. A structure-aware mutator damages each copy:
# directory loops and self-pointers, offsets and byte counts past the end, absurd sizes, zero and
# huge tiles, extreme BitsPerSample and SamplesPerPixel, bad JPEG tables, old-style JPEG fields,
# broken entry types; image files are cut, bit-flipped or given absurd header fields.
#
# For every damaged file:
# - merge good + damaged + good: the run ends by itself with one of the driver's exit codes, the
#   output reads to its end with tiffinfo, and the good pages decode to their sources' pixels;
# - split (JPEG mode by turn): every page file left behind reads with tiffinfo, and decodes
#   (tiffinfo -D, djpeg) whenever the damaged source itself decodes cleanly;
# - dump: ends by itself;
# - every run's peak working set stays below 160 MB + 16 KB per byte of the damaged file.
#
# CI runs 1000 files. A longer run, from the repository (about 15 minutes for 10,000 files on
# 15 cores):
#   HOSTILE_COUNT=10000 VARNOLT_BUILD=build VARNOLT_WINE=scripts/wine-run.sh \
#       bash tests/scripts/hostile_inputs.sh
# KEEP_WORK=1 keeps the work folder (files/, out/, results.txt) for a look at what failed.
set -euo pipefail

: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"
count=${HOSTILE_COUNT:-1000}
seed=${HOSTILE_SEED:-20261226}
wine=$(cd "$(dirname "$VARNOLT_WINE")" && pwd)/$(basename "$VARNOLT_WINE")
bench=$(cd "$VARNOLT_BUILD" && pwd)/varnolt_bench.exe
work=$(mktemp -d /tmp/varnolt_hostile.XXXXXX)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir seeds files out
started=$(date +%s)

convert -size 120x60 gradient:red-blue -depth 8 -compress lzw seeds/lzw.tif
convert -size 120x60 gradient:red-blue -compress jpeg -sampling-factor 2x2 seeds/jpeg.tif
convert -size 64x64 gradient:white-black -colorspace gray -compress jpeg seeds/jpeg_grey.tif
convert -size 160x90 xc:white -fill black -draw 'circle 50,40 20,20' -monochrome -compress group4 seeds/g4.tif
convert -size 160x90 xc:white -fill black -draw 'circle 50,40 20,20' -monochrome -compress fax seeds/g3.tif
convert -size 60x40 gradient:white-black -depth 16 -compress zip seeds/zip16.tif
convert -size 48x48 gradient:green-yellow -colors 16 -type Palette -compress RLE seeds/palette.tif
tiffcp -B -t -w 32 -l 32 seeds/lzw.tif seeds/tiled_be.tif
tiffcp -B -c none -r 7 seeds/zip16.tif seeds/strips16_be.tif
tiffcp -p separate -c lzw seeds/lzw.tif seeds/planar.tif
tiffcp seeds/g4.tif seeds/lzw.tif seeds/jpeg.tif seeds/multi.tif
convert -size 48x48 gradient:green-yellow seeds/p.png
convert -size 48x48 gradient:green-yellow -colors 16 seeds/p.gif
convert -size 48x48 gradient:green-yellow -colors 16 -type Palette BMP3:seeds/p.bmp
convert -size 48x48 gradient:green-yellow seeds/p.jpg
convert -size 64x48 gradient:white-black -colorspace gray seeds/grey.jpg
# The two good neighbours of every damaged file in the merge.
convert -size 200x120 xc:white -fill black -draw 'rectangle 20,20 90,100' -monochrome -compress group4 good1.tif
convert -size 90x70 gradient:orange-navy -compress lzw -define tiff:rows-per-strip=16 good2.tif

python3 - "$count" "$seed" <<'PY'
import os, random, struct, sys

count, seed = int(sys.argv[1]), int(sys.argv[2])
rng = random.Random(seed)

def jpeg_segments(data):
    """(marker, start, length) of the segments of a JPEG stream up to its scan, and the scan's end."""
    segments, k = [], 2
    while k + 4 <= len(data) and data[k] == 0xFF:
        marker, length = data[k + 1], struct.unpack('>H', data[k + 2:k + 4])[0]
        segments.append((marker, k, length + 2))
        if marker == 0xDA:
            break
        k += length + 2
    return segments

def ojpeg_tiff(stream, width, height):
    """An old-style JPEG TIFF page: the stream whole behind JPEGInterchangeFormat, its scan data as
    the strip, its tables behind JPEGQTables, JPEGDCTables and JPEGACTables."""
    segments = jpeg_segments(stream)
    sos = [s for s in segments if s[0] == 0xDA][0]
    scan = sos[1] + sos[2]
    q, dc, ac = [], [], []
    for marker, start, length in segments:
        body = start + 4
        if marker == 0xDB:
            at = body
            while at < start + length:
                q.append(at + 1)
                at += 65
        elif marker == 0xC4:
            at = body
            while at < start + length:
                (dc if stream[at] < 0x10 else ac).append(at + 1)
                at += 17 + sum(stream[at + 1:at + 17])
    head = 8
    data = bytes(stream)
    base = head
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8]), (259, 3, [6]), (262, 3, [1]),
               (273, 4, [base + scan]), (277, 3, [1]), (278, 4, [height]),
               (279, 4, [len(stream) - 2 - scan]), (512, 3, [1]), (513, 4, [base]), (514, 4, [len(stream)]),
               (519, 4, [base + x for x in q]), (520, 4, [base + x for x in dc]), (521, 4, [base + x for x in ac])]
    ifd = head + len(data) + (len(data) & 1)
    out = bytearray(b'II*\0' + struct.pack('<I', ifd) + data + b'\0' * (len(data) & 1))
    extra = ifd + 2 + 12 * len(entries) + 4
    tail = bytearray()
    out += struct.pack('<H', len(entries))
    for tag, kind, values in entries:
        size = 2 if kind == 3 else 4
        packed = b''.join(struct.pack('<H' if kind == 3 else '<I', v) for v in values)
        if len(packed) <= 4:
            out += struct.pack('<HHI', tag, kind, len(values)) + packed.ljust(4, b'\0')
        else:
            out += struct.pack('<HHII', tag, kind, len(values), extra + len(tail))
            tail += packed
    out += b'\0\0\0\0' + tail
    return bytes(out)

grey = open('seeds/grey.jpg', 'rb').read()
sof = [s for s in jpeg_segments(grey) if s[0] in (0xC0, 0xC1)][0]
h, w = struct.unpack('>HH', grey[sof[1] + 5:sof[1] + 9])
open('seeds/ojpeg.tif', 'wb').write(ojpeg_tiff(grey, w, h))

seeds = [(f, open('seeds/' + f, 'rb').read()) for f in sorted(os.listdir('seeds'))]

def tiff_directories(d):
    """Directories of a classic TIFF: (offset, byte order, [(entry offset, tag, type, count)])."""
    if len(d) < 8:
        return []
    e = '<' if d[:2] == b'II' else '>'
    dirs, seen, off = [], set(), struct.unpack(e + 'I', d[4:8])[0]
    while off and off + 2 <= len(d) and off not in seen and len(dirs) < 64:
        seen.add(off)
        n = struct.unpack(e + 'H', d[off:off + 2])[0]
        entries = []
        for i in range(n):
            p = off + 2 + 12 * i
            if p + 12 > len(d):
                break
            tag, kind, cnt = struct.unpack(e + 'HHI', d[p:p + 8])
            entries.append((p, tag, kind, cnt))
        dirs.append((off, e, entries))
        nxt = off + 2 + 12 * n
        off = struct.unpack(e + 'I', d[nxt:nxt + 4])[0] if nxt + 4 <= len(d) else 0
    return dirs

SIZES = (256, 257)
OFFSETS = (273, 324, 513, 519, 520, 521, 347, 320)
COUNTS = (279, 325, 514)
TILES = (322, 323)
OJPEG = (512, 513, 514, 515, 517, 518, 519, 520, 521, 530)
HUGE = [0, 1, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 2000000000, 46000]

def set_value(d, e, entry, value):
    p, tag, kind, cnt = entry
    if kind == 3 and cnt <= 2:
        d[p + 8:p + 10] = struct.pack(e + 'H', value & 0xFFFF)
    elif kind in (4, 13) and cnt == 1:
        d[p + 8:p + 12] = struct.pack(e + 'I', value & 0xFFFFFFFF)
    else:  # values held elsewhere: damage the first one where it lies, or the pointer itself
        at = struct.unpack(e + 'I', d[p + 8:p + 12])[0]
        if at + 4 <= len(d) and rng.random() < 0.6:
            d[at:at + 4] = struct.pack(e + 'I', value & 0xFFFFFFFF)
        else:
            d[p + 8:p + 12] = struct.pack(e + 'I', value & 0xFFFFFFFF)

def mutate_tiff(d):
    dirs = tiff_directories(d)
    if not dirs:
        return 'cut', d[:rng.randrange(1, len(d))] if len(d) > 1 else d
    off, e, entries = rng.choice(dirs)
    by_tag = {}
    for entry in entries:
        by_tag.setdefault(entry[1], entry)
    kind = rng.choice(['loop', 'offset', 'count', 'size', 'tiles', 'bits', 'jpegtables', 'ojpeg', 'type',
                       'cut', 'flip'])
    pick = lambda tags: [by_tag[t] for t in tags if t in by_tag]
    if kind == 'loop':
        target = rng.choice([o for o, _, _ in dirs[:dirs.index((off, e, entries)) + 1]])
        nxt = off + 2 + 12 * len(entries)
        d[nxt:nxt + 4] = struct.pack(e + 'I', target)
    elif kind == 'offset' and pick(OFFSETS):
        set_value(d, e, rng.choice(pick(OFFSETS)), rng.choice([len(d), len(d) + 7, 0xFFFFFFF0, 0, 3]))
    elif kind == 'count' and pick(COUNTS):
        set_value(d, e, rng.choice(pick(COUNTS)), rng.choice(HUGE + [len(d)]))
    elif kind == 'size' and pick(SIZES):
        set_value(d, e, rng.choice(pick(SIZES)), rng.choice(HUGE))
    elif kind == 'tiles' and pick(TILES):
        for entry in pick(TILES):
            set_value(d, e, entry, rng.choice([0, 16, 0xFFF0, 0x80000000, 0xFFFFFFF0]))
    elif kind == 'bits' and pick((258, 277)):
        entry = rng.choice(pick((258, 277)))
        set_value(d, e, entry, rng.choice([0, 2, 3, 5, 12, 16, 32, 64, 255, 65535] if entry[1] == 258
                                          else [0, 2, 4, 5, 17, 65535]))
    elif kind == 'jpegtables' and pick((347,)):
        p, tag, k, cnt = by_tag[347]
        at = struct.unpack(e + 'I', d[p + 8:p + 12])[0]
        choice = rng.randrange(3)
        if choice == 0:
            d[p + 4:p + 8] = struct.pack(e + 'I', rng.choice([0, 2, 5, 0xFFFF, 0x7FFFFFFF]))
        elif choice == 1 and at + cnt <= len(d):
            for _ in range(rng.randint(1, 6)):
                d[at + rng.randrange(cnt)] = rng.randrange(256)
        else:
            d[p + 8:p + 12] = struct.pack(e + 'I', len(d) + rng.randrange(1, 1 << 20))
    elif kind == 'ojpeg' and pick(OJPEG):
        entry = rng.choice(pick(OJPEG))
        set_value(d, e, entry, rng.choice([0, 2, 7, 14, len(d), 0xFFFFFFFF, 0x10000]))
    elif kind == 'type' and entries:
        p = rng.choice(entries)[0]
        if rng.random() < 0.5:
            d[p + 2:p + 4] = struct.pack(e + 'H', rng.choice([0, 2, 7, 13, 16, 99]))
        else:
            d[p + 4:p + 8] = struct.pack(e + 'I', rng.choice([0, 2, 0xFFFF, 0x40000000]))
    elif kind == 'cut' and len(d) > 9:
        d = d[:rng.randrange(8, len(d))]
    else:
        kind = 'flip'
        for _ in range(rng.randint(1, 12)):
            d[rng.randrange(len(d))] ^= 1 << rng.randrange(8)
    return kind, d

def mutate_image(name, d):
    kind = rng.choice(['cut', 'flip', 'header'])
    if kind == 'cut':
        return kind, d[:rng.randrange(1, len(d))]
    if kind == 'flip':
        for _ in range(rng.randint(1, 12)):
            at = rng.randrange(min(len(d), 4), len(d))
            d[at] ^= 1 << rng.randrange(8)
        return kind, d
    big = rng.choice([0, 1, 0xFFFF, 40000, 46000, 0x7FFF])
    if name.endswith('.bmp'):
        at = rng.choice([18, 22, 28, 30, 46])  # width, height, bit count, compression, colours
        d[at:at + 4] = struct.pack('<I', big if at in (18, 22) else rng.choice([0, 1, 2, 3, 7, 33, 0xFFFF]))
    elif name.endswith('.gif'):
        at = rng.choice([6, 8])
        d[at:at + 2] = struct.pack('<H', big & 0xFFFF)
    elif name.endswith('.png'):
        import zlib
        at = rng.choice([16, 20])
        d[at:at + 4] = struct.pack('>I', big)
        d[29:33] = struct.pack('>I', zlib.crc32(bytes(d[12:29])))
    else:
        segments = jpeg_segments(d)
        frames = [s for s in segments if s[0] in (0xC0, 0xC1, 0xC2)]
        if frames and rng.random() < 0.6:
            start = frames[0][1]
            d[start + 5:start + 9] = struct.pack('>HH', big & 0xFFFF, rng.choice([0, 1, 0xFFFF, 46000]))
        elif segments:
            marker, start, length = rng.choice(segments)
            d[start + 2:start + 4] = struct.pack('>H', rng.choice([0, 1, 2, 0xFFFF]))
    return kind, d

with open('mutations.txt', 'w') as log:
    for i in range(count):
        name, data = seeds[i % len(seeds)]
        d = bytearray(data)
        if d[:2] in (b'II', b'MM'):
            kinds = []
            for _ in range(rng.choice([1, 1, 1, 2, 3])):
                try:
                    kind, d = mutate_tiff(bytearray(d))
                except (ValueError, IndexError, struct.error):  # a layout too broken for that mutation
                    kind = 'none'
                kinds.append(kind)
            kind = '+'.join(kinds)
        else:
            kind, d = mutate_image(name, d)
        ext = os.path.splitext(name)[1]
        path = 'files/%05d%s' % (i, ext)
        open(path, 'wb').write(d)
        log.write('%s %s %s\n' % (path, name, kind))
PY

# One damaged file through merge, split and dump. Prints one line per run:
# "OPERATION STATUS PEAK_KB BOUND_KB VERDICT FILE" (VERDICT: ok, or what is wrong with the output).
cat > one.sh <<'SH'
#!/usr/bin/env bash
wine=$1 bench=$2 work=$3 index=$4 f=$5
name=$(basename "$f")
size=$(stat -c %s "$f")
bound=$((163840 + 16 * size))
d="$work/out/$name.d"
mkdir -p "$d"
win() { printf 'Z:%s' "${1//\//\\}"; }
# libtiff's errors (not its warnings) in a tool's messages.
errors() { grep -v -i 'warning' "$1" | grep -q . ; }
run() {
    local op=$1 status=0 peak verdict=ok
    shift
    timeout 60 bash "$wine" "$bench" "$@" >"$d/$op.log" 2>&1 || status=$?
    # A run that printed no report and is none of the driver's own refusals never got going (under
    # a heavy load Wine may fail to start a process): it is run again once.
    if ! grep -q 'peak working set' "$d/$op.log" && [ "$status" != 2 ] && [ "$status" != 3 ]; then
        status=0
        timeout 60 bash "$wine" "$bench" "$@" >"$d/$op.log" 2>&1 || status=$?
    fi
    grep -q 'Unhandled\|page fault' "$d/$op.log" && status=crash
    [ "$status" = 124 ] && status=hang
    peak=$(sed -n 's/.*peak working set \([0-9]*\) KB.*/\1/p' "$d/$op.log" | head -1)
    if [ -n "$peak" ] && [ "$peak" -gt "$bound" ]; then verdict=memory; fi
    verdict=$verdict$(check_$op)
    echo "$op $status ${peak:-0} $bound $verdict $name"
}
check_merge() {
    local out="$d/merged.tif" pages last
    [ -f "$out" ] || { echo ",no-output"; return; }
    tiffinfo "$out" >"$d/info.txt" 2>"$d/info.err" || { echo ",unreadable"; return; }
    errors "$d/info.err" && { echo ",unreadable"; return; }
    pages=$(grep -c '^TIFF Directory' "$d/info.txt")
    [ "$(identify -quiet -format '%#' "$out[0]" 2>/dev/null)" = "$(cat "$work/good1.sig")" ] || echo ",first-page"
    # A fatal JPEG library error ends the merge: the pages before it stay, the last good file is not added.
    if [ "$status" != 3 ]; then
        last=$((pages - 1))
        [ "$(identify -quiet -format '%#' "$out[$last]" 2>/dev/null)" = "$(cat "$work/good2.sig")" ] || echo ",last-page"
    fi
}
check_split() {
    local page clean=1
    tiffinfo -D "$f" >/dev/null 2>"$d/source.err" || clean=0
    errors "$d/source.err" && clean=0
    for page in "$d"/split/*; do
        [ -e "$page" ] || continue
        case "$page" in
        *.jpg)
            if [ $clean = 1 ]; then
                djpeg "$page" >/dev/null 2>&1 || [ $? = 2 ] || echo ",jpg-$(basename "$page")"
            else
                [ "$(head -c 2 "$page" | od -An -tx1 | tr -d ' ')" = ffd8 ] || echo ",jpg-$(basename "$page")"
            fi ;;
        *)
            if [ $clean = 1 ]; then
                tiffinfo -D "$page" >/dev/null 2>"$d/page.err"
            else
                tiffinfo "$page" >/dev/null 2>"$d/page.err"
            fi
            [ $? = 0 ] && ! errors "$d/page.err" || echo ",page-$(basename "$page")" ;;
        esac
    done
}
check_dump() { :; }
# The merge takes its folder's files by name (sort order 1), TIFF and the four image kinds alike.
mkdir -p "$d/in"
cp "$work/good1.tif" "$d/in/a.tif"
cp "$f" "$d/in/b.${name##*.}"
cp "$work/good2.tif" "$d/in/c.tif"
status=0
run merge merge "$(win "$d/in")" "$(win "$d/merged.tif")" 1 0 jbpg
run split split "$(win "$f")" "$(win "$d/split")" 2 $((index % 3))
run dump dump "$(win "$f")" "$(win "$d/dump.txt")"
[ -n "${KEEP_ALL:-}" ] || rm -rf "$d"
SH
identify -quiet -format '%#' good1.tif > good1.sig
identify -quiet -format '%#' good2.tif > good2.sig

i=0
for f in files/*; do
    echo "$i $work/$f"
    i=$((i + 1))
done | xargs -P "$(nproc)" -L 1 bash one.sh "$wine" "$bench" "$work" > results.txt

runs=$(wc -l < results.txt)
crashes=$(awk '$2 == "crash"' results.txt | wc -l)
hangs=$(awk '$2 == "hang"' results.txt | wc -l)
odd=$(awk '$2 != "crash" && $2 != "hang" && $2 !~ /^[0-3]$/' results.txt | wc -l)
invalid=$(awk '$5 != "ok"' results.txt | wc -l)
worked=$(awk '$1 == "merge" && $2 == 0' results.txt | wc -l)
echo "$runs runs over $count damaged files (seed $seed) in $(($(date +%s) - started)) s"
awk '{print $1, $2}' results.txt | sort | uniq -c
awk '{ if ($3 > peak) { peak = $3; file = $6; size = ($4 - 163840) / 16 }
       r = $3 / $4; if (r > ratio) { ratio = r; rfile = $6 } }
     END { printf "peak working set: largest %d KB (%s, %d bytes); closest to its bound %.0f%% (%s)\n",
                  peak, file, size, 100 * ratio, rfile }' results.txt
echo "crashes $crashes, hangs $hangs, other exits $odd, invalid outputs or memory over the bound $invalid"
if [ "$invalid" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ] || [ "$odd" -ne 0 ] ||
    [ "$runs" -ne $((count * 3)) ] || [ "$worked" -eq 0 ]; then
    echo "FAIL:" >&2
    awk '$5 != "ok" || $2 !~ /^[0-3]$/' results.txt | head -30 >&2
    exit 1
fi
echo "0 failed"
