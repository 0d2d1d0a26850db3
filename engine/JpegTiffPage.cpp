#include "engine/JpegTiffPage.h"

#include "engine/JpegHeaderReader.h"
#include "engine/JpegStreamCheck.h"
#include "engine/PageParameters.h"
#include "engine/PendingPage.h"
#include "engine/TiffOpenW.h"
#include "services/ImageWarning.h"

#include <cstdio>
#include <vector>

#include <jpeglib.h>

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
// subsampling: readers would take the default of 2 by 2 for any other stream. An RGB-coded stream
// is read without colour conversion, as its page's RGB photometric tells readers to.
void SetColorKind(TIFF* out, int kind, const JpegCoding& coding, const JpegSubsampling& subsampling) {
    uint16_t samples;
    if (kind == JPEG_KIND_GRAY) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        samples = 1;
    } else if (kind == JPEG_KIND_CMYK) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
        samples = 4;
    } else if (coding.colorSpace == JCS_RGB) {
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RAW);
        samples = 3;
    } else {
        float referenceBlackWhite[6] = {0.0f, 255.0f, 128.0f, 255.0f, 128.0f, 255.0f};
        TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(out, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
        if (subsampling.horizontal && subsampling.vertical)
            TIFFSetField(out, TIFFTAG_YCBCRSUBSAMPLING, subsampling.horizontal, subsampling.vertical);
        samples = 3;
    }
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, samples);
}

enum class PageForm {
    Stream,  // the stream itself as the page's one strip
    Decoded, // the decoded pixels, LZW-compressed
    Refused, // no page
};

// A stream becomes the page's strip when libtiff's JPEG codec decodes it under tags that describe
// its colours: grey and RGB without subsampling, YCbCr whose chroma is not subsampled itself.
// CMYK streams are shown inverted by readers of JPEG files (the Adobe convention), which no TIFF
// tag can say; they, and streams of more scans than libtiff takes, are decoded.
PageForm FormOf(const JpegCoding& coding, const JpegSubsampling& subsampling, const JpegStreamStructure& structure) {
    if (!structure.sound)
        return PageForm::Refused;
    const bool tiffTakesScans = structure.scans <= kMaxTiffJpegScans;
    switch (coding.colorSpace) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
        return coding.unsampled && tiffTakesScans ? PageForm::Stream : PageForm::Decoded;
    case JCS_YCbCr:
        return subsampling.horizontal && tiffTakesScans ? PageForm::Stream : PageForm::Decoded;
    case JCS_CMYK:
    case JCS_YCCK:
        return PageForm::Decoded;
    default:
        return PageForm::Refused;
    }
}

void SetDecodedColor(TIFF* out, J_COLOR_SPACE space) {
    const uint16_t photometric = space == JCS_GRAYSCALE ? PHOTOMETRIC_MINISBLACK
                                 : space == JCS_CMYK    ? PHOTOMETRIC_SEPARATED
                                                        : PHOTOMETRIC_RGB;
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
}

// Decodes the stream and writes its rows as an LZW page with horizontal differencing. CMYK rows are
// inverted, as readers of JPEG files show them. Warnings of the JPEG library about damaged data
// raise the damaged-data warning; its fatal errors throw CJPEGException*.
int WriteDecodedPage(TIFF* out, const BYTE* data, UINT length, float xDpi, float yDpi) {
    jpeg_error_mgr err;
    jpeg_decompress_struct cinfo = {};
    cinfo.err = JpegInitErrorMgr(&err);
    jpeg_create_decompress(&cinfo);
    DecompressorGuard guard(&cinfo);
    jpeg_mem_src(&cinfo, const_cast<BYTE*>(data), length);
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);

    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(cinfo.output_width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(cinfo.output_height));
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(cinfo.output_components));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    SetDecodedColor(out, cinfo.out_color_space);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(out, 0));
    SetResolution(out, xDpi, yDpi);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(out, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    std::vector<JSAMPLE> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
    while (cinfo.output_scanline < cinfo.output_height) {
        const uint32_t y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        if (cmyk)
            for (JSAMPLE& sample : row)
                sample = static_cast<JSAMPLE>(255 - sample);
        if (TIFFWriteScanline(out, row.data(), y, 0) < 0)
            return 0;
    }
    jpeg_finish_decompress(&cinfo);
    if (err.num_warnings > 0)
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
    return WritePageDirectory(out);
}

// The stream as the page's one strip, tables and application segments included.
int WriteStreamPage(TIFF* out, const BYTE* data, UINT length, int width, int height, float xDpi, float yDpi,
                    int kind, const JpegCoding& coding, const JpegSubsampling& subsampling) {
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(height));
    SetResolution(out, xDpi, yDpi);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(out, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    SetColorKind(out, kind, coding, subsampling);

    // A page whose strip did not go out whole gets no directory: readers would stop at it.
    const tmsize_t size = static_cast<tmsize_t>(length);
    if (TIFFWriteRawStrip(out, 0, const_cast<BYTE*>(data), size) != size)
        return 0;
    return WritePageDirectory(out);
}

} // namespace

int WriteJpegAsTiffPage(TIFF* out, const BYTE* data, UINT length, float xDpi, float yDpi) {
    DisableTiffMessages();
    int kind = 0, width = 0, height = 0;
    JpegSubsampling subsampling;
    JpegCoding coding;
    ReadJpegInfoFromMemory(data, length, &kind, &width, &height, &xDpi, &yDpi, &subsampling, &coding);
    if (width == 0 || height == 0)
        return 0;
    switch (FormOf(coding, subsampling, WalkJpegStream(data, length, coding.multipleScans))) {
    case PageForm::Stream:
        return WriteStreamPage(out, data, length, width, height, xDpi, yDpi, kind, coding, subsampling);
    case PageForm::Decoded:
        return WriteDecodedPage(out, data, length, xDpi, yDpi);
    default:
        // Damage that would stop libtiff's JPEG codec on a page that holds the stream.
        SetImageWarning(IMAGE_WARNING_DAMAGED_DATA);
        return 0;
    }
}
