#!/usr/bin/env bash
# Merges, splits and dumps real files made by ImageMagick and libtiff's tools with varnolt_bench,
# and checks every page against its source with independent readers (tiffinfo, tiffcmp,
# ImageMagick's compare, djpeg).
set -euo pipefail

: "${VARNOLT_BUILD:?}" "${VARNOLT_WINE:?}"
bench="$VARNOLT_BUILD/varnolt_bench.exe"
work=$(mktemp -d /tmp/varnolt_roundtrip.XXXXXX)
[ -n "${KEEP_WORK:-}" ] || trap 'rm -rf "$work"' EXIT
echo "work folder: $work"
cd "$work"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
win() { printf 'Z:%s' "${1//\//\\}"; }
run_bench() { bash "$VARNOLT_WINE" "$bench" "$@"; }
pages() { tiffinfo "$1" 2>/dev/null | grep -c '^TIFF Directory'; }
# Pixel difference of two images (ImageMagick's absolute error count); "x" when one cannot be read.
pixel_diff() { compare -quiet -metric AE "$1" "$2" null: 2>&1 >/dev/null || true; }
same_pixels() { # label, image, image
    local diff
    diff=$(pixel_diff "$2" "$3")
    [ "$diff" = "0" ] || fail "$1: $2 and $3 differ in pixels ($diff)"
}
# Like same_pixels for JPEG pages that were decoded strip by strip once and as one stream once:
# the coefficients are the same, chroma upsampling at strip edges may differ slightly.
close_pixels() {
    local psnr
    psnr=$(compare -quiet -metric PSNR "$2" "$3" null: 2>&1 >/dev/null || true)
    case "$psnr" in
    inf | 0 | [4-9][0-9]* | [1-9][0-9][0-9]*) ;;
    *) fail "$1: $2 and $3 are too far apart (PSNR $psnr)" ;;
    esac
}
first_bytes() { head -c "$2" "$1" | od -An -tx1 | tr -d ' \n'; }

# --- inputs, made by the Debian tools -------------------------------------------------------------
convert -size 120x90 gradient:navy-orange -compress lzw lzw.tif
convert -size 300x200 pattern:checkerboard -monochrome -compress group4 g4.tif
convert rose: -compress none rgb.tif
tiffcp -c jpeg -r 16 rgb.tif jpeg_ycbcr.tif                   # YCbCr JPEG in strips with JPEGTables
convert rose: -colorspace gray -compress none gray.tif
tiffcp -c jpeg -r 8 gray.tif jpeg_gray.tif
tiffcp -c jpeg:r -r 16 rgb.tif jpeg_rgb_src.tif 2>/dev/null || cp jpeg_ycbcr.tif jpeg_rgb_src.tif
convert -size 64x48 gradient:black-white -depth 16 -compress lzw g16.tif 2>/dev/null || true
tiffcp -B g16.tif be16_lzw.tif                                # big-endian 16-bit grey, LZW, predictor
# Real 16-bit values (rose: scaled up would have equal high and low bytes and hide a swap).
convert -size 90x70 gradient:red-blue -depth 16 -compress none rgb16.tif 2>/dev/null || true
tiffcp -B -c zip rgb16.tif be16_zip.tif                       # big-endian 16-bit RGB, Deflate
tiffcp -B -t -w 32 -l 32 rgb16.tif be16_tiled.tif             # big-endian 16-bit RGB, tiled, none
convert rose: -colorspace gray -define quantum:format=floating-point -depth 32 -compress none f32.tif 2>/dev/null || true
tiffcp -B f32.tif be_f32.tif                                  # big-endian 32-bit floating point
tiffcp lzw.tif g4.tif jpeg_ycbcr.tif multi.tif                # a multi-page file (little-endian)
tiffcp -B lzw.tif g4.tif rgb.tif multi_be.tif                 # the same kind, big-endian
convert rose: -density 300 -units PixelsPerInch rose.jpg
convert -size 40x30 xc:white -fill black -draw 'rectangle 5,5 20,20' page.png
convert -size 40x30 xc:yellow -fill blue -draw 'circle 20,15 25,20' -type TrueColor page.bmp
# Frames of many colours: a two-colour image becomes a bilevel page by design.
for i in 1 2 3 4 5; do convert -size 32x24 "gradient:rgb($((i * 40)),80,0)-rgb(0,$((250 - i * 40)),255)" "frame$i.png"; done
convert -delay 10 frame1.png frame2.png frame3.png frame4.png frame5.png anim.gif
[ "$(identify anim.gif | wc -l)" = 5 ] || fail "ImageMagick did not make a 5-frame GIF"
[ "$(first_bytes be16_lzw.tif 2)" = 4d4d ] || fail "tiffcp -B did not write a big-endian file"

