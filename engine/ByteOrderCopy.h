// Raw page copy into an output of the other byte order that keeps the page's pixels: samples wider
// than a byte, and PixarLog's code words, follow the file's byte order.
#pragma once

#include <tiffio.h>

#include "engine/OwnedBuffers.h"

// True when `in` and `out` differ in byte order and the page's decoded samples are 16, 24, 32 or
// 64 bits wide in a codec whose data follows the file's byte order (none, LZW, PackBits, Deflate,
// LZMA, ZSTD). A raw copy of such a page would give byte-swapped samples.
bool PageSamplesNeedSwap(TIFF* in, TIFF* out);

// CopyPageRaw (through copyBuffer), except for a page whose pixels a raw copy would change:
// - a page for which PageSamplesNeedSwap holds: its tags are copied the same way and its strips or
//   tiles are written once each from their decoded samples, encoded in the output's byte order with
//   the page's own compression;
// - a PixarLog page of any bit depth from a file of the other byte order: its tags are copied the
//   same way and each strip or tile is written once with the byte order of its 16-bit code words
//   swapped inside the deflated data, so that it decodes to exactly the source's pixels.
// 1 on success, 0 when a strip or tile failed to decode or to be written (the units before it stay
// written).
int CopyPageKeepingSamples(TIFF* in, TIFF* out, TiffBuffer& copyBuffer);
