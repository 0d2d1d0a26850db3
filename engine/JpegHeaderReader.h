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

// The YCbCrSubsampling of a TIFF page that holds a three-component stream: the first component's
// sampling factors, the other two having factors 1 and 1. 0 and 0 for other streams, and for
// factors that make no TIFF subsampling (each must be 1, 2 or 4).
struct JpegSubsampling {
    unsigned short horizontal = 0;
    unsigned short vertical = 0;
};

// How the frame is coded: its component count, the colour space (J_COLOR_SPACE) that the JPEG
// library takes its components for from the stream's markers, whether every component has the
// sampling factors 1 and 1, and whether the frame calls for more than one scan.
struct JpegCoding {
    int components = 0;
    int colorSpace = 0;
    bool unsampled = false;
    bool multipleScans = false;
};

// Destroys a decompressor on every way out, a CJPEGException thrown from inside the library included.
class DecompressorGuard {
public:
    explicit DecompressorGuard(jpeg_decompress_struct* cinfo) : m_cinfo(cinfo) {}
    ~DecompressorGuard();
    DecompressorGuard(const DecompressorGuard&) = delete;
    DecompressorGuard& operator=(const DecompressorGuard&) = delete;

private:
    jpeg_decompress_struct* m_cinfo;
};

// Makes the decompressor read from file in blocks of 4096 bytes. The file stays the caller's.
void JpegCFileSrc(jpeg_decompress_struct* cinfo, CFile* file);

// Kind, width and height are set to 0 first. The resolutions (dots per inch) are written only when
// the stream's JFIF density unit is 1 (per inch) or 2 (per centimetre); otherwise they keep the
// caller's values. The subsampling and the coding, when asked for, come from the frame header.
// Returns 1.
int ReadJpegInfo(CFile* file, int* kind, int* width, int* height, float* xDpi, float* yDpi,
                 JpegSubsampling* subsampling = nullptr, JpegCoding* coding = nullptr);

// As ReadJpegInfo over a buffer that stays the caller's. Fewer than 10 bytes or no buffer: 0, and
// nothing is written.
int ReadJpegInfoFromMemory(const BYTE* data, UINT length, int* kind, int* width, int* height, float* xDpi, float* yDpi,
                           JpegSubsampling* subsampling = nullptr, JpegCoding* coding = nullptr);