# --- merge --------------------------------------------------------------------------------------
# The merge page's action takes a folder; numbered names keep the inputs in this order by name.
inputs=(multi.tif be16_lzw.tif be16_zip.tif be16_tiled.tif be_f32.tif jpeg_gray.tif rose.jpg anim.gif page.png page.bmp)
mkdir in
for i in "${!inputs[@]}"; do cp "${inputs[$i]}" "in/$(printf '%02d' "$i")_${inputs[$i]}"; done
run_bench merge "$(win "$work/in")" "$(win "$work/merged.tif")" 1 0 jbpg >merge.out ||
    fail "merge reported failed files: $(cat merge.out)"
grep -q '^merge: 11 progress texts, 0 counter texts, 0 logged; time' merge.out || fail "merge report: $(cat merge.out)"
tiffinfo merged.tif >/dev/null 2>tiffinfo.err || fail "tiffinfo refuses the merged file: $(cat tiffinfo.err)"
[ "$(first_bytes merged.tif 2)" = 4949 ] || fail "merged file is not little-endian"
[ "$(pages merged.tif)" = 16 ] || fail "merged file has $(pages merged.tif) pages, expected 16"

# page of merged.tif -> its source
same_pixels "LZW page" 'merged.tif[0]' 'lzw.tif'
same_pixels "Group 4 page" 'merged.tif[1]' 'g4.tif'
close_pixels "YCbCr JPEG page" 'merged.tif[2]' 'jpeg_ycbcr.tif'
same_pixels "big-endian 16-bit LZW page" 'merged.tif[3]' 'be16_lzw.tif'
same_pixels "big-endian 16-bit Deflate page" 'merged.tif[4]' 'be16_zip.tif'
same_pixels "big-endian 16-bit tiled page" 'merged.tif[5]' 'be16_tiled.tif'
same_pixels "big-endian float page" 'merged.tif[6]' 'be_f32.tif'
close_pixels "grey JPEG page" 'merged.tif[7]' 'jpeg_gray.tif'
same_pixels "JPEG file page" 'merged.tif[8]' 'rose.jpg'
for i in 0 1 2 3 4; do same_pixels "GIF frame $i" "merged.tif[$((9 + i))]" "anim.gif[$i]"; done
same_pixels "PNG page" 'merged.tif[14]' 'page.png'
same_pixels "BMP page" 'merged.tif[15]' 'page.bmp'
# Raw copies keep the compressed bytes; a JPEG file is stored whole as its page's one strip.
python3 - "$work" <<'PY' || fail "byte checks of the merged file"
import struct, sys
work = sys.argv[1]
def pages(path):
    data = open(path, 'rb').read()
    e = '<' if data[:2] == b'II' else '>'
    off = struct.unpack(e + 'I', data[4:8])[0]
    out = []
    while off:
        n = struct.unpack(e + 'H', data[off:off + 2])[0]
        tags = {}
        for i in range(n):
            tag, typ, cnt, val = struct.unpack(e + 'HHII', data[off + 2 + 12 * i: off + 14 + 12 * i])
            size = {1: 1, 2: 1, 3: 2, 4: 4, 5: 8, 7: 1, 16: 8}.get(typ, 4) * cnt
            raw = data[off + 10 + 12 * i: off + 14 + 12 * i] if size <= 4 else data[val: val + size]
            if typ == 3:
                vals = struct.unpack(e + 'H' * cnt, raw[:2 * cnt])
            elif typ == 4:
                vals = struct.unpack(e + 'I' * cnt, raw[:4 * cnt])
            else:
                vals = raw
            tags[tag] = vals
        out.append(tags)
        off = struct.unpack(e + 'I', data[off + 2 + 12 * n: off + 6 + 12 * n])[0]
    return data, out
