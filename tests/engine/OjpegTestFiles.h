// JPEG streams with chosen sampling and restart intervals, their pieces, a decoder,
// and old-style JPEG (compression 6) TIFF files laid out by hand from those pieces,
// for the per-page set-up and JPEG stream extraction tests.
#pragma once

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "engine/TiffHandles.h"
#include "tests/support/JpegMaker.h"
#include "tests/support/TiffFixtures.h"

namespace ojpeg {

// An input opened as the engine opens one, with its parts at hand; SetUpPage runs the per-page
// set-up.
struct Input {
    TiffInput opened;
    TIFF* tif = nullptr;
    T2P* t2p = nullptr;
    int pageCount = 0;
    explicit Input(const std::wstring& path) {
        if (opened.Open(path.c_str())) {
            tif = opened.Tiff();
            t2p = opened.State();
            pageCount = opened.PageCount();
        }
    }
    bool Opened() const { return tif && t2p; }
    void SetUpPage(int page) {
        t2p->current_page = static_cast<uint16_t>(page);
        t2p_read_tiff_image(t2p, tif);
    }
};

struct EncodeSettings {
    uint32_t width = 128;
    uint32_t height = 96;
    int components = 3;  // 1 grey, 3 YCbCr from RGB
    int h = 2, v = 2;    // sampling of the first component
    int restartRows = 0; // MCU rows per restart interval, 0 for none
    int quality = 80;
    bool rgb = false; // three components coded as R, G and B, each with the first tables
};

// A smooth pattern: colour changes slowly, so that chroma upsampling at strip edges
// cannot move a sample by more than one.
inline std::vector<uint8_t> GradientPixels(uint32_t width, uint32_t height, int components, int seed = 0) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
    size_t i = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels[i++] = static_cast<uint8_t>((40 + x / 2 + y / 3 + c * 30 + seed * 7) & 0xFF);
    return pixels;
}

// A stream without JFIF marker, as old-style JPEG files hold them.
inline std::vector<uint8_t> Encode(const EncodeSettings& settings, const std::vector<uint8_t>& pixels) {
    fixtures::JpegImage jpeg;
    jpeg.width = static_cast<int>(settings.width);
    jpeg.height = static_cast<int>(settings.height);
    jpeg.input = settings.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg.stored = settings.rgb ? JCS_RGB : JCS_UNKNOWN;
    jpeg.jfif = false;
    jpeg.quality = settings.quality;
    jpeg.hSampling = settings.h;
    jpeg.vSampling = settings.v;
    jpeg.restartRows = settings.restartRows;
    return fixtures::MakeJpeg(jpeg, pixels);
}

struct DecodeError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    int warnings = 0;
};

inline void DecodeErrorExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<DecodeError*>(cinfo->err)->jump, 1);
}
inline void DecodeMessage(j_common_ptr) {}

struct Decoded {
    bool ok = false;
    uint32_t width = 0, height = 0;
    int components = 0;
    std::vector<uint8_t> pixels; // RGB or grey, as the library outputs
};

