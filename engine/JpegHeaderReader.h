// Reads a JPEG stream's header (size, colour kind, JFIF density) without decoding its image.
// Fatal errors of the JPEG library leave these functions as a thrown CJPEGException*.
#pragma once

#include <windows.h>

class CFile;
struct jpeg_common_struct;
struct jpeg_decompress_struct;
struct jpeg_error_mgr;

enum JpegColorKind {
    JPEG_KIND_COLOR = 0, // YCbCr or RGB
    JPEG_KIND_GRAY = 1,
    JPEG_KIND_CMYK = 2 // Adobe CMYK or YCCK
};

// The standard error manager, except that fatal errors throw CJPEGException* and messages are dropped.
jpeg_error_mgr* JpegInitErrorMgr(jpeg_error_mgr* err);
[[noreturn]] void JpegErrorExit(jpeg_common_struct* cinfo);
void JpegOutputMessage(jpeg_common_struct* cinfo);

// Makes the decompressor read from file in blocks of 4096 bytes. The file stays the caller's.
void JpegCFileSrc(jpeg_decompress_struct* cinfo, CFile* file);

// Kind, width and height are set to 0 first. The resolutions (dots per inch) are written only when
// the stream's JFIF density unit is 1 (per inch) or 2 (per centimetre); otherwise they keep the
// caller's values. Returns 1.
int ReadJpegInfo(CFile* file, int* kind, int* width, int* height, float* xDpi, float* yDpi);

// As ReadJpegInfo over a buffer that stays the caller's. Fewer than 10 bytes or no buffer: 0, and
// nothing is written.
int ReadJpegInfoFromMemory(const BYTE* data, UINT length, int* kind, int* width, int* height, float* xDpi, float* yDpi);