def strips(path, index):
    data, dirs = pages(path)
    d = dirs[index]
    offs, counts = d.get(273, d.get(324)), d.get(279, d.get(325))
    return [data[o:o + c] for o, c in zip(offs, counts)]
ok = True
def check(what, cond):
    global ok
    if not cond:
        print('FAIL:', what, file=sys.stderr)
        ok = False
check('LZW strips copied raw', strips(work + '/merged.tif', 0) == strips(work + '/lzw.tif', 0))
check('Group 4 strips copied raw', strips(work + '/merged.tif', 1) == strips(work + '/g4.tif', 0))
check('YCbCr JPEG page is one strip', len(strips(work + '/merged.tif', 2)) == 1)
check('JPEG file stored whole', strips(work + '/merged.tif', 8) == [open(work + '/rose.jpg', 'rb').read()])
_, dirs = pages(work + '/merged.tif')
check('JPEG file page keeps 300 dpi', 282 in dirs[8] and struct.unpack('<II', dirs[8][282])[0] == 300 * struct.unpack('<II', dirs[8][282])[1])
check('no PageNumber on copied pages', all(297 not in d for d in dirs[:8]))
sys.exit(0 if ok else 1)
PY

# --- split: every mode, names with 4 digits ------------------------------------------------------
for mode in 0 1 2; do
    out="$work/split$mode"
    run_bench split "$(win "$work/merged.tif")" "$(win "$out")" 4 "$mode" >split.out || fail "split mode $mode: $(cat split.out)"
    grep -q '^split: 2 progress texts, 16 counter texts; time' split.out || fail "split mode $mode report: $(cat split.out)"
    for i in $(seq 1 16); do
        name=$(printf '%04d' "$i")
        if [ "$mode" = 1 ] && { [ "$i" = 3 ] || [ "$i" = 8 ] || [ "$i" = 9 ]; }; then
            [ -f "$out/$name.jpg" ] && [ ! -f "$out/$name.tif" ] || fail "mode 1 page $i should be $name.jpg only"
            djpeg "$out/$name.jpg" >/dev/null || fail "djpeg refuses $name.jpg"
            close_pixels "mode 1 page $i" "$out/$name.jpg" "merged.tif[$((i - 1))]"
        else
            [ -f "$out/$name.tif" ] || { fail "mode $mode: no $name.tif"; continue; }
            same_pixels "mode $mode page $i" "$out/$name.tif" "merged.tif[$((i - 1))]"
            [ "$(pages "$out/$name.tif")" = 1 ] || fail "mode $mode: $name.tif is not one page"
        fi
    done
done
cmp -s split1/0009.jpg rose.jpg || fail "the JPEG file's page split to .jpg is not the original file"
tiffcmp lzw.tif split0/0001.tif >/dev/null 2>&1 || fail "tiffcmp: the LZW source and its split page differ"
tiffcmp be16_zip.tif split0/0005.tif >/dev/null 2>&1 || fail "tiffcmp: the big-endian 16-bit source and its page differ"

# A big-endian source keeps its byte order in raw copies.
run_bench split "$(win "$work/multi_be.tif")" "$(win "$work/splitbe")" 0 1 >split.out || fail "big-endian split: $(cat split.out)"
for i in 1 2 3; do
    [ "$(first_bytes "splitbe/$i.tif" 2)" = 4d4d ] || fail "splitbe/$i.tif is not big-endian"
    same_pixels "big-endian split page $i" "splitbe/$i.tif" "multi_be.tif[$((i - 1))]"
done

# Round trip: the split pages merged again give the source's pages back.
run_bench merge "$(win "$work/split0")" "$(win "$work/again.tif")" 1 >merge.out || fail "merging the split pages: $(cat merge.out)"
[ "$(pages again.tif)" = 16 ] || fail "round trip has $(pages again.tif) pages"
for i in $(seq 0 15); do same_pixels "round trip page $i" "again.tif[$i]" "merged.tif[$i]"; done

