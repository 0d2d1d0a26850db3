// Raw page copy into an output of the other byte order that keeps samples wider than a byte.
#pragma once

#include <tiffio.h>

// True when `in` and `out` differ in byte order and the page's decoded samples are 16, 24, 32 or
// 64 bits wide in a codec whose data follows the file's byte order (none, LZW, PackBits, Deflate,
// LZMA, ZSTD). A raw copy of such a page would give byte-swapped samples.
bool PageSamplesNeedSwap(TIFF* in, TIFF* out);

// CopyPageRaw, except for a page for which PageSamplesNeedSwap holds: its tags are copied the same
// way and its strips or tiles are written once each from their decoded samples, encoded in the
// output's byte order with the page's own compression. 1 on success, 0 when a strip or tile failed
// to decode or to be written (the units before it stay written).
int CopyPageKeepingSamples(TIFF* in, TIFF* out);
