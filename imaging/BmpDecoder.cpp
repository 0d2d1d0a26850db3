// Windows and OS/2 bitmaps: 1, 4 and 8 bits with a palette (plain or run-length encoded), and 16,
// 24 and 32 bits delivered as 24 bits. A 32-bit image keeps its alpha mask's bits (without one, its
// fourth bytes) as alpha unless they are all 0. A header that the data does not hold gives no
// image; a palette or pixels that it does not hold are left at 0 and reported as damage.
#include "imaging/Decoders.h"

#include "services/ImageWarning.h"

#include <climits>
#include <cstring>

namespace {

// Turns a whole BMP file in memory into a CxImage. DecodeBmp checks the signature and has
// ReadInfoHeader reduce either header family to one BmpInfo, which the later steps work from. The
// image is created next, because the palette and pixel steps write straight into it. One of three
// routines then fills the rows: run-length expansion, a plain row copy, or a per-pixel conversion
// through colour masks. Reads go through ByteView, so a short file yields zeros or stops a loop,
// and once the image exists, truncated pixel data no longer makes decoding fail.
const DWORD BI_RGB_ = 0, BI_RLE8_ = 1, BI_RLE4_ = 2, BI_BITFIELDS_ = 3, BI_ALPHABITFIELDS_ = 6;
const size_t FILE_HEADER_SIZE = 14;
const DWORD CORE_HEADER_SIZE = 12;
const DWORD INFO_HEADER_SIZE = 40;

// Little-endian reads that give 0 past the end of the data.
class ByteView {
public:
    ByteView(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    size_t Size() const { return m_size; }
    // Not range-checked, unlike the reads below: the caller must first learn from Available that
    // bytes exist at this offset.
    const BYTE* At(size_t offset) const { return m_data + offset; }
    BYTE U8(size_t offset) const { return offset < m_size ? m_data[offset] : 0; }
    WORD U16(size_t offset) const { return static_cast<WORD>(U8(offset) | (U8(offset + 1) << 8)); }
    DWORD U32(size_t offset) const { return U16(offset) | (static_cast<DWORD>(U16(offset + 2)) << 16); }
    LONG S32(size_t offset) const { return static_cast<LONG>(U32(offset)); }
    size_t Available(size_t offset) const { return offset < m_size ? m_size - offset : 0; }

private:
    const BYTE* m_data;
    size_t m_size;
};

struct BmpInfo {
    long width = 0;
    long height = 0;
    bool topDown = false;
    WORD bitCount = 0;
    DWORD compression = BI_RGB_;
    DWORD masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    DWORD colorsUsed = 0;
    DWORD sizeImage = 0;
    LONG xPelsPerMeter = 0;
    LONG yPelsPerMeter = 0;
    size_t paletteOffset = 0;
    size_t paletteEntrySize = 4;
    size_t bitsOffset = 0;
};

// Ties each compression to the depths it can carry. As 24 bits passes only with BI_RGB_, and goes
// to CopyRows, ConvertDeepRows meets only 16 and 32.
bool IsSupportedLayout(WORD bitCount, DWORD compression) {
    switch (compression) {
    case BI_RGB_:
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24 || bitCount == 32;
    case BI_RLE8_:
        return bitCount == 8;
    case BI_RLE4_:
        return bitCount == 4;
    case BI_BITFIELDS_:
    case BI_ALPHABITFIELDS_:
        return bitCount == 16 || bitCount == 32;
    default:
        return false;
    }
}

DWORD PaletteEntryCount(const BmpInfo& info) {
    if (info.bitCount > 8)
        return 0;
    DWORD full = 1u << info.bitCount;
    // Zero means a full palette, and a larger count is cut to what the depth can index: at 8 bits,
    // 0 and 300 both give 256. Palette indexes therefore fit in a BYTE.
    return (info.colorsUsed == 0 || info.colorsUsed > full) ? full : info.colorsUsed;
}

bool IsRunLength(const BmpInfo& info) {
    return info.compression == BI_RLE8_ || info.compression == BI_RLE4_;
}

// The data from `from` holds every pixel: to the last pixel of the last row, or for run-length data
// as many bytes as the header declares for it (when it declares any).
bool HoldsPixels(const ByteView& in, const BmpInfo& info, size_t from) {
    if (IsRunLength(info))
        return info.sizeImage > 0 && in.Available(from) >= info.sizeImage;
    const unsigned long long width = static_cast<unsigned long long>(info.width);
    const unsigned long long lastRow = PaddedRowBytes(width, info.bitCount) * (info.height - 1);
    return in.Available(from) >= lastRow + (width * info.bitCount + 7) / 8;
}

// An offset into the header is no offset: the pixels follow the palette. One into the palette
// either ends a short palette, or is wrong when the whole palette and the pixels after it are there
// (the pixels read from it would begin with palette entries). One beyond the data leaves no pixels.
size_t PixelOffset(const ByteView& in, const BmpInfo& info, size_t headerEnd) {
    const size_t paletteEnd = info.paletteOffset + PaletteEntryCount(info) * info.paletteEntrySize;
    const DWORD declared = in.U32(10);
    if (declared < headerEnd || (declared < paletteEnd && HoldsPixels(in, info, paletteEnd)))
        return paletteEnd;
    return declared;
}

bool ReadInfoHeader(const ByteView& in, BmpInfo& info) {
    DWORD headerSize = in.U32(FILE_HEADER_SIZE);
    size_t h = FILE_HEADER_SIZE;
    if (in.Size() < h + headerSize)
        return false;
    if (headerSize == CORE_HEADER_SIZE) {
        info.width = in.U16(h + 4);
        info.height = in.U16(h + 6);
        info.bitCount = in.U16(h + 10);
        info.paletteEntrySize = 3;
    } else if (headerSize >= INFO_HEADER_SIZE && headerSize <= 0x10000) {
        info.width = in.S32(h + 4);
        LONG height = in.S32(h + 8);
        if (height == LONG_MIN)
            return false;
        info.topDown = height < 0;
        info.height = height < 0 ? -height : height;
        info.bitCount = in.U16(h + 14);
        info.compression = in.U32(h + 16);
        info.sizeImage = in.U32(h + 20);
        info.xPelsPerMeter = in.S32(h + 24);
        info.yPelsPerMeter = in.S32(h + 28);
        info.colorsUsed = in.U32(h + 32);
    } else {
        return false;
    }
    info.paletteOffset = h + headerSize;
    if (info.compression == BI_BITFIELDS_ || info.compression == BI_ALPHABITFIELDS_) {
        // Masks sit inside the larger headers; a plain 40-byte header is followed by them.
        size_t maskCount = info.compression == BI_ALPHABITFIELDS_ ? 4 : 3;
        size_t inHeader = headerSize >= 56 ? 4 : (headerSize >= 52 ? 3 : 0);
        for (size_t i = 0; i < 4; ++i) {
            if (i < inHeader || (inHeader == 0 && i < maskCount))
                info.masks[i] = in.U32(h + INFO_HEADER_SIZE + 4 * i);
        }
        if (inHeader == 0)
            info.paletteOffset += 4 * maskCount;
        if (in.Size() < info.paletteOffset)
            return false;
    }
    if (info.width <= 0 || info.height <= 0 || !IsSupportedLayout(info.bitCount, info.compression))
        return false;
    if (info.topDown && IsRunLength(info))
        return false;
    info.bitsOffset = PixelOffset(in, info, FILE_HEADER_SIZE + headerSize);
    return true;
}

// False when the data ends inside the palette.
bool ReadPalette(const ByteView& in, const BmpInfo& info, CxImage& image) {
    DWORD count = PaletteEntryCount(info);
    // A declared pixel offset inside the palette cuts the palette short.
    if (info.bitsOffset > info.paletteOffset) {
        size_t room = (info.bitsOffset - info.paletteOffset) / info.paletteEntrySize;
        if (room < count)
            count = static_cast<DWORD>(room);
    }
    for (DWORD i = 0; i < count; ++i) {
        size_t at = info.paletteOffset + i * info.paletteEntrySize;
        image.SetPaletteColor(static_cast<BYTE>(i), in.U8(at + 2), in.U8(at + 1), in.U8(at));
    }
    if (count > 0)
        image.SetNumColors(count);
    return in.Available(info.paletteOffset) >= count * info.paletteEntrySize;
}

// Image row 0 is the bottom one. In a top-down file of height 3, file rows 0, 1, 2 go to 2, 1, 0;
// a bottom-up file needs no change.
DWORD StoredRow(const BmpInfo& info, DWORD fileRow) {
    return info.topDown ? static_cast<DWORD>(info.height) - 1 - fileRow : fileRow;
}

void CopyRows(const ByteView& in, const BmpInfo& info, CxImage& image) {
    // The copy relies on file rows having the same padded length as the image's rows, as the depth
    // is the same on both sides.
    size_t stride = image.GetEffWidth();
    for (DWORD r = 0; r < image.GetHeight(); ++r) {
        size_t at = info.bitsOffset + r * stride;
        size_t n = in.Available(at);
        if (n == 0)
            break;
        // The last row may be partial; only the bytes present are copied.
        std::memcpy(image.GetBits(StoredRow(info, r)), in.At(at), n < stride ? n : stride);
    }
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
class MaskChannel {
public:
    // Finds the shift to the lowest set bit, the largest channel value and its width. Mask 0x03E0
    // gives shift 5, maximum 31 and 5 bits. The zero test comes first because the shift loop would
    // never end on 0.
    explicit MaskChannel(DWORD mask) : m_mask(mask) {
        if (mask == 0)
            return;
        while (!(mask & 1)) {
            mask >>= 1;
            ++m_shift;
        }
        m_max = mask;
        while (mask) {
            mask >>= 1;
            ++m_bits;
        }
    }
    BYTE Value(DWORD pixel) const {
        if (m_mask == 0)
            return 0;
        DWORD v = (pixel & m_mask) >> m_shift;
        // Wide channels keep their top 8 bits; a 10-bit value is shifted right by 2.
        if (m_bits >= 8)
            return static_cast<BYTE>(v >> (m_bits - 8));
        // Narrow channels are scaled with rounding so that the maximum reaches 255: of 31, value
        // 16 gives (4080 + 15) / 31 = 132. With at most 7 bits the product cannot overflow.
        return static_cast<BYTE>((v * 255 + m_max / 2) / m_max);
    }
    bool Present() const { return m_mask != 0; }

private:
    DWORD m_mask;
    unsigned m_shift = 0;
    unsigned m_bits = 0;
    DWORD m_max = 1;
};

void DefaultMasks(BmpInfo& info) {
    bool none = !info.masks[0] && !info.masks[1] && !info.masks[2];
    // Bit-field files whose three colour masks are all 0 get the same defaults as uncompressed
    // ones: 5 bits per colour at 16 bits, one byte per colour at 32.
    if (info.compression == BI_RGB_ || none) {
        if (info.bitCount == 16) {
            info.masks[0] = 0x7C00;
            info.masks[1] = 0x03E0;
            info.masks[2] = 0x001F;
        } else {
            info.masks[0] = 0x00FF0000;
            info.masks[1] = 0x0000FF00;
            info.masks[2] = 0x000000FF;
        }
    }
    // Without an alpha mask, a 32-bit pixel's fourth byte counts as alpha when no colour claims it
    // (and is dropped when it is 0 in every pixel).
    bool fourthByteFree = ((info.masks[0] | info.masks[1] | info.masks[2]) & 0xFF000000) == 0;
    if (info.bitCount == 32 && info.masks[3] == 0 && fourthByteFree)
        info.masks[3] = 0xFF000000;
}

// Takes info by value, so the default masks stay local to this call.
bool ConvertDeepRows(const ByteView& in, BmpInfo info, CxImage& image) {
    DefaultMasks(info);
    MaskChannel red(info.masks[0]), green(info.masks[1]), blue(info.masks[2]), alpha(info.masks[3]);
    // AlphaCreate comes last so that it runs only when alpha is wanted; if it fails, the colours
    // are still decoded.
    bool keepAlpha = alpha.Present() && info.bitCount == 32 && image.AlphaCreate();
    bool anyAlpha = false;
    size_t bytesPerPixel = info.bitCount / 8;
    // The source stride follows the file's depth, since the 24-bit image has a different row
    // length.
    size_t srcStride = static_cast<size_t>(PaddedRowBytes(image.GetWidth(), info.bitCount));
    for (DWORD r = 0; r < image.GetHeight(); ++r) {
        size_t rowAt = info.bitsOffset + r * srcStride;
        DWORD y = StoredRow(info, r);
        BYTE* dst = image.GetBits(y);
        for (DWORD x = 0; x < image.GetWidth(); ++x) {
            size_t at = rowAt + x * bytesPerPixel;
            // A pixel cut off by the end of the data ends both loops, but the alpha check after
            // them must still run.
            if (in.Available(at) < bytesPerPixel)
                goto done;
            DWORD pixel = bytesPerPixel == 2 ? in.U16(at) : in.U32(at);
            dst[3 * x] = blue.Value(pixel);
            dst[3 * x + 1] = green.Value(pixel);
            dst[3 * x + 2] = red.Value(pixel);
            if (keepAlpha) {
                BYTE a = alpha.Value(pixel);
                *image.AlphaGetPointer(x, y) = a;
                anyAlpha = anyAlpha || a != 0;
            }
        }
    }
done:
    if (keepAlpha && !anyAlpha)
        image.AlphaDelete();
    return true;
}

// Drops pixels outside the image, so runs and moves may carry x or y past the edges without a
// check of their own. An overlong run does not wrap into the next row.
void SetIndex(CxImage& image, size_t x, size_t y, BYTE index) {
    if (x >= image.GetWidth() || y >= image.GetHeight())
        return;
    SetRowIndex(image.GetBits(static_cast<DWORD>(y)), x, image.GetBpp(), index);
}

// Run-length data: pairs (count, value), or escapes 0 0 end of row, 0 1 end of bitmap, 0 2 dx dy
// move, 0 n n literal pixels padded to a 16-bit boundary. Rows go bottom up. False when the data
// ends inside an escape, or before the last row has pixels, without an end of bitmap.
bool ExpandRunLength(const ByteView& in, const BmpInfo& info, CxImage& image) {
    bool four = info.bitCount == 4;
    size_t pos = info.bitsOffset, x = 0, y = 0;
    while (y < image.GetHeight()) {
        if (in.Available(pos) < 2)
            return y + 1 >= image.GetHeight() && x > 0 && in.Available(pos) == 0;
        BYTE count = in.U8(pos), value = in.U8(pos + 1);
        pos += 2;
        if (count > 0) {
            for (BYTE i = 0; i < count; ++i, ++x) {
                BYTE index = four ? static_cast<BYTE>((i & 1) ? value & 0x0F : value >> 4) : value;
                SetIndex(image, x, y, index);
            }
        } else if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (in.Available(pos) < 2)
                return false;
            x += in.U8(pos);
            y += in.U8(pos + 1);
            pos += 2;
        } else {
            size_t bytes = four ? (value + 1) / 2 : value;
            if (in.Available(pos) < bytes)
                return false;
            for (BYTE i = 0; i < value; ++i, ++x) {
                BYTE b = in.U8(pos + (four ? i / 2 : i));
                SetIndex(image, x, y, four ? static_cast<BYTE>((i & 1) ? b & 0x0F : b >> 4) : b);
            }
            pos += bytes + (bytes & 1);
        }
    }
    return true;
}

WORD DeliveredBpp(WORD bitCount) {
    return bitCount <= 8 ? bitCount : 24;
}

} // namespace

bool DecodeBmp(CxImage& image, const BYTE* data, DWORD size) {
    ByteView in(data, size);
    if (size < FILE_HEADER_SIZE + CORE_HEADER_SIZE || data[0] != 'B' || data[1] != 'M')
        return false;
    BmpInfo info;
    if (!ReadInfoHeader(in, info))
        return false;
    if (!image.Create(static_cast<DWORD>(info.width), static_cast<DWORD>(info.height), DeliveredBpp(info.bitCount)))
        return false;
    image.SetXDPI(DpiFromPixelsPerMetre(info.xPelsPerMeter));
    image.SetYDPI(DpiFromPixelsPerMetre(info.yPelsPerMeter));
    bool complete = info.bitCount > 8 || ReadPalette(in, info, image);

    if (IsRunLength(info)) {
        complete = ExpandRunLength(in, info, image) && complete;
    } else {
        if (info.bitCount <= 8 || info.bitCount == 24)
            CopyRows(in, info, image);
        else
            ConvertDeepRows(in, info, image);
        complete = complete && HoldsPixels(in, info, info.bitsOffset);
    }
    if (!complete)
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
    return true;
}