# A split whose output folder holds the source as 1.tif must not damage it.
mkdir -p self
cp lzw.tif self/1.tif
cp lzw.tif self_before.tif
run_bench split "$(win "$work/self/1.tif")" "$(win "$work/self")" 0 0 >split.out 2>&1 && fail "split over its own source reported success"
cmp -s self/1.tif self_before.tif || fail "split over its own source changed it"

# --- PixarLog from a big-endian file -------------------------------------------------------------
# No Debian tool writes PixarLog, and libtiff here stores the codec's words in this machine's order
# whatever the file's, so the pages are written as a machine of each byte order writes them: an
# 8-bit RGB page in strips with a short last one, and a 16-bit grey page.
python3 - <<'PY' || fail "writing the PixarLog files"
import struct, sys, zlib
# Writes PixarLog pages the way a machine of the file's byte order writes them: 11-bit codes, each
# row's first pixel as it is and then differences to the pixel before, as 16-bit words in the
# file's byte order, deflated per strip.
def page(width, length, spp, bits, rows_per_strip, seed, e):
    strips = []
    for first in range(0, length, rows_per_strip):
        words = []
        for y in range(first, min(first + rows_per_strip, length)):
            codes = [(y * 23 + x * 11 + (x % spp) * 640 + seed) % 2048 for x in range(width * spp)]
            words += [c if i < spp else (c - codes[i - spp]) & 0x7FF for i, c in enumerate(codes)]
        strips.append(zlib.compress(struct.pack(e + 'H' * len(words), *words)))
    return dict(width=width, length=length, spp=spp, bits=bits, rps=rows_per_strip, strips=strips)
def write(path, e, pages):
    out = bytearray(b'II*\0' if e == '<' else b'MM\0*') + b'\0\0\0\0'
    prev_link = 4
    for p in pages:
        offsets = []
        for s in p['strips']:
            offsets.append(len(out)); out += s
            if len(out) % 2: out += b'\0'
        n = len(p['strips'])
        def extra(data):
            if len(out) % 2: out.extend(b'\0')
            at = len(out); out.extend(data); return at
        bits = extra(struct.pack(e + 'H' * p['spp'], *[p['bits']] * p['spp'])) if p['spp'] > 2 else None
        offs = extra(struct.pack(e + 'I' * n, *offsets)) if n > 1 else None
        cnts = extra(struct.pack(e + 'I' * n, *[len(s) for s in p['strips']])) if n > 1 else None
        def short(v): return struct.pack(e + 'HH', v, 0)
        entries = [
            (256, 4, 1, struct.pack(e + 'I', p['width'])),
            (257, 4, 1, struct.pack(e + 'I', p['length'])),
            (258, 3, p['spp'], struct.pack(e + 'I', bits) if bits is not None else short(p['bits'])),
            (259, 3, 1, short(32909)),
            (262, 3, 1, short(2 if p['spp'] == 3 else 1)),
            (273, 4, n, struct.pack(e + 'I', offs if offs is not None else offsets[0])),
            (277, 3, 1, short(p['spp'])),
            (278, 4, 1, struct.pack(e + 'I', p['rps'])),
            (279, 4, n, struct.pack(e + 'I', cnts if cnts is not None else len(p['strips'][0]))),
            (284, 3, 1, short(1)),
        ]
        if len(out) % 2: out += b'\0'
        ifd = len(out)
        struct.pack_into(e + 'I', out, prev_link, ifd)
        out += struct.pack(e + 'H', len(entries))
        for tag, typ, count, value in entries:
            out += struct.pack(e + 'HHI', tag, typ, count) + value
        prev_link = len(out)
        out += b'\0\0\0\0'
    open(path, 'wb').write(out)
for name, e in (('pixarlog_be.tif', '>'), ('pixarlog_le.tif', '<')):
    write(name, e, [page(48, 30, 3, 8, 8, 0, e), page(40, 20, 1, 16, 6, 300, e)])
