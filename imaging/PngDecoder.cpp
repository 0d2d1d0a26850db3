// PNG through libpng. 16-bit samples are reduced to 8 bits; colour with alpha, and 16-bit grey with
// alpha, arrive as 24 bits plus an alpha plane; palette and grey images (of 1 to 8 bits) as palette
// images; other transparency is dropped. Every libpng error ends the decode and is reported as
// damage, and so is data that ends before the image does; rows decoded until then stay, so the
// decode counts when the bitmap already existed.
//
// libpng's progressive reader is fed the whole file at once: it hands over every row that the data
// holds, where the plain reader, which asks for 8 KB of image data at a time, would lose the rows
// of a cut-off file's last piece. It reports errors by longjmp back to the setjmp in
// ReadPngImage. Everything touched after setjmp lives in a plain struct behind a pointer, and no
// object with a destructor is alive in any frame that the jump crosses (the callbacks included).
#include "imaging/Decoders.h"

#include "services/ImageWarning.h"

#include <png.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

enum PngLayout { LAYOUT_INDEXED, LAYOUT_BGR, LAYOUT_BGRA };

struct PngRead {
    CxImage* image;
    png_structp png;
    png_infop info;
    PngLayout layout;
    bool interlaced;
    size_t rowBytes;
    BYTE* rows; // libpng's output: one row, or the whole image while passes fill it
    bool imageCreated;
    bool complete; // libpng reached the end of the file
    bool allRows;  // the last row of the last pass arrived
    bool refused;  // over the size limit, or no memory: not damage
    bool failed;
    DWORD dataSize;
};

// Deflate makes at most 1,032 bytes of one: an image whose filtered rows need more than the file's
// data can inflate to is damage, refused before its memory is taken.
bool ExceedsInflatedData(png_structp png, png_infop info, DWORD dataSize) {
    const unsigned long long bitsPerPixel =
        static_cast<unsigned long long>(png_get_channels(png, info)) * png_get_bit_depth(png, info);
    const unsigned long long rowBytes = (png_get_image_width(png, info) * bitsPerPixel + 7) / 8 + 1;
    return rowBytes * png_get_image_height(png, info) > 1032ULL * dataSize + (1ULL << 24);
}

void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

long DpiFromPhys(png_uint_32 value, int unit) {
    if (value == 0)
        return 96;
    if (unit == PNG_RESOLUTION_METER)
        return DpiFromPixelsPerMetre(static_cast<double>(value));
    return value > static_cast<png_uint_32>(LONG_MAX) ? LONG_MAX : static_cast<long>(value);
}

// Grey of 1 to 8 bits as a palette of evenly spaced greys.
void SetGreyPalette(CxImage& image, int bitDepth) {
    DWORD levels = 1u << (bitDepth > 8 ? 8 : bitDepth);
    for (DWORD k = 0; k < levels; ++k) {
        BYTE v = static_cast<BYTE>(k * 255 / (levels - 1));
        image.SetPaletteColor(static_cast<BYTE>(k), v, v, v);
    }
    image.SetNumColors(levels);
}

void SetPngPalette(CxImage& image, png_structp png, png_infop info) {
    png_colorp palette = nullptr;
    int count = 0;
    if (!png_get_PLTE(png, info, &palette, &count) || !palette)
        return;
    for (int i = 0; i < count && i < 256; ++i)
        image.SetPaletteColor(static_cast<BYTE>(i), palette[i].red, palette[i].green, palette[i].blue);
    image.SetNumColors(static_cast<DWORD>(count));
}

WORD IndexedBpp(int bitDepth) {
    return bitDepth == 1 ? 1 : (bitDepth <= 4 ? 4 : 8);
}

// Sets the transformations and reports the layout and depth the bitmap gets.
void ChooseLayout(PngRead* r, int colorType, int bitDepth, WORD* bpp) {
    png_structp png = r->png;
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA && bitDepth == 16) {
        png_set_gray_to_rgb(png);
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    } else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_strip_alpha(png);
        colorType = PNG_COLOR_TYPE_GRAY;
    }
    if (colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
        png_set_bgr(png);
    r->layout = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? LAYOUT_BGRA
                : colorType == PNG_COLOR_TYPE_RGB     ? LAYOUT_BGR
                                                      : LAYOUT_INDEXED;
    *bpp = r->layout == LAYOUT_INDEXED ? IndexedBpp(bitDepth) : 24;
}

void StoreRow(PngRead* r, DWORD y, const BYTE* src) {
    CxImage& image = *r->image;
    DWORD width = image.GetWidth(), stored = image.GetHeight() - 1 - y;
    BYTE* dst = image.GetBits(stored);
    switch (r->layout) {
    case LAYOUT_BGR:
        std::memcpy(dst, src, static_cast<size_t>(width) * 3);
        break;
    case LAYOUT_BGRA: {
        BYTE* alpha = image.AlphaGetPointer(0, stored);
        for (DWORD x = 0; x < width; ++x) {
            std::memcpy(dst + 3 * static_cast<size_t>(x), src + 4 * static_cast<size_t>(x), 3);
            alpha[x] = src[4 * static_cast<size_t>(x) + 3];
        }
        break;
    }
    case LAYOUT_INDEXED:
        if (image.GetBpp() == 8) {
            std::memcpy(dst, src, width);
            break;
        }
        std::memset(dst, 0, image.GetEffWidth());
        for (DWORD x = 0; x < width; ++x)
            SetRowIndex(dst, x, image.GetBpp(), src[x]);
        break;
    }
}

