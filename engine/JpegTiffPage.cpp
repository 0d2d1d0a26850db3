#include "engine/JpegTiffPage.h"

#include "engine/JpegHeaderReader.h"
#include "engine/PageParameters.h"
#include "engine/PendingPage.h"
#include "engine/TiffOpenW.h"

namespace {

void SetResolution(TIFF* out, float xDpi, float yDpi) {
    if (!IsUsableResolution(xDpi, yDpi))
        return;
    TIFFSetField(out, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(out, TIFFTAG_XRESOLUTION, static_cast<double>(xDpi));
    TIFFSetField(out, TIFFTAG_YRESOLUTION, static_cast<double>(yDpi));
}

// Photometric interpretation and sample count for the stream's colour kind. JPEGCOLORMODE is a
// pseudo-field of libtiff's JPEG codec; it is never stored in the file. A YCbCr page states its
// subsampling: readers would take the default of 2 by 2 for any other stream.
void SetColorKind(TIFF* out, int kind, const JpegSubsampling& subsampling) {
    uint16_t samples;
    switch (kind) {
    case JPEG_KIND_GRAY:
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        samples = 1;
        break;
    case JPEG_KIND_CMYK:
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
        samples = 4;
        break;
    default: {
        float referenceBlackWhite[6] = {0.0f, 255.0f, 128.0f, 255.0f, 128.0f, 255.0f};
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
        if (subsampling.horizontal && subsampling.vertical)
            TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, subsampling.horizontal, subsampling.vertical);
        samples = 3;
        break;
    }
    }
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
}

} // namespace

int WriteJpegAsTiffPage(TIFF* out, const BYTE* data, UINT length, float xDpi, float yDpi) {
    DisableTiffMessages();
    int kind = 0, width = 0, height = 0;
    JpegSubsampling subsampling;
    ReadJpegInfoFromMemory(data, length, &kind, &width, &height, &xDpi, &yDpi, &subsampling);
    if (width == 0 || height == 0)
        return 0;

    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    SetResolution(out, xDpi, yDpi);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    SetColorKind(out, kind, subsampling);

    // The strip is the stream itself, tables and application segments included. A page whose strip
    // did not go out whole gets no directory: readers would stop at it.
    const tmsize_t size = static_cast<tmsize_t>(length);
    if (TIFFWriteRawStrip(out, 0, const_cast<BYTE*>(data), size) != size)
        return 0;
    return WritePageDirectory(out);
}
