// Stores a whole JPEG stream, unchanged, as a one-strip JPEG-compressed TIFF page; a stream that
// libtiff could not show so (CMYK, sampling or scans it refuses) becomes an LZW page of its pixels.
#pragma once

#include <windows.h>

#include <tiffio.h>

// xDpi and yDpi are used when the stream's JFIF header gives no density; below 20 on either axis no
// resolution is written. Returns 1 when the page's directory was written; 0, with the output untouched
// when the header gives no size, or with the page's tags left for the caller to take back when its
// strip or directory could not be written (a full disk, or an output that would pass 4 GiB). A fatal JPEG library error
// throws CJPEGException*. A stream whose markers libtiff's codec would stop at gives 0 and raises
// the damaged-data warning. The stream stays the caller's.
int WriteJpegAsTiffPage(TIFF* out, const BYTE* data, UINT length, float xDpi, float yDpi);
