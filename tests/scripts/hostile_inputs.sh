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
#   good pages decode to their sources' pixels, and a completion message means that no page which
#   the readers take from the damaged file is missing (see one.sh below);
# - split (JPEG mode by turn): a completion message means one file per page, none missing;
# - every file left reads to its end (tiffinfo -D and ImageMagick, djpeg for a .jpg);
# - dump: ends by itself;
# - every run's peak working set stays below 160 MB + 16 KB per byte of the damaged file.
# At the end: runs, crashes, hangs, invalid outputs, successes over lost pages and the largest
# peak memory, and the faults counted by kind and by the damaged file's seed and mutation.
#
# CI runs 1000 files. A longer run, from the repository (about 6 to 8 minutes for 10,000 files on
# 15 cores):
#   HOSTILE_COUNT=10000 VARNOLT_BUILD=build VARNOLT_WINE=scripts/wine-run.sh \
#       bash tests/scripts/hostile_inputs.sh
# KEEP_WORK=1 keeps the work folder (files/, out/ with the folders of the runs that had a fault,
# results.txt, faults.txt) for a look at what failed.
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
# "OPERATION STATUS PEAK_KB BOUND_KB VERDICT FILE" (VERDICT: ok, or what is wrong, comma-separated:
# invalid:FILE:READER for a file left that does not read, lost:... for a success over lost pages,
# unlogged:... for pages missing from a run that did ask about the log, memory, first-page,
# last-page, no-output). Each fault goes with the reader's words to faults.txt.
#
# The invariant: a merge that ends in its completion message holds every page that libtiff (for a
# TIFF) or the image's own decoder (libjpeg for a JPEG file, ImageMagick for the others) reads from
# its inputs, and one that lost such pages names the damaged input in its log; a split that ends in
# its completion message wrote one file for each page it went through, at least one, and at least as
# many as libtiff reads; a split that asked about the log has each missing page in it; every file
# left is more than 8 bytes with a page, and reads to its end with tiffinfo -D and ImageMagick
# (djpeg for a .jpg). Data that the source's own readers cannot decode may stay as the source has
# it: those readers are then not asked of the copy, but the copy's layout must still hold (no strip
# or tile past its end).
cat > one.sh <<'SH'
#!/usr/bin/env bash
wine=$1 bench=$2 work=$3 index=$4 f=$5
name=$(basename "$f")
ext=${name##*.}
size=$(stat -c %s "$f")
bound=$((163840 + 16 * size))
d="$work/out/$name.d"
mkdir -p "$d"
win() { printf 'Z:%s' "${1//\//\\}"; }
t() { timeout 60 "$@"; }
# libtiff's errors (not its warnings) in a tool's messages.
errors() { grep -v -i 'warning' "$1" | grep -q . ; }
first_errors() { grep -v -i 'warning' "$1" | head -3 | tr '\n' '|' | cut -c 1-300; }
# Adds a fault to the verdict (printed) and, with what the reader said, to faults.txt.
fault() {
    echo ",$1"
    printf '%s %s %s %s\n' "$op" "$name" "$1" "${2:-}" >>"$work/faults.txt"
}
logged() { [ -f "$d/${op}_log.txt" ] && iconv -f UTF-16 -t UTF-8 "$d/${op}_log.txt" | grep -qF "$1"; }

tiff_directories() { t tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory'; }
# A directory is a page as the program takes it: one with a page number, or of subfile type 0 or
# with the page bit.
is_page() {
    grep -q 'Page Number:' <<<"$1" && return 0
    local type
    type=$(sed -n 's/.*Subfile Type:.*(\([0-9]*\) = .*/\1/p' <<<"$1" | head -1)
    [ -z "$type" ] || [ "$type" = 0 ] || [ $((type & 2)) != 0 ]
}
# The pages whose directory and data libtiff reads, each on its own (tiffinfo -D -N reads directory
# N alone).
readable_tiff_pages() {
    local n count=0 info dirs
    dirs=$(tiff_directories "$1")
    for ((n = 0; n < dirs; n++)); do
        info=$(t tiffinfo -D -$n "$1" 2>"$d/dir.err") || continue
        errors "$d/dir.err" || { is_page "$info" && count=$((count + 1)); }
    done
    echo $count
}
# The frames of an image file that its own decoder reads.
image_frames() {
    local s=0
    case "$1" in
    *.jpg)
        t djpeg -scale 1/8 "$1" >/dev/null 2>&1 || s=$?
        [ $s = 0 ] || [ $s = 2 ] && echo 1 || echo 0 ;;
    *) t convert -quiet "$1" null: >/dev/null 2>&1 && t identify -quiet -format 'x\n' "$1" 2>/dev/null | wc -l ||
        echo 0 ;;
    esac
}
is_tiff() { case "$(head -c 4 "$1" | od -An -tx1 | tr -d ' ')" in 49492a00 | 4d4d002a) true ;; *) false ;; esac; }
# Whether a reader takes the source with no error, nor a warning of the JPEG library about damaged
# data (libtiff passes those on as warnings, "JPEGLib" for JPEG pages and "LibJpeg" for old-style
# ones), nor libtiff's warning that a JPEG strip holds more rows than the page's tags describe.
reads_clean() {
    t "$@" >/dev/null 2>"$d/src.err" && ! errors "$d/src.err" &&
        ! grep -q -i 'JPEGLib\|LibJpeg\|exceeds expected dimensions' "$d/src.err" && echo 1 || echo 0
}