PY
same_pixels "PixarLog fixtures in both byte orders" 'pixarlog_be.tif[0]' 'pixarlog_le.tif[0]'
same_pixels "PixarLog fixtures in both byte orders" 'pixarlog_be.tif[1]' 'pixarlog_le.tif[1]'
for order in be le; do
    mkdir "pixarlog_$order"
    cp "pixarlog_$order.tif" "pixarlog_$order/"
    run_bench merge "$(win "$work/pixarlog_$order")" "$(win "$work/pixarlog_${order}_merged.tif")" >merge.out ||
        fail "PixarLog $order merge: $(cat merge.out)"
    tiffcmp "pixarlog_$order.tif" "pixarlog_${order}_merged.tif" >tiffcmp.out 2>&1 ||
        fail "tiffcmp: PixarLog $order source and merged file differ: $(head -3 tiffcmp.out)"
    for i in 0 1; do same_pixels "PixarLog $order page $i" "pixarlog_${order}_merged.tif[$i]" "pixarlog_$order.tif[$i]"; done
done
python3 - "$work" <<'PY' || fail "byte checks of the merged PixarLog files"
import struct, sys
work = sys.argv[1]
def strips(path):
    data = open(path, 'rb').read()
    e = '<' if data[:2] == b'II' else '>'
    off, pages = struct.unpack(e + 'I', data[4:8])[0], []
    while off:
        n = struct.unpack(e + 'H', data[off:off + 2])[0]
        tags = {}
        for i in range(n):
            tag, typ, cnt = struct.unpack(e + 'HHI', data[off + 2 + 12 * i:off + 10 + 12 * i])
            raw = data[off + 10 + 12 * i:off + 14 + 12 * i]
            if cnt > 1:
                raw = data[struct.unpack(e + 'I', raw)[0]:][:4 * cnt]
            tags[tag] = struct.unpack(e + 'I' * cnt, raw[:4 * cnt]) if typ == 4 else raw
        pages.append([data[o:o + c] for o, c in zip(tags[273], tags[279])])
        off = struct.unpack(e + 'I', data[off + 2 + 12 * n:off + 6 + 12 * n])[0]
    return data[:2], pages
order, merged_le = strips(work + '/pixarlog_le_merged.tif')
ok = order == b'II' and merged_le == strips(work + '/pixarlog_le.tif')[1]
order, merged_be = strips(work + '/pixarlog_be_merged.tif')
source_be = strips(work + '/pixarlog_be.tif')[1]
ok = ok and order == b'II' and [len(p) for p in merged_be] == [len(p) for p in source_be]
ok = ok and all(a != b for p, q in zip(merged_be, source_be) for a, b in zip(p, q))
sys.exit(0 if ok else 1)
PY

# --- unusual but readable pages, a cut file, inputs that all fail ----------------------------------
# A grey page whose first strip is stored with 70,000 bytes, far more than its rows need: copied as
# stored, and the files after it follow. A multi-page file cut before its third directory: its first
# two pages, logged as damaged. An output whose every input failed is not left behind.
python3 - <<'PY' || fail "writing the padded and cut files"
import struct
rows = [bytes((x * 7 + y * 13) % 256 for x in range(32)) for y in range(16)]
strips = [b''.join(rows[:8]) + b'\x5a' * (70000 - 256), b''.join(rows[8:])]
out = bytearray(b'II*\0\0\0\0\0')
offsets = []
for s in strips:
    offsets.append(len(out)); out += s
tables = len(out)
out += struct.pack('<2I', *offsets) + struct.pack('<2I', *[len(s) for s in strips])
entries = [(256, 3, 1, 32), (257, 3, 1, 16), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
           (273, 4, 2, tables), (278, 3, 1, 8), (279, 4, 2, tables + 8)]
struct.pack_into('<I', out, 4, len(out))
out += struct.pack('<H', len(entries))
for tag, typ, count, value in entries:
    out += struct.pack('<HHI', tag, typ, count) + (struct.pack('<HH', value, 0) if typ == 3 else struct.pack('<I', value))
