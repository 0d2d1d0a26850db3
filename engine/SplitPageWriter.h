// Writing one page of an open source TIFF to a file of its own.
#pragma once

#include <tiffio.h>

#include "engine/TiffHandles.h"

// What becomes of a JPEG-compressed page whose stream can be had.
enum SplitJpegMode {
    SPLIT_JPEG_SINGLE_IMAGE = 0, // grey or YCbCr: a TIFF whose one strip is the whole stream
    SPLIT_JPEG_TO_JPG = 1,       // the stream as a .jpg file beside the .tif name
    SPLIT_JPEG_KEEP = 2          // raw copy, except a table-less multi-strip page with an interchange stream
};

// Writes page `page` (page-table order, from 0) of `in` to `path` (at most 259 characters).
// A raw copy keeps the source's byte order and goes through the input's copy buffer; a one-strip
// JPEG TIFF is little-endian. Returns the writer's result, 0 when nothing could be written.
int SplitWritePage(TiffInput& in, const wchar_t* path, int page, int mode);