# A TIFF file left by a run: TCLEAN and MCLEAN tell whether tiffinfo -D and ImageMagick decode the
# data it was made from.
check_tiff_file() {
    local file=$1 label=$2 tclean=$3 mclean=$4
    [ "$(stat -c %s "$file")" -gt 8 ] || { fault "invalid:$label:8-bytes"; return; }
    if ! t tiffinfo "$file" >"$d/out.txt" 2>"$d/out.err" || errors "$d/out.err"; then
        fault "invalid:$label:tiffinfo" "$(first_errors "$d/out.err")"
        return
    fi
    grep -q '^TIFF Directory' "$d/out.txt" || { fault "invalid:$label:no-page"; return; }
    if ! t tiffinfo -D "$file" >/dev/null 2>"$d/out.err" || errors "$d/out.err"; then
        if [ "$tclean" = 1 ] || grep -v -i 'warning' "$d/out.err" | grep -q -i 'read error\|seek error'; then
            fault "invalid:$label:tiffinfo-D" "$(first_errors "$d/out.err")"
        fi
    fi
    # ImageMagick's own resource limits (16,000 pixels a side here) refuse a large picture before
    # reading it: that says nothing of the file, which tiffinfo -D has read.
    if [ "$mclean" = 1 ] && ! t convert -quiet "$file" null: 2>"$d/out.err" &&
        ! grep -q 'exceeds limit\|memory allocation failed\|cache resources exhausted' "$d/out.err"; then
        fault "invalid:$label:imagemagick" "$(first_errors "$d/out.err")"
    fi
}
check_jpg_file() {
    local file=$1 label=$2 s=0
    [ "$(stat -c %s "$file")" -gt 8 ] || { fault "invalid:$label:8-bytes"; return; }
    t djpeg -scale 1/8 "$file" >/dev/null 2>"$d/out.err" || s=$?
    if [ $s != 0 ] && { [ $s != 2 ] || [ "$src_tiffinfo" = 1 ]; }; then
        fault "invalid:$label:djpeg" "$(first_errors "$d/out.err")"
    fi
}

run() {
    local op=$1 status=0 peak verdict=ok
    shift
    export VARNOLT_BENCH_LOG
    VARNOLT_BENCH_LOG=$(win "$d/${op}_log.txt")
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
    verdict=$verdict$(check_$op | tr -d "\n")
    echo "$op $status ${peak:-0} $bound $verdict $name"
}
check_merge() {
    local out="$d/merged.tif" pages=0 last expected=$((2 + merge_pages))
    if [ -f "$out" ]; then
        check_tiff_file "$out" merged.tif "$merge_tiffinfo" "$merge_magick"
        pages=$(tiff_directories "$out")
        [ "$(identify -quiet -format '%#' "$out[0]" 2>/dev/null)" = "$(cat "$work/good1.sig")" ] || fault first-page
        # A fatal JPEG library error ends the merge: the pages before it stay, the last good file is not added.
        if [ "$status" != 3 ]; then
            last=$((pages - 1))
            [ "$(identify -quiet -format '%#' "$out[$last]" 2>/dev/null)" = "$(cat "$work/good2.sig")" ] ||
                fault last-page
        fi
    else
        fault no-output
    fi
    [ "$pages" -ge "$expected" ] && return
    case $status in
    0) fault "lost:merge:$pages-of-$expected-pages" ;;
    1) logged "\\b.$ext"$'\t' || fault "unlogged:merge:$pages-of-$expected-pages" ;;
    esac
}
check_split() {
    local page files=0 seen k base
    for page in "$d"/split/*; do
        [ -e "$page" ] || continue
        files=$((files + 1))
        case "$page" in
        *.jpg) check_jpg_file "$page" "split/$(basename "$page")" ;;
        *) check_tiff_file "$page" "split/$(basename "$page")" "$src_tiffinfo" "$src_magick" ;;
        esac
    done
    seen=$(sed -n 's/.* \([0-9]*\) counter texts.*/\1/p' "$d/split.log" | head -1)
    seen=${seen:-0}
    case $status in
    0)
        if [ $files = 0 ] || [ $files != "$seen" ] || [ $files -lt "$split_pages" ]; then
            fault "lost:split:$files-files-for-$seen-pages-$split_pages-readable"
        fi ;;
    1)
        for ((k = 1; k <= seen; k++)); do
            base=$(printf '%02d' $k)
            [ -e "$d/split/$base.tif" ] || [ -e "$d/split/$base.jpg" ] || logged "\\split\\$base." ||
                { fault "unlogged:split:page-$k-of-$seen"; break; }
        done ;;
    esac
}
check_dump() { :; }

