// JPEG streams of every colour kind and density in the JPEG tests' pattern, and a marker finder.
#pragma once

#include <windows.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "tests/support/JpegMaker.h"

using fixtures::ComponentsOf;
using fixtures::JpegImage;

// A smooth pattern with a little texture, so that the entropy-coded data spans many bytes.
inline std::vector<JSAMPLE> TestPixels(const JpegImage& jpeg) {
    int components = ComponentsOf(jpeg.input);
    std::vector<JSAMPLE> pixels(static_cast<size_t>(jpeg.width) * jpeg.height * components);
    size_t i = 0;
    for (int y = 0; y < jpeg.height; y++)
        for (int x = 0; x < jpeg.width; x++)
            for (int c = 0; c < components; c++)
                pixels[i++] = static_cast<JSAMPLE>((x * 7 + y * 3 + c * 50 + ((x * y) % 13) * 5) & 0xFF);
    return pixels;
}

inline std::vector<BYTE> MakeJpeg(const JpegImage& jpeg) {
    return fixtures::MakeJpeg(jpeg, TestPixels(jpeg));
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
