// The decoded bitmap and the decoders that fill it from BMP, GIF and PNG bytes held in memory.
//
// Layout, as the page encoder reads it: rows stored bottom row first, each padded to a multiple of
// 4 bytes; 1- and 4-bit pixels packed from the most significant bit; 24-bit pixels blue, green, red;
// a palette of 2, 16 or 256 BGRx entries for 1, 4 and 8 bits; an optional alpha plane (24 bits
// only), one byte per pixel, bottom row first, rows not padded.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#define CXIMAGE_FORMAT_UNKNOWN 0
#define CXIMAGE_FORMAT_BMP 1
#define CXIMAGE_FORMAT_GIF 2
#define CXIMAGE_FORMAT_PNG 4
#define CXIMAGE_FORMAT_TIF 5

class GifAnimation;

class CxImage {
public:
    explicit CxImage(DWORD imagetype = CXIMAGE_FORMAT_UNKNOWN);
    virtual ~CxImage();
    CxImage(const CxImage&) = delete;
    CxImage& operator=(const CxImage&) = delete;

    // Decodes the frame chosen with SetFrame (GIF) from the bytes into this bitmap. False when
    // nothing was decoded; the bitmap is then left empty.
    bool Decode(const BYTE* buffer, DWORD size, DWORD imagetype);

    // Allocates zeroed pixel memory and a zeroed palette of 2^bpp entries (bpp 1, 4, 8 or 24),
    // all of them counted as in use. Refuses what exceeds the size limit, what exceeds the data
    // bound of the data being decoded (ExceedsDataBound), a row longer than 2 GB and what cannot be
    // allocated.
    bool Create(DWORD width, DWORD height, WORD bpp);
    void Destroy();
    bool IsValid() const { return !m_bits.empty(); }

    void SetFrame(long frame) { m_nFrame = frame; }
    long GetFrame() const { return m_nFrame; }
    long GetNumFrames() const { return m_nNumFrames; }
    void SetNumFrames(long count) { m_nNumFrames = count; }

    long GetTransIndex() const { return m_nTransIndex; }
    void SetTransIndex(long index) { m_nTransIndex = index; }

    DWORD GetWidth() const { return m_nWidth; }
    DWORD GetHeight() const { return m_nHeight; }
    WORD GetBpp() const { return m_nBpp; }
    DWORD GetEffWidth() const { return m_nStride; }
    size_t GetSize() const { return m_bits.size(); }
    BYTE* GetBits(DWORD row = 0);
    const BYTE* GetBits(DWORD row = 0) const;

    // Palette: 2^bpp entries for 1, 4 and 8 bits, none for 24.
    RGBQUAD* GetPalette() { return m_palette.empty() ? nullptr : m_palette.data(); }
    DWORD GetPaletteEntries() const { return static_cast<DWORD>(m_palette.size()); }
    DWORD GetNumColors() const { return m_nColorsUsed; }
    void SetNumColors(DWORD count);
    RGBQUAD GetPaletteColor(BYTE index) const;
    void SetPaletteColor(BYTE index, BYTE red, BYTE green, BYTE blue, BYTE reserved = 0);
    void SetPaletteColor(BYTE index, RGBQUAD color);

    bool AlphaCreate();
    void AlphaDelete() { m_alpha.clear(); }
    bool AlphaIsValid() const { return !m_alpha.empty(); }
    BYTE* AlphaGetPointer(DWORD x = 0, DWORD y = 0);

    long GetXDPI() const { return m_nXDpi; }
    long GetYDPI() const { return m_nYDpi; }
    void SetXDPI(long dpi) { m_nXDpi = dpi; }
    void SetYDPI(long dpi) { m_nYDpi = dpi; }

    DWORD GetType() const { return m_nType; }

    // The animation state that the GIF decoder keeps between the frames of one file.
    GifAnimation* GetGifAnimation();

private:
    DWORD m_nType;
    DWORD m_nWidth = 0;
    DWORD m_nHeight = 0;
    WORD m_nBpp = 0;
    DWORD m_nStride = 0;
    std::vector<BYTE> m_bits;
    std::vector<RGBQUAD> m_palette;
    DWORD m_nColorsUsed = 0;
    std::vector<BYTE> m_alpha;
    long m_nXDpi = 96;
    long m_nYDpi = 96;
    long m_nTransIndex = -1;
    long m_nFrame = 0;
    long m_nNumFrames = 1;
    unsigned long long m_nPixelLimit = ~0ULL; // set for the data of each Decode
    std::unique_ptr<GifAnimation> m_gif;
};

// The holder of decoded frames for a page writer.
class CxImageTIF : public CxImage {
public:
    CxImageTIF() : CxImage(CXIMAGE_FORMAT_TIF) {}
    ~CxImageTIF() override;
};

// Largest image the decoders accept: width × height × bits per pixel / 256.
const unsigned long long CXIMAGE_MAX_SIZE_UNITS = 256000000ULL;
bool ExceedsImageSizeLimit(unsigned long long width, unsigned long long height, unsigned bpp);

// The most pixels that `size` bytes of a file of this kind can describe: the largest expansion of
// its coding (GIF's LZW, Deflate of PNG's 1-bit rows, BMP's runs) plus a fixed margin.
unsigned long long DataPixelLimit(DWORD imagetype, unsigned long long size);

// Decoded images up to this many bytes are taken whatever their data: a few bytes of run-length
// escapes, or a small frame on a large GIF screen, describe a valid picture of any size.
const unsigned long long UNBOUNDED_DECODED_BYTES = 256ULL << 20;

// A header that declares an image of `pixels`, taking `decodedBytes` in memory, beyond what data
// allowing `pixelLimit` pixels (DataPixelLimit) can describe: damage, refused before the memory
// for it is taken, unless the image is small enough to be taken on its header's word.
inline bool ExceedsDataBound(unsigned long long pixels, unsigned long long decodedBytes,
                             unsigned long long pixelLimit) {
    return decodedBytes > UNBOUNDED_DECODED_BYTES && pixels > pixelLimit;
}

// Resolution from pixels per metre, rounded to whole dots per inch; 96 when that gives 0 or less.
long DpiFromPixelsPerMetre(double pixelsPerMetre);

// Row stride in bytes for a row of the given width and depth, padded to 4 bytes.
unsigned long long PaddedRowBytes(unsigned long long width, unsigned bpp);

// Stores palette index `index` as pixel x of a row of 1, 4 or 8 bits per pixel, replacing what was there.
inline void SetRowIndex(BYTE* row, size_t x, WORD bpp, BYTE index) {
    if (bpp == 8) {
        row[x] = index;
    } else if (bpp == 4) {
        BYTE& b = row[x / 2];
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | (index & 0x0F)) : static_cast<BYTE>((b & 0x0F) | (index << 4));
    } else {
        const BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        BYTE& b = row[x / 8];
        b = (index & 1) ? static_cast<BYTE>(b | bit) : static_cast<BYTE>(b & ~bit);
    }
}
