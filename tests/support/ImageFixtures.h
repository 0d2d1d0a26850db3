// Small BMP, GIF and PNG files built in memory for the decoder and page tests. Pixels are given top
// row first; the builders write them in each format's own order and layout.
#pragma once

#include "imaging/Image.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace imagefix {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// ---- BMP ----

struct BmpImage {
    int32_t width = 4;
    int32_t height = 3; // negative: stored top row first
    uint16_t bitCount = 8;
    uint32_t compression = 0;
    std::vector<Rgb> palette;    // written as BGRx
    uint32_t colorsUsed = 0;     // 0: the palette's size
    std::vector<uint32_t> masks; // bit fields written after a 40-byte header
    int32_t ppm = 0;
    // Top row first. Palette depths: indices; 16/32 bits: raw pixel values; 24 bits: 0xRRGGBB.
    std::vector<std::vector<uint32_t>> rows;
    Bytes rawBits; // used instead of rows when not empty (run-length data)
};

// Values of 1 to 8 bits packed from the most significant bit; the last byte filled with 0 bits.
inline Bytes PackMsbFirst(const std::vector<uint32_t>& values, int bits) {
    Bytes out;
    uint32_t acc = 0;
    int filled = 0;
    for (uint32_t v : values) {
        acc = (acc << bits) | (v & ((1u << bits) - 1));
        filled += bits;
        if (filled == 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc = 0;
            filled = 0;
        }
    }
    if (filled)
        out.push_back(static_cast<uint8_t>(acc << (8 - filled)));
    return out;
}