out += b'\0\0\0\0'
open('padded.tif', 'wb').write(out)
data = open('multi.tif', 'rb').read()
dirs, off = [], struct.unpack('<I', data[4:8])[0]
while off:
    dirs.append(off)
    n = struct.unpack('<H', data[off:off + 2])[0]
    off = struct.unpack('<I', data[off + 2 + 12 * n:off + 6 + 12 * n])[0]
open('cut.tif', 'wb').write(data[:dirs[2]])
PY
mkdir unusual
cp lzw.tif unusual/1_lzw.tif
cp padded.tif unusual/2_padded.tif
cp cut.tif unusual/3_cut.tif
cp page.png unusual/4_page.png
run_bench merge "$(win "$work/unusual")" "$(win "$work/unusual.tif")" 1 0 p >merge.out 2>/dev/null &&
    fail "a merge with a cut file reported no failure"
grep -q '^log: 1 entries' merge.out || fail "log report of the cut file: $(cat merge.out)"
iconv -f UTF-16 -t UTF-8 "$VARNOLT_BUILD/varnolt_bench_log.txt" | grep -q '3_cut.tif.文件损坏' ||
    fail "the cut file is not logged as damaged"
tiffinfo -D unusual.tif >/dev/null 2>tiffinfo.err || fail "tiffinfo -D refuses the merged file: $(cat tiffinfo.err)"
[ "$(pages unusual.tif)" = 5 ] || fail "the merge of unusual files has $(pages unusual.tif) pages, expected 5"
same_pixels "page after the padded strip's" 'unusual.tif[0]' 'lzw.tif'
same_pixels "padded strip page" 'unusual.tif[1]' 'padded.tif'
same_pixels "first page of the cut file" 'unusual.tif[2]' 'multi.tif[0]'
same_pixels "second page of the cut file" 'unusual.tif[3]' 'multi.tif[1]'
same_pixels "PNG after them" 'unusual.tif[4]' 'page.png'
mkdir allbad
printf 'II not a tiff' >allbad/1_fake.tif
printf 'MM not a tiff' >allbad/2_fake.tif
run_bench merge "$(win "$work/allbad")" "$(win "$work/allbad.tif")" >merge.out 2>/dev/null &&
    fail "a merge of files that all fail reported no failure"
[ ! -e allbad.tif ] || fail "a merge of files that all fail left an output of $(stat -c %s allbad.tif) bytes"

# --- the engine's own log entries --------------------------------------------------------------
mkdir bad
printf 'II not a tiff' >bad/1_fake.tif
printf 'plain text' >bad/2_notes.png
: >bad/3_empty.tif
cp lzw.tif bad/4_lzw.tif
run_bench merge "$(win "$work/bad")" "$(win "$work/logged.tif")" 1 0 p >merge.out 2>/dev/null &&
    fail "merge with bad files reported no failure"
grep -q '^log: 3 entries' merge.out || fail "log report: $(cat merge.out)"
log="$VARNOLT_BUILD/varnolt_bench_log.txt"
if [ -f "$log" ]; then
    text=$(iconv -f UTF-16 -t UTF-8 "$log")
    grep -q 'fake.tif.读取失败' <<<"$text" || fail "log lacks 读取失败 for fake.tif"
    grep -q 'notes.png.文件类型无法识别' <<<"$text" || fail "log lacks 文件类型无法识别"
    grep -q 'empty.tif.添加失败' <<<"$text" || fail "log lacks 添加失败 for empty.tif"
    [ "$(grep -c . <<<"$text")" = 3 ] || fail "log has other entries: $text"
else
    fail "no log at $log"
fi
[ "$(pages logged.tif)" = 1 ] || fail "the good file after the bad ones was not merged"

# --- dump ----------------------------------------------------------------------------------------
run_bench dump "$(win "$work/merged.tif")" "$(win "$work/dump.txt")" >dump.out || fail "dump: $(cat dump.out)"
grep -q 'Page 1 ' dump.txt && grep -q 'Page 16 ' dump.txt || fail "dump lacks page labels"
[ "$(grep -c 'TIFF Directory' dump.txt)" = 16 ] || fail "dump does not hold 16 directories"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all merge/split/dump checks passed"
