/*
 * Holds a bitmap's pixels, palette and alpha plane, and decides how large an image may be. Decode
 * empties the bitmap, derives a pixel limit from the data's size and format, then hands the bytes
 * to the matching decoder. The PNG decoder calls back into Create, which weighs the declared
 * dimensions against that limit before taking memory. A failed Decode ends in Destroy, so no
 * partly built bitmap remains.
 */
#include "imaging/Image.h"

#include "imaging/Decoders.h"
#include "imaging/GifAnimation.h"

#include <cmath>
#include <new>
#include <stdexcept>

bool ExceedsImageSizeLimit(unsigned long long width, unsigned long long height, unsigned bpp) {
    // width and height are at most 32 bits each, so only the product with bpp can overflow.
    unsigned long long pixels = width * height;
    if (height != 0 && pixels / height != width)
        return true;
    // Keeps the product with bpp within 64 bits for depths up to 32.
    if (pixels > ~0ULL / 32)
        return true;
    return pixels * bpp / 256 > CXIMAGE_MAX_SIZE_UNITS;
}

unsigned long long DataPixelLimit(DWORD imagetype, unsigned long long size) {
    // A 12-bit LZW code stands for at most 4,096 pixels; Deflate makes at most 1,032 bytes of one,
    // eight pixels each at 1 bit; a two-byte BMP run paints at most 255 pixels.
    unsigned long long perByte = 0;
    switch (imagetype) {
    case CXIMAGE_FORMAT_GIF:
        // 4,096 pixels from 1.5 bytes is 2,730.67 a byte, rounded up so that the bound never falls
        // below what the data can hold.
        perByte = 2731;
        break;
    case CXIMAGE_FORMAT_PNG:
        perByte = 1032 * 8;
        break;
    case CXIMAGE_FORMAT_BMP:
        perByte = 128;
        break;
    default:
        return ~0ULL;
    }
    const unsigned long long margin = 1ULL << 22;
    // Saturates instead of wrapping. A 1,000-byte GIF gets 2,731,000 + 4,194,304 = 6,925,304
    // pixels.
    return size > (~0ULL - margin) / perByte ? ~0ULL : size * perByte + margin;
}

long DpiFromPixelsPerMetre(double pixelsPerMetre) {
    double dpi = std::floor(pixelsPerMetre * 0.0254 + 0.5);
    // Written as a negation so that NaN, which fails every comparison, also gives 96.
    if (!(dpi > 0))
        return 96;
    return dpi > 2147483647.0 ? 2147483647L : static_cast<long>(dpi);
}

unsigned long long PaddedRowBytes(unsigned long long width, unsigned bpp) {
    // Rounds the bits up to whole 32-bit words: 10 pixels of 24 bits are 240 bits, hence 8 words
    // or 32 bytes.
    return (width * bpp + 31) / 32 * 4;
}

CxImage::CxImage(DWORD imagetype) : m_nType(imagetype) {}

// Defined here because the unique_ptr needs the complete GifAnimation type to delete it; the
// header only forward-declares it.
CxImage::~CxImage() = default;

CxImageTIF::~CxImageTIF() = default;

GifAnimation* CxImage::GetGifAnimation() {
    // Created on first use and kept through Destroy, so the state outlives each frame's bitmap.
    if (!m_gif)
        m_gif.reset(new (std::nothrow) GifAnimation);
    return m_gif.get();
}

bool CxImage::Create(DWORD width, DWORD height, WORD bpp) {
    Destroy();
    if (width == 0 || height == 0 || (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24))
        return false;
    if (ExceedsImageSizeLimit(width, height, bpp))
        return false;
    unsigned long long stride = PaddedRowBytes(width, bpp);
    if (stride > 0x7FFFFFFFULL)
        return false;
    unsigned long long total = stride * height;
    // Outside Decode the pixel limit is ~0, so the data bound then refuses nothing.
    if (total > static_cast<unsigned long long>(SIZE_MAX) ||
        ExceedsDataBound(static_cast<unsigned long long>(width) * height, total, m_nPixelLimit))
        return false;
    try {
        m_bits.assign(static_cast<size_t>(total), 0);
        if (bpp <= 8)
            m_palette.assign(size_t(1) << bpp, RGBQUAD{0, 0, 0, 0});
    } catch (const std::exception&) {
        // The pixels may already be allocated when the palette fails; this releases them.
        Destroy();
        return false;
    }
    m_nWidth = width;
    m_nHeight = height;
    m_nBpp = bpp;
    m_nStride = static_cast<DWORD>(stride);
    m_nColorsUsed = static_cast<DWORD>(m_palette.size());
    return true;
}

void CxImage::Destroy() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<BYTE>().swap(m_bits);
    std::vector<RGBQUAD>().swap(m_palette);
    std::vector<BYTE>().swap(m_alpha);
    m_nWidth = m_nHeight = m_nStride = m_nColorsUsed = 0;
    m_nBpp = 0;
}

bool CxImage::Decode(const BYTE* buffer, DWORD size, DWORD imagetype) {
    Destroy();
    m_nTransIndex = -1;
    m_nXDpi = m_nYDpi = 96;
    if (!buffer || size == 0)
        return false;
    bool decoded = false;
    m_nPixelLimit = DataPixelLimit(imagetype, size);
    switch (imagetype) {
    case CXIMAGE_FORMAT_BMP:
        decoded = DecodeBmp(*this, buffer, size);
        break;
    case CXIMAGE_FORMAT_GIF:
        decoded = DecodeGif(*this, buffer, size);
        break;
    case CXIMAGE_FORMAT_PNG:
        decoded = DecodePng(*this, buffer, size);
        break;
    default:
        break;
    }
    // Lifts the bound so that a later direct Create isn't judged by this file's size.
    m_nPixelLimit = ~0ULL;
    if (!decoded)
        Destroy();
    return decoded && IsValid();
}

BYTE* CxImage::GetBits(DWORD row) {
    if (m_bits.empty() || row >= m_nHeight)
        return nullptr;
    return m_bits.data() + static_cast<size_t>(row) * m_nStride;
}

const BYTE* CxImage::GetBits(DWORD row) const {
    return const_cast<CxImage*>(this)->GetBits(row);
}

void CxImage::SetNumColors(DWORD count) {
    // Changes only the count, not the entries; a 24-bit image has no palette and stays at 0.
    m_nColorsUsed = count < m_palette.size() ? count : static_cast<DWORD>(m_palette.size());
}

RGBQUAD CxImage::GetPaletteColor(BYTE index) const {
    if (index >= m_palette.size())
        return RGBQUAD{0, 0, 0, 0};
    return m_palette[index];
}

void CxImage::SetPaletteColor(BYTE index, BYTE red, BYTE green, BYTE blue, BYTE reserved) {
    if (index >= m_palette.size())
        return;
    // RGBQUAD stores blue first, the reverse of the parameter order.
    m_palette[index] = RGBQUAD{blue, green, red, reserved};
}

void CxImage::SetPaletteColor(BYTE index, RGBQUAD color) {
    if (index < m_palette.size())
        m_palette[index] = color;
}

bool CxImage::AlphaCreate() {
    if (m_bits.empty())
        return false;
    try {
        m_alpha.assign(static_cast<size_t>(m_nWidth) * m_nHeight, 0);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

BYTE* CxImage::AlphaGetPointer(DWORD x, DWORD y) {
    if (m_alpha.empty() || x >= m_nWidth || y >= m_nHeight)
        return nullptr;
    // Alpha rows have no padding, so they step by width, not by m_nStride.
    return m_alpha.data() + static_cast<size_t>(y) * m_nWidth + x;
}