bool CreateBitmap(PngRead* r, int colorType, int bitDepth, WORD bpp) {
    png_uint_32 width = png_get_image_width(r->png, r->info), height = png_get_image_height(r->png, r->info);
    CxImage& image = *r->image;
    if (!image.Create(width, height, bpp))
        return false;
    if (r->layout == LAYOUT_BGRA && !image.AlphaCreate())
        return false;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        SetPngPalette(image, r->png, r->info);
    else if (r->layout == LAYOUT_INDEXED)
        SetGreyPalette(image, bitDepth);

    png_uint_32 resX = 0, resY = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (!png_get_pHYs(r->png, r->info, &resX, &resY, &unit))
        resX = resY = 0;
    image.SetXDPI(DpiFromPhys(resX, unit));
    image.SetYDPI(DpiFromPhys(resY, unit));

    unsigned long long rowCount = r->interlaced ? height : 1;
    unsigned long long bytes = static_cast<unsigned long long>(r->rowBytes) * rowCount;
    if (bytes > SIZE_MAX || bytes == 0)
        return false;
    r->rows = static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1));
    return r->rows != nullptr;
}

// Refused for its size or for want of memory, which is not reported as damage. Does not return.
void RefuseImage(PngRead* r) {
    r->image->Destroy();
    r->refused = true;
    png_error(r->png, "image refused");
}

void OnInfo(png_structp png, png_infop info) {
    PngRead* r = static_cast<PngRead*>(png_get_progressive_ptr(png));
    int colorType = png_get_color_type(png, info), bitDepth = png_get_bit_depth(png, info);
    r->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    // Before libpng's own row buffers are taken, which are as wide as the image.
    if (ExceedsInflatedData(png, info, r->dataSize))
        RefuseImage(r);
    WORD bpp = 0;
    ChooseLayout(r, colorType, bitDepth, &bpp);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    r->rowBytes = png_get_rowbytes(png, info);
    if (!CreateBitmap(r, colorType, bitDepth, bpp))
        RefuseImage(r);
    r->imageCreated = true;
}

void OnRow(png_structp png, png_bytep newRow, png_uint_32 y, int pass) {
    PngRead* r = static_cast<PngRead*>(png_get_progressive_ptr(png));
    // With interlace handling every pass calls back for every row, rows without pixels with none.
    if (y + 1 == r->image->GetHeight() && pass == (r->interlaced ? 6 : 0))
        r->allRows = true;
    if (!newRow || y >= r->image->GetHeight())
        return;
    if (r->interlaced)
        png_progressive_combine_row(png, r->rows + static_cast<size_t>(y) * r->rowBytes, newRow);
    else
        StoreRow(r, y, newRow);
}

void OnEnd(png_structp png, png_infop) {
    static_cast<PngRead*>(png_get_progressive_ptr(png))->complete = true;
}

// All libpng calls of one decode. No C++ object with a destructor may live in this frame.
void ReadPngImage(PngRead* r, const BYTE* data, DWORD size) {
    if (setjmp(png_jmpbuf(r->png))) {
        r->failed = true;
        return;
    }
    png_set_progressive_read_fn(r->png, r, OnInfo, OnRow, OnEnd);
    png_process_data(r->png, r->info, const_cast<BYTE*>(data), size);
}

void StoreInterlacedRows(PngRead* r) {
    for (DWORD y = 0; y < r->image->GetHeight(); ++y)
        StoreRow(r, y, r->rows + static_cast<size_t>(y) * r->rowBytes);
}

} // namespace

bool DecodePng(CxImage& image, const BYTE* data, DWORD size) {
    PngRead r;
    std::memset(&r, 0, sizeof r);
    r.image = &image;
    r.dataSize = size;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (r.png)
        r.info = png_create_info_struct(r.png);
    if (!r.png || !r.info) {
        png_destroy_read_struct(r.png ? &r.png : nullptr, nullptr, nullptr);
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
        return false;
    }
    // Only the image size limit decides what is too large, not libpng's default of a million
    // pixels a side.
    png_set_user_limits(r.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    ReadPngImage(&r, data, size);
    if (r.imageCreated && r.interlaced)
        StoreInterlacedRows(&r);
    png_destroy_read_struct(&r.png, &r.info, nullptr);
    std::free(r.rows);
    // The progressive reader takes compressed data that ends before the last row without an error.
    bool rowsMissing = r.imageCreated && !r.allRows;
    if ((r.failed || !r.complete || rowsMissing) && !r.refused)
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
    return r.imageCreated && image.IsValid();
}