# What the independent readers take from the damaged file, asked once before the runs.
if is_tiff "$f"; then
    split_pages=$(readable_tiff_pages "$f")
    merge_pages=$split_pages
else
    split_pages=0
    merge_pages=$(image_frames "$f")
fi
src_tiffinfo=$(reads_clean tiffinfo -D "$f")
src_magick=$(reads_clean convert -quiet "$f" null:)
# The merge decodes BMP, GIF and PNG files and writes pages of its own; it wraps a JPEG file's data.
case $ext in
jpg) merge_tiffinfo=$(reads_clean djpeg -scale 1/8 "$f"); merge_magick=$((merge_tiffinfo & src_magick)) ;;
tif) merge_tiffinfo=$src_tiffinfo merge_magick=$src_magick ;;
*) merge_tiffinfo=1 merge_magick=1 ;;
esac

# The merge takes its folder's files by name (sort order 1), TIFF and the four image kinds alike.
mkdir -p "$d/in"
cp "$work/good1.tif" "$d/in/a.tif"
cp "$f" "$d/in/b.$ext"
cp "$work/good2.tif" "$d/in/c.tif"
status=0
run merge merge "$(win "$d/in")" "$(win "$d/merged.tif")" 1 0 jbpg
run split split "$(win "$f")" "$(win "$d/split")" 2 $((index % 3))
run dump dump "$(win "$f")" "$(win "$d/dump.txt")"
# KEEP_ALL keeps every run's folder, KEEP_WORK those of the runs with a fault.
[ -n "${KEEP_ALL:-}" ] || { [ -n "${KEEP_WORK:-}" ] && grep -q " $name " "$work/faults.txt" 2>/dev/null; } ||
    rm -rf "$d"
SH
identify -quiet -format '%#' good1.tif > good1.sig
identify -quiet -format '%#' good2.tif > good2.sig

i=0
for f in files/*; do
    echo "$i $work/$f"
    i=$((i + 1))
done | xargs -P "$(nproc)" -L 1 bash one.sh "$wine" "$bench" "$work" > results.txt

runs=$(wc -l < results.txt)
touch faults.txt
with() { awk -v pattern="$1" '$5 ~ pattern' results.txt | wc -l; }
crashes=$(awk '$2 == "crash"' results.txt | wc -l)
hangs=$(awk '$2 == "hang"' results.txt | wc -l)
odd=$(awk '$2 != "crash" && $2 != "hang" && $2 !~ /^[0-3]$/' results.txt | wc -l)
faulty=$(awk '$5 != "ok"' results.txt | wc -l)
invalid=$(with ',invalid:')
lost=$(with ',lost:')
unlogged=$(with ',unlogged:')
memory=$(with '^memory')
good=$(with ',(first-page|last-page|no-output)')
worked=$(awk '$1 == "merge" && $2 == 0' results.txt | wc -l)
echo "$runs runs over $count damaged files (seed $seed) in $(($(date +%s) - started)) s"
awk '{print $1, $2}' results.txt | sort | uniq -c
awk '{ if ($3 > peak) { peak = $3; file = $6; size = ($4 - 163840) / 16 }
       r = $3 / $4; if (r > ratio) { ratio = r; rfile = $6 } }
     END { printf "peak working set: largest %d KB (%s, %d bytes); closest to its bound %.0f%% (%s)\n",
                  peak, file, size, 100 * ratio, rfile }' results.txt
# The faults by run, kind and reader, with the seed and mutation of the damaged file.
if [ -s faults.txt ]; then
    echo "faults by operation, kind, seed and mutation:"
    awk 'NR == FNR { sub(/^files\//, "", $1); seed[$1] = $2; how[$1] = $3; next }
         { n = split($3, part, ":"); kind = part[1] (part[1] == "invalid" ? ":" part[n] : "")
           print $1, kind, seed[$2], how[$2] }' mutations.txt faults.txt | sort | uniq -c | sort -rn | head -40
fi
largest=$(awk '$3 > peak { peak = $3 } END { print peak + 0 }' results.txt)
echo "figures: runs $runs, crashes $crashes, hangs $hangs, invalid outputs $invalid," \
    "successes over lost pages $lost, largest peak memory $largest KB"
echo "also: losses not in the log $unlogged, memory over its bound $memory, good pages missing or wrong $good," \
    "other exits $odd"
if [ "$faulty" -ne 0 ] || [ "$crashes" -ne 0 ] || [ "$hangs" -ne 0 ] || [ "$odd" -ne 0 ] ||
    [ "$runs" -ne $((count * 3)) ] || [ "$worked" -eq 0 ]; then
    echo "FAIL:" >&2
    awk '$5 != "ok" || $2 !~ /^[0-3]$/' results.txt | head -30 >&2
    echo "what the readers said (operation, file, fault, messages):" >&2
    head -30 faults.txt >&2
    exit 1
fi
echo "0 failed"
