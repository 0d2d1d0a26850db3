// JPEG streams of every colour kind and density, made with libjpeg's compressor, for the JPEG tests.
#pragma once

#include "engine/JpegHeaderReader.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

struct JpegSpec {
    int width = 16;
    int height = 8;
    J_COLOR_SPACE input = JCS_RGB;      // JCS_GRAYSCALE, JCS_RGB or JCS_CMYK
    J_COLOR_SPACE stored = JCS_UNKNOWN; // JCS_UNKNOWN: the library's default for the input
    bool jfif = true;
    UINT8 densityUnit = 0;
    UINT16 xDensity = 1;
    UINT16 yDensity = 1;
    bool progressive = false;
    size_t exifBytes = 0; // size of an APP1 "Exif" segment, 0 for none
};

inline int ComponentsOf(J_COLOR_SPACE space) {
    return space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
}

// A smooth pattern with a little texture, so that the entropy-coded data spans many bytes.
inline std::vector<JSAMPLE> TestPixels(const JpegSpec& spec) {
    int components = ComponentsOf(spec.input);
    std::vector<JSAMPLE> pixels(static_cast<size_t>(spec.width) * spec.height * components);
    size_t i = 0;
    for (int y = 0; y < spec.height; y++)
        for (int x = 0; x < spec.width; x++)
            for (int c = 0; c < components; c++)
                pixels[i++] = static_cast<JSAMPLE>((x * 7 + y * 3 + c * 50 + ((x * y) % 13) * 5) & 0xFF);
    return pixels;
}

inline std::vector<BYTE> MakeJpeg(const JpegSpec& spec) {
    jpeg_compress_struct cinfo = {};
    jpeg_error_mgr err;
    cinfo.err = JpegInitErrorMgr(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = NULL;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);

    cinfo.image_width = spec.width;
    cinfo.image_height = spec.height;
    cinfo.input_components = ComponentsOf(spec.input);
    cinfo.in_color_space = spec.input;
    jpeg_set_defaults(&cinfo);
    if (spec.stored != JCS_UNKNOWN)
        jpeg_set_colorspace(&cinfo, spec.stored);
    cinfo.write_JFIF_header = spec.jfif ? TRUE : FALSE;
    cinfo.density_unit = spec.densityUnit;
    cinfo.X_density = spec.xDensity;
    cinfo.Y_density = spec.yDensity;
    if (spec.progressive)
        jpeg_simple_progression(&cinfo);

    jpeg_start_compress(&cinfo, TRUE);
    if (spec.exifBytes > 0) {
        std::vector<JOCTET> exif(spec.exifBytes, 0x5A);
        memcpy(exif.data(), "Exif\0\0", spec.exifBytes < 6 ? spec.exifBytes : 6);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned int>(exif.size()));
    }
    std::vector<JSAMPLE> pixels = TestPixels(spec);
    size_t stride = static_cast<size_t>(spec.width) * cinfo.input_components;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &pixels[cinfo.next_scanline * stride];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<BYTE> stream(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return stream;
}

// Offset of the first marker segment with this code (FF code) before the first scan's data, or
// 0 when there is none.
inline size_t FindMarker(const std::vector<BYTE>& stream, BYTE code) {
    size_t pos = 2;
    while (pos + 4 <= stream.size() && stream[pos] == 0xFF) {
        if (stream[pos + 1] == code)
            return pos;
        if (stream[pos + 1] == JPEG_EOI || stream[pos + 1] == 0xDA)
            break;
        pos += 2 + (stream[pos + 2] << 8 | stream[pos + 3]);
    }
    return 0;
}
