#include "engine/ImagePages.h"

#include "engine/OwnedBuffers.h"
#include "engine/PendingPage.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Goes by the leading bytes alone, checking the size before each read, so short data is never read
// past its end. Data that matches nothing gets the unknown type, for which the caller decodes
// nothing and returns 0.
DWORD ImageTypeOf(const BYTE* data, UINT size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return CXIMAGE_FORMAT_BMP;
    if (size >= 2 && data[0] == 'G' && data[1] == 'I')
        return CXIMAGE_FORMAT_GIF;
    if (size >= 4 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G')
        return CXIMAGE_FORMAT_PNG;
    return CXIMAGE_FORMAT_UNKNOWN;
}

// Every palette entry k in use is the grey (k, k, k).
bool IsIdentityGreyPalette(CxImage& image) {
    const RGBQUAD* pal = image.GetPalette();
    for (DWORD k = 0; k < image.GetNumColors(); ++k) {
        if (pal[k].rgbRed != k || pal[k].rgbGreen != k || pal[k].rgbBlue != k)
            return false;
    }
    return true;
}

// A black-first two-colour bitmap becomes white-first with inverted pixels, so that it can be
// stored as WhiteIsZero and compressed with Group 4.
void MakeWhiteFirst(CxImage& image) {
    RGBQUAD* pal = image.GetPalette();
    std::swap(pal[0], pal[1]);
    BYTE* bits = image.GetBits(0);
    for (size_t i = 0; i < image.GetSize(); ++i)
        bits[i] = static_cast<BYTE>(~bits[i]);
}

bool IsGrey(const RGBQUAD& entry) {
    return entry.rgbRed == entry.rgbGreen && entry.rgbGreen == entry.rgbBlue;
}

uint16_t ChoosePhotometric(CxImage& image, unsigned bpp) {
    if (bpp >= 24)
        return PHOTOMETRIC_RGB;
    RGBQUAD* pal = image.GetPalette();
    // A dark and a light grey are a black and white scan, kept small as Group 4; a pair with a
    // colour in it would lose that colour there, and goes to a palette page.
    if (bpp == 1 && ComparePaletteBrightness(&pal[0], &pal[1]) < 0 && IsGrey(pal[0]) && IsGrey(pal[1])) {
        MakeWhiteFirst(image);
        return PHOTOMETRIC_MINISWHITE;
    }
    // A grey palette (k, k, k) stores each value as its own grey level, black at 0.
    return IsIdentityGreyPalette(image) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_PALETTE;
}

bool SetColorMap(TIFF* out, CxImage& image) {
    const size_t entries = 256;
    uint16_t* map = static_cast<uint16_t*>(_TIFFmalloc(static_cast<tmsize_t>(3 * entries * sizeof(uint16_t))));
    if (!map)
        return false;
    uint16_t *red = map, *green = map + entries, *blue = map + 2 * entries;
    // Entries beyond the bitmap's own palette stay black instead of holding uninitialised memory.
    std::memset(map, 0, 3 * entries * sizeof(uint16_t));
    const RGBQUAD* pal = image.GetPalette();
    for (DWORD i = 0; i < image.GetPaletteEntries() && i < entries; ++i) {
        // Widens 8 bits to the 16 of a TIFF colour map, so that full intensity stays full: 255
        // becomes 65535 and 128 becomes 32896.
        red[i] = static_cast<uint16_t>(pal[i].rgbRed * 65535 / 255);
        green[i] = static_cast<uint16_t>(pal[i].rgbGreen * 65535 / 255);
        blue[i] = static_cast<uint16_t>(pal[i].rgbBlue * 65535 / 255);
    }
    TIFFSetField(out, TIFFTAG_COLORMAP, red, green, blue);
    // libtiff has taken its own copy of the three arrays, so the map can be freed here.
    _TIFFfree(map);
    return true;
}

// One stored BGR row as RGB, or as RGBA with the alpha plane's row.
void ToRgbRow(const BYTE* bgr, const BYTE* alpha, DWORD width, BYTE* rgb) {
    const size_t channels = alpha ? 4 : 3;
    for (DWORD x = 0; x < width; ++x, bgr += 3, rgb += channels) {
        rgb[0] = bgr[2];
        rgb[1] = bgr[1];
        rgb[2] = bgr[0];
        if (alpha)
            rgb[3] = alpha[x];
    }
}

// Rows are stored bottom up as BGR (and a separate alpha plane); pages are written top down as RGB
// or RGBA.
bool WriteRows(TIFF* out, CxImage& image, unsigned bpp) {
    const DWORD width = image.GetWidth(), height = image.GetHeight();
    HeapBytes rgb;
    if (bpp >= 24) {
        rgb.reset(static_cast<BYTE*>(std::malloc(static_cast<size_t>(width) * (bpp / 8))));
        if (!rgb)
            return false;
    }
    for (DWORD y = 0; y < height; ++y) {
        // With a height of 3, output row 0 comes from stored row 2 and output row 2 from stored
        // row 0.
        const DWORD stored = height - 1 - y;
        BYTE* row = image.GetBits(stored);
        // Without a conversion buffer (below 24 bits) the stored row is written as it is.
        if (rgb) {
            ToRgbRow(row, bpp == 32 ? image.AlphaGetPointer(0, stored) : nullptr, width, rgb.get());
            row = rgb.get();
        }
        if (TIFFWriteScanline(out, row, y, 0) != 1)
            return false;
    }
    return true;
}

} // namespace