inline Bytes PackRow(const std::vector<uint32_t>& row, uint16_t bitCount) {
    Bytes out;
    if (bitCount <= 8)
        out = PackMsbFirst(row, bitCount);
    for (uint32_t v : row) {
        if (bitCount == 24) {
            out.push_back(static_cast<uint8_t>(v));
            out.push_back(static_cast<uint8_t>(v >> 8));
            out.push_back(static_cast<uint8_t>(v >> 16));
        } else if (bitCount == 16) {
            Put16(out, v);
        } else if (bitCount == 32) {
            Put32(out, v);
        }
    }
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

inline Bytes MakeBmp(const BmpImage& s) {
    Bytes pal;
    for (const Rgb& c : s.palette) {
        pal.push_back(c.b);
        pal.push_back(c.g);
        pal.push_back(c.r);
        pal.push_back(0);
    }
    Bytes masks;
    for (uint32_t m : s.masks)
        Put32(masks, m);
    Bytes bits = s.rawBits;
    if (bits.empty()) {
        // Bottom-up files store the last row first.
        for (size_t i = 0; i < s.rows.size(); ++i) {
            size_t r = s.height > 0 ? s.rows.size() - 1 - i : i;
            Bytes packed = PackRow(s.rows[r], s.bitCount);
            bits.insert(bits.end(), packed.begin(), packed.end());
        }
    }
    uint32_t offset = 14 + 40 + static_cast<uint32_t>(masks.size() + pal.size());
    Bytes b = {'B', 'M'};
    Put32(b, offset + static_cast<uint32_t>(bits.size()));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, static_cast<uint32_t>(s.width));
    Put32(b, static_cast<uint32_t>(s.height));
    Put16(b, 1);
    Put16(b, s.bitCount);
    Put32(b, s.compression);
    Put32(b, static_cast<uint32_t>(bits.size()));
    Put32(b, static_cast<uint32_t>(s.ppm));
    Put32(b, static_cast<uint32_t>(s.ppm));
    Put32(b, s.colorsUsed ? s.colorsUsed : static_cast<uint32_t>(s.palette.size()));
    Put32(b, 0);
    b.insert(b.end(), masks.begin(), masks.end());
    b.insert(b.end(), pal.begin(), pal.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return b;
}

// ---- GIF ----

// GIF LZW codes for a pixel run: a clear code, the pixels as LZW strings (clearing again before the
// table fills), the end code. The table and the code widths follow the decoder's growth rule, so
// that strings reach up to the entry defined by the code before. Codes can also be written as they
// are (Data, Code), for literal-only runs and for codes that a test splices in.
class GifCodeWriter {
public:
    explicit GifCodeWriter(int minCodeSize)
        : m_min(minCodeSize), m_width(minCodeSize + 1), m_next((1 << minCodeSize) + 2) {}

    void Code(int code) {
        m_acc |= static_cast<uint32_t>(code) << m_bits;
        m_bits += m_width;
        while (m_bits >= 8) {
            m_out.push_back(static_cast<uint8_t>(m_acc));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }
    void Clear() {
        Code(1 << m_min);
        m_width = m_min + 1;
        m_next = (1 << m_min) + 2;
        m_first = true;
        m_strings.clear();
    }
    // A code that the decoder will take as data: grows the table like the decoder does.
    void Data(int code) {
        Code(code);
        if (!m_first && m_next < 4096) {
            ++m_next;
            if (m_next == (1 << m_width) && m_width < 12)
                ++m_width;
        }
        m_first = false;
        if (m_next >= 4000)
            Clear();
    }
    // Adds a pixel to the string being matched; the string is written once the pixel ends it.
    // The decoder defines the entry "string + pixel" on the code that follows, as the next slot.
    void Pixel(int value) {
        if (m_prefix < 0) {
            m_prefix = value;
            return;
        }
        const uint32_t key = static_cast<uint32_t>(m_prefix) << 12 | static_cast<uint32_t>(value);
        auto found = m_strings.find(key);
        if (found != m_strings.end()) {
            m_prefix = found->second;
            return;
        }
        Data(m_prefix);
        if (!m_first)
            m_strings.emplace(key, m_next);
        m_prefix = value;
    }
    // Writes the string being matched, if any.
    void Flush() {
        if (m_prefix >= 0)
            Data(m_prefix);
        m_prefix = -1;
    }
    int Next() const { return m_next; }
    int Width() const { return m_width; }
    Bytes Finish() {
        Flush();
        Code((1 << m_min) + 1);
        if (m_bits)
            m_out.push_back(static_cast<uint8_t>(m_acc));
        m_bits = 0;
        return m_out;
    }

private:
    int m_min;
    int m_width;
    int m_next;
    bool m_first = true;
    int m_prefix = -1;
    std::map<uint32_t, int> m_strings; // (string's code, pixel) -> code of the longer string
    uint32_t m_acc = 0;
    int m_bits = 0;
    Bytes m_out;
};

struct GifFrame {
    uint16_t left = 0, top = 0, width = 0, height = 0; // 0 width: the screen's size
    std::vector<Rgb> localPalette;
    bool interlaced = false;
    int disposal = 0;
    int transIndex = -1;
    std::vector<std::vector<uint8_t>> rows; // top row first, in picture order
    int damageAfter = -1;                   // a code beyond the table after this many pixels
    bool omitEnd = false;                   // data stops without an end code or terminator
    std::vector<int> codes;                 // not empty: these data codes instead of the rows' pixels
    int minCodeSize = 0;                    // 0: the smallest that the colour table allows
};

struct GifImage {
    uint16_t width = 4, height = 3;
    std::vector<Rgb> globalPalette;
    std::vector<GifFrame> frames;
};

inline int MinCodeSize(size_t entries) {
    int bits = 2;
    while ((1u << bits) < entries)
        ++bits;
    return bits;
}

inline std::vector<size_t> InterlacedOrder(size_t height) {
    std::vector<size_t> order;
    const size_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
        for (size_t r = start[p]; r < height; r += step[p])
            order.push_back(r);
    return order;
}

inline void PutPalette(Bytes& b, const std::vector<Rgb>& pal) {
    for (const Rgb& c : pal) {
        b.push_back(c.r);
        b.push_back(c.g);
        b.push_back(c.b);
    }
}

inline uint8_t TableSizeBits(size_t entries) {
    uint8_t n = 0;
    while ((2u << n) < entries)
        ++n;
    return n;
}

inline Bytes MakeGif(const GifImage& s) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, s.width);
    Put16(b, s.height);
    b.push_back(s.globalPalette.empty() ? 0 : static_cast<uint8_t>(0x80 | TableSizeBits(s.globalPalette.size())));
    b.push_back(0);
    b.push_back(0);
    PutPalette(b, s.globalPalette);
    for (const GifFrame& f : s.frames) {
        if (f.disposal || f.transIndex >= 0) {
            b.insert(b.end(), {0x21, 0xF9, 4});
            b.push_back(static_cast<uint8_t>((f.disposal << 2) | (f.transIndex >= 0 ? 1 : 0)));
            Put16(b, 10);
            b.push_back(static_cast<uint8_t>(f.transIndex >= 0 ? f.transIndex : 0));
            b.push_back(0);
        }
        uint16_t w = f.width ? f.width : s.width, h = f.height ? f.height : s.height;
        b.push_back(0x2C);
        Put16(b, f.left);
        Put16(b, f.top);
        Put16(b, w);
        Put16(b, h);
        uint8_t flags = f.interlaced ? 0x40 : 0;
        if (!f.localPalette.empty())
            flags |= static_cast<uint8_t>(0x80 | TableSizeBits(f.localPalette.size()));
        b.push_back(flags);
        PutPalette(b, f.localPalette);
        size_t entries = f.localPalette.empty() ? s.globalPalette.size() : f.localPalette.size();
        int minCode = f.minCodeSize ? f.minCodeSize : MinCodeSize(entries);
        b.push_back(static_cast<uint8_t>(minCode));
        GifCodeWriter codes(minCode);
        codes.Clear();
        std::vector<size_t> order;
        if (f.interlaced)
            order = InterlacedOrder(f.rows.size());
        else
            for (size_t r = 0; r < f.rows.size(); ++r)
                order.push_back(r);
        for (int c : f.codes)
            codes.Data(c);
        // Pixels go as strings, except in frames with spliced codes: there every pixel is a literal,
        // so that a spliced code lands after exactly the pixels asked for.
        const bool literals = f.damageAfter >= 0 || !f.codes.empty();
        int written = 0;
        for (size_t r : order) {
            for (uint8_t v : f.rows[r]) {
                if (written++ == f.damageAfter)
                    codes.Code(codes.Next() + 1);
                if (literals)
                    codes.Data(v);
                else
                    codes.Pixel(v);
            }
        }
        Bytes data = codes.Finish();
        for (size_t i = 0; i < data.size(); i += 255) {
            size_t n = std::min<size_t>(255, data.size() - i);
            b.push_back(static_cast<uint8_t>(n));
            b.insert(b.end(), data.begin() + i, data.begin() + i + n);
        }
        if (f.omitEnd)
            return b;
        b.push_back(0);
    }
    b.push_back(0x3B);
    return b;
}

