// Stores a whole JPEG stream, unchanged, as a one-strip JPEG-compressed TIFF page.
#pragma once

#include <windows.h>

#include <tiffio.h>

// xDpi and yDpi are used when the stream's JFIF header gives no density; below 20 on either axis no
// resolution is written. Returns TIFFWriteDirectory's result, or 0 (output untouched) when the header
// gives no size. A fatal JPEG library error throws CJPEGException* before the output is touched.
// The stream stays the caller's.
int WriteJpegAsTiffPage(TIFF* out, const BYTE* data, UINT length, float xDpi, float yDpi);