int ComparePaletteBrightness(const void* a, const void* b) {
    const RGBQUAD* p = static_cast<const RGBQUAD*>(a);
    const RGBQUAD* q = static_cast<const RGBQUAD*>(b);
    // Integer division makes pure red and pure blue equal, both 255 / 3 = 85.
    int brightnessA = (p->rgbBlue + p->rgbGreen + p->rgbRed) / 3;
    int brightnessB = (q->rgbBlue + q->rgbGreen + q->rgbRed) / 3;
    return brightnessA - brightnessB;
}

bool WriteImageAsTiffPage(CxImage* image, TIFF* out) {
    if (!image || !image->IsValid() || !out)
        return false;
    unsigned bpp = image->GetBpp();
    uint16_t samples = (bpp == 24 || bpp == 32) ? 3 : 1;
    // A separate alpha plane turns the page into four samples, and 32 / 4 keeps BitsPerSample at
    // 8, as 24 / 3 does without alpha.
    if (bpp == 24 && image->AlphaIsValid()) {
        bpp = 32;
        samples = 4;
    }
    uint16_t photometric = ChoosePhotometric(*image, bpp);
    uint16_t compression = (bpp == 1 && photometric != PHOTOMETRIC_PALETTE) ? COMPRESSION_CCITTFAX4 : COMPRESSION_LZW;

    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(image->GetWidth()));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(image->GetHeight()));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(bpp / samples));
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Asked before Compression is set, so that no codec adjusts the strip size.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<float>(image->GetXDPI()));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<float>(image->GetYDPI()));
    // Must follow BitsPerSample, from which libtiff works out how many entries to take from each
    // array.
    if (photometric == PHOTOMETRIC_PALETTE && !SetColorMap(out, *image))
        return false;
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    // Predictor belongs to the codec, so it can be set only after Compression. Horizontal
    // differencing needs samples of at least 8 bits, which rules out the smaller palette depths.
    if (compression == COMPRESSION_LZW && bpp >= 8)
        TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    return WriteRows(out, *image, bpp);
}

int AddImagePagesToTiff(TIFF* out, const BYTE* data, UINT size) {
    CxImageTIF holder;
    long frameCount = 1;
    int result = 0;
    DWORD type = data ? ImageTypeOf(data, size) : CXIMAGE_FORMAT_UNKNOWN;
    for (long i = 0; i < frameCount; ++i) {
        holder.Destroy();
        if (i > 0)
            holder.SetFrame(i);
        if (type != CXIMAGE_FORMAT_UNKNOWN)
            holder.Decode(data, size, type);
        // Leaves the result of the previous frame standing: 0 if this is the first, non-zero if
        // earlier pages were written.
        if (!holder.IsValid())
            break;
        // The loop starts with a count of 1 because the real one is known only after the first
        // decode.
        if (i == 0)
            frameCount = holder.GetNumFrames();
        long trans = holder.GetTransIndex();
        if (trans >= 0 && trans < 256)
            holder.SetPaletteColor(static_cast<BYTE>(trans), 255, 255, 255, 0);
        // A frame that fails to encode, or whose directory cannot be written, is taken back whole.
        PendingPage page(out);
        result = WriteImageAsTiffPage(&holder, out) ? page.Write() : 0;
        if (!result)
            break;
    }
    return result;
}