// Decodes a whole stream with libjpeg's defaults; ok is false on a fatal error.
inline Decoded Decode(const std::vector<uint8_t>& stream) {
    Decoded result;
    jpeg_decompress_struct cinfo;
    DecodeError err;
    cinfo.err = jpeg_std_error(&err.manager);
    err.manager.error_exit = DecodeErrorExit;
    err.manager.output_message = DecodeMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return Decoded{};
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<unsigned char*>(stream.data()), static_cast<unsigned long>(stream.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    result.width = cinfo.output_width;
    result.height = cinfo.output_height;
    result.components = cinfo.output_components;
    const size_t stride = static_cast<size_t>(result.width) * result.components;
    result.pixels.resize(stride * result.height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = result.pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    result.ok = true;
    return result;
}

// The pieces of a baseline stream: its tables by id, its header up to and including
// the scan header, and the entropy-coded data of each restart interval.
struct Parts {
    std::vector<std::vector<uint8_t>> quantisation; // 64 bytes per table id
    std::vector<std::vector<uint8_t>> dc, ac;       // 16 counts + values per table id
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> intervals;
};

inline Parts Split(const std::vector<uint8_t>& stream) {
    Parts parts;
    size_t k = 2;
    while (k + 4 <= stream.size()) {
        const uint8_t code = stream[k + 1];
        const size_t size = (stream[k + 2] << 8 | stream[k + 3]) + 2u;
        const uint8_t* body = stream.data() + k + 4;
        if (code == 0xDB) {
            for (size_t at = 0; at + 65 <= size - 4; at += 65) {
                size_t id = body[at] & 0x0F;
                parts.quantisation.resize(std::max(parts.quantisation.size(), id + 1));
                parts.quantisation[id].assign(body + at + 1, body + at + 65);
            }
        } else if (code == 0xC4) {
            for (size_t at = 0; at < size - 4;) {
                size_t id = body[at] & 0x0F;
                auto& tables = (body[at] >> 4) ? parts.ac : parts.dc;
                size_t n = 0;
                for (int i = 0; i < 16; ++i)
                    n += body[at + 1 + i];
                tables.resize(std::max(tables.size(), id + 1));
                tables[id].assign(body + at + 1, body + at + 17 + n);
                at += 17 + n;
            }
        }
        k += size;
        if (code == 0xDA)
            break;
    }
    parts.header.assign(stream.begin(), stream.begin() + k);
    std::vector<uint8_t> current;
    for (size_t i = k; i < stream.size(); ++i) {
        if (stream[i] == 0xFF && i + 1 < stream.size() && stream[i + 1] >= 0xD0 && stream[i + 1] <= 0xD9) {
            parts.intervals.push_back(current);
            current.clear();
            if (stream[i + 1] == 0xD9)
                break;
            ++i;
            continue;
        }
        current.push_back(stream[i]);
    }
    return parts;
}

enum class Interchange { None, Whole, HeaderOnly };

struct PageLayout {
    EncodeSettings jpeg;
    uint32_t rowsPerStrip = 0; // 0: one strip; otherwise a multiple of the MCU height
    Interchange interchange = Interchange::None;
    bool interchangeLength = true;       // JPEGInterchangeFormatLength beside JPEGInterchangeFormat
    int64_t interchangeLengthValue = -1; // -1: the length of the bytes JPEGInterchangeFormat points at
    bool jpegProc = true;
    bool tables = true;          // JPEGQTables, JPEGDCTables, JPEGACTables
    bool eoiInLastStrip = false; // the last strip ends with FF D9
    int seed = 0;
    // Replaces the DC table bytes (to make damaged tables).
    std::vector<uint8_t> dcOverride;
    std::vector<uint16_t> subsampling; // empty: the encoder's factors (colour only)
    // Not 0: the page is one tile of this size, coded whole as old-style JPEG tiles are, the
    // pattern running on beyond the page's edges.
    uint32_t tileWidth = 0, tileLength = 0;
};

struct Page {
    std::vector<uint8_t> stream; // the JPEG stream the page was cut from
    Parts parts;
    uint32_t interchangeOffset = 0;
};

inline EncodeSettings WithRestarts(const PageLayout& layout) {
    EncodeSettings jpeg = layout.jpeg;
    const int mcuHeight = 8 * (jpeg.components == 1 ? 1 : jpeg.v);
    if (jpeg.components == 1)
        jpeg.h = jpeg.v = 1;
    jpeg.restartRows = layout.rowsPerStrip ? static_cast<int>(layout.rowsPerStrip) / mcuHeight : 0;
    return jpeg;
}

// Adds one old-style JPEG directory to the builder. Quantisation and Huffman tables
// are stored per component, as such files do (components 1 and 2 share table 1).
inline Page AddPage(fixtures::RawTiffBuilder& builder, const PageLayout& layout) {
    Page page;
    const EncodeSettings jpeg = WithRestarts(layout);
    EncodeSettings coded = jpeg;
    if (layout.tileWidth) {
        coded.width = layout.tileWidth;
        coded.height = layout.tileLength;
        coded.restartRows = 0;
    }
    page.stream = Encode(coded, GradientPixels(coded.width, coded.height, coded.components, layout.seed));
    page.parts = Split(page.stream);
    const int components = jpeg.components;
    std::vector<uint32_t> q, dc, ac, offsets, counts;
    for (int c = 0; c < components; ++c) {
        const size_t id = c == 0 || jpeg.rgb ? 0 : 1;
        q.push_back(builder.AddData(page.parts.quantisation[id]));
        dc.push_back(builder.AddData(layout.dcOverride.empty() ? page.parts.dc[id] : layout.dcOverride));
        ac.push_back(builder.AddData(page.parts.ac[id]));
    }
    for (size_t i = 0; i < page.parts.intervals.size(); ++i) {
        std::vector<uint8_t> strip = page.parts.intervals[i];
        if (layout.eoiInLastStrip && i + 1 == page.parts.intervals.size()) {
            strip.push_back(0xFF);
            strip.push_back(0xD9);
        }
        offsets.push_back(builder.AddData(strip));
        counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    if (layout.interchange == Interchange::Whole)
        page.interchangeOffset = builder.AddData(page.stream);
    else if (layout.interchange == Interchange::HeaderOnly)
        page.interchangeOffset = builder.AddData(page.parts.header);

    builder.AddDirectory();
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {jpeg.width});
    builder.AddLong(TIFFTAG_IMAGELENGTH, {jpeg.height});
    builder.AddShort(TIFFTAG_BITSPERSAMPLE, std::vector<uint16_t>(components, 8));
    builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_OJPEG});
    const uint16_t photometric = components == 1 ? PHOTOMETRIC_MINISBLACK
                                 : jpeg.rgb      ? PHOTOMETRIC_RGB
                                                 : PHOTOMETRIC_YCBCR;
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {photometric});
    builder.AddShort(TIFFTAG_SAMPLESPERPIXEL, {static_cast<uint16_t>(components)});
    if (layout.tileWidth) {
        builder.AddLong(TIFFTAG_TILEWIDTH, {layout.tileWidth});
        builder.AddLong(TIFFTAG_TILELENGTH, {layout.tileLength});
        builder.AddLong(TIFFTAG_TILEOFFSETS, offsets);
        builder.AddLong(TIFFTAG_TILEBYTECOUNTS, counts);
    } else {
        builder.AddLong(TIFFTAG_STRIPOFFSETS, offsets);
        builder.AddLong(TIFFTAG_ROWSPERSTRIP, {layout.rowsPerStrip ? layout.rowsPerStrip : jpeg.height});
        builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, counts);
    }
    builder.AddShort(TIFFTAG_PLANARCONFIG, {PLANARCONFIG_CONTIG});
    if (layout.jpegProc)
        builder.AddShort(TIFFTAG_JPEGPROC, {JPEGPROC_BASELINE});
    if (layout.interchange != Interchange::None) {
        builder.AddLong(TIFFTAG_JPEGIFOFFSET, {page.interchangeOffset});
        const size_t length = layout.interchangeLengthValue >= 0 ? static_cast<size_t>(layout.interchangeLengthValue)
                              : layout.interchange == Interchange::Whole ? page.stream.size()
                                                                       : page.parts.header.size();
        if (layout.interchangeLength)
            builder.AddLong(TIFFTAG_JPEGIFBYTECOUNT, {static_cast<uint32_t>(length)});
    }
    if (jpeg.restartRows)
        builder.AddShort(TIFFTAG_JPEGRESTARTINTERVAL,
                         {static_cast<uint16_t>(jpeg.restartRows * ((jpeg.width + 8 * jpeg.h - 1) / (8 * jpeg.h)))});
    if (layout.tables) {
        builder.AddLong(TIFFTAG_JPEGQTABLES, q);
        builder.AddLong(TIFFTAG_JPEGDCTABLES, dc);
        builder.AddLong(TIFFTAG_JPEGACTABLES, ac);
    }
    if (photometric == PHOTOMETRIC_YCBCR || !layout.subsampling.empty()) {
        std::vector<uint16_t> factors = layout.subsampling;
        if (factors.empty())
            factors = {static_cast<uint16_t>(jpeg.h), static_cast<uint16_t>(jpeg.v)};
        builder.AddShort(TIFFTAG_YCBCRSUBSAMPLING, factors);
    }
    return page;
}

// A file of one grey old-style JPEG page in strips without its table tags: no stream can be made
// for it, and its raw copy would not decode.
inline std::vector<uint8_t> TablelessGreyPageFile() {
    fixtures::RawTiffBuilder builder;
    PageLayout layout;
    layout.jpeg.components = 1;
    layout.rowsPerStrip = 16;
    layout.tables = false;
    AddPage(builder, layout);
    return builder.Build();
}

} // namespace ojpeg