// ---- PNG ----

struct PngImage {
    uint32_t width = 4, height = 3;
    int colorType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<Rgb> palette;
    int physUnit = -1; // -1: no pHYs chunk
    uint32_t physX = 0, physY = 0;
    // Top row first, each row as libpng takes it (packed for depths below 8, big-endian for 16).
    std::vector<Bytes> rows;
};

inline void AppendPng(png_structp png, png_bytep data, size_t length) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void FlushPng(png_structp) {}

inline Bytes MakePng(const PngImage& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Bytes();
    }
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (const Rgb& c : s.palette)
        pal.push_back(png_color{c.r, c.g, c.b});
    if (!pal.empty())
        png_set_PLTE(png, info, pal.data(), static_cast<int>(pal.size()));
    if (s.physUnit >= 0)
        png_set_pHYs(png, info, s.physX, s.physY, s.physUnit);
    std::vector<png_bytep> rowPointers;
    std::vector<Bytes> rows = s.rows;
    for (Bytes& r : rows)
        rowPointers.push_back(r.data());
    png_set_rows(png, info, rowPointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Offset of the first byte of the first IDAT chunk's data, or 0.
inline size_t FirstIdatData(const Bytes& png) {
    for (size_t pos = 8; pos + 8 <= png.size();) {
        uint32_t len = (uint32_t(png[pos]) << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
        if (std::memcmp(&png[pos + 4], "IDAT", 4) == 0)
            return pos + 8;
        pos += 12 + static_cast<size_t>(len);
    }
    return 0;
}

// A deterministic byte pattern that neither repeats within a row nor compresses to nothing.
inline uint8_t Pattern(uint32_t x, uint32_t y, uint32_t seed = 0) {
    return static_cast<uint8_t>((x * 37 + y * 91 + seed * 53 + ((x * y) >> 3)) & 0xFF);
}

// ---- reading a decoded bitmap, top row first ----

inline uint32_t IndexAt(CxImage& image, DWORD x, DWORD y) {
    const BYTE* row = image.GetBits(image.GetHeight() - 1 - y);
    switch (image.GetBpp()) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    default:
        return row[x];
    }
}

inline Rgb ColourAt(CxImage& image, DWORD x, DWORD y) {
    if (image.GetBpp() == 24) {
        const BYTE* p = image.GetBits(image.GetHeight() - 1 - y) + 3 * x;
        return Rgb{p[2], p[1], p[0]};
    }
    RGBQUAD q = image.GetPaletteColor(static_cast<BYTE>(IndexAt(image, x, y)));
    return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// The PNG file with its IHDR's size replaced (and the chunk's CRC made to match).
inline Bytes WithPngHeaderSize(Bytes file, uint32_t width, uint32_t height) {
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    put(29, static_cast<uint32_t>(::crc32(0, file.data() + 12, 17)));
    return file;
}

} // namespace imagefix
