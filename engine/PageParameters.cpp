/*
 * Works out how one TIFF page is to be converted: its sample layout, colour space, resolution and
 * tile grid, and whether its compressed data can be copied as it stands. t2p_read_tiff_image
 * selects the page's directory and runs the steps in a fixed order, because later steps read or
 * replace T2P fields that earlier ones set. A step that refuses the page reports it through
 * FailPage and returns false, which ends the set-up. Nothing is returned to the caller, so the
 * outcome has to be read from the T2P.
 */
#include "engine/PageParameters.h"

#include "engine/OjpegHeaderWriter.h"
#include "engine/TiffOpenW.h"
#include "engine/TiffPageTable.h"

namespace {

const char* NameOf(TIFF* input) {
    return TIFFFileName(input);
}

// For odd values that a usable assumption can replace, so the page carries on.
template <typename... Args> void Warn(const char* format, Args... args) {
    TIFFWarning(T2P_MODULE, format, args...);
}

// Size, compression, sample layout and photometric interpretation; false when the page is refused.
bool ReadSampleLayout(T2P* t2p, TIFF* input) {
    TIFFGetField(input, TIFFTAG_IMAGEWIDTH, &t2p->image_width);
    if (t2p->image_width == 0) {
        FailPage(t2p, "No support for %s with zero width", NameOf(input));
        return false;
    }
    TIFFGetField(input, TIFFTAG_IMAGELENGTH, &t2p->image_length);
    if (t2p->image_length == 0) {
        FailPage(t2p, "No support for %s with zero length", NameOf(input));
        return false;
    }
    uint16_t compression = 0;
    if (!TIFFGetField(input, TIFFTAG_COMPRESSION, &compression)) {
        FailPage(t2p, "No support for %s with no compression tag", NameOf(input));
        return false;
    }
    t2p->compression = compression;
    // The tag may name a scheme that this libtiff was built without; testing here reports it
    // before any image data is read.
    if (!TIFFIsCODECConfigured(compression)) {
        FailPage(t2p, "No support for %s with compression type %u:  not configured", NameOf(input),
                 static_cast<unsigned>(compression));
        return false;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_BITSPERSAMPLE, &t2p->bits_per_sample);
    // The accepted depths divide a byte evenly. Deeper samples, such as 16 bits, end in the
    // default case.
    switch (t2p->bits_per_sample) {
    case 0:
        Warn("Image %s has 0 bits per sample, assuming 1", NameOf(input));
        t2p->bits_per_sample = 1;
        break;
    case 1:
    case 2:
    case 4:
    case 8:
        break;
    default:
        FailPage(t2p, "No support for %s with %u bits per sample", NameOf(input),
                 static_cast<unsigned>(t2p->bits_per_sample));
        return false;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_SAMPLESPERPIXEL, &t2p->samples_per_pixel);
    // SetRgbColorSpace relies on this limit: once three samples and fewer are dealt with, exactly
    // four remain.
    if (t2p->samples_per_pixel > 4) {
        FailPage(t2p, "No support for %s with %u samples per pixel", NameOf(input),
                 static_cast<unsigned>(t2p->samples_per_pixel));
        return false;
    }
    if (t2p->samples_per_pixel == 0) {
        Warn("Image %s has 0 samples per pixel, assuming 1", NameOf(input));
        t2p->samples_per_pixel = 1;
    }

    uint16_t sampleFormat = 0;
    // A missing tag or a value of 0 counts as unsigned data; signed and floating-point samples are
    // refused.
    if (TIFFGetField(input, TIFFTAG_SAMPLEFORMAT, &sampleFormat) && sampleFormat != 0 &&
        sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID) {
        FailPage(t2p, "No support for %s with sample format %u", NameOf(input), static_cast<unsigned>(sampleFormat));
        return false;
    }

    TIFFGetFieldDefaulted(input, TIFFTAG_FILLORDER, &t2p->fill_order);

    uint16_t photometric = 0;
    // Without this tag a page passes only with one sample of one bit, and t2p->photometric then
    // keeps the value it already had.
    if (TIFFGetField(input, TIFFTAG_PHOTOMETRIC, &photometric)) {
        t2p->photometric = photometric;
    } else if (t2p->bits_per_sample != 1 || t2p->samples_per_pixel != 1) {
        FailPage(t2p, "No support for %s with no photometric interpretation tag", NameOf(input));
        return false;
    }
    return true;
}

// Tests for presence alone; the arrays stay with libtiff and are not kept.
bool HasColorMap(TIFF* input) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    return TIFFGetField(input, TIFFTAG_COLORMAP, &red, &green, &blue) != 0;
}

bool IsIndexed(TIFF* input) {
    uint16_t indexed = 0;
    return TIFFGetField(input, TIFFTAG_INDEXED, &indexed) && indexed == 1;
}

// base is the space of the map's entries, COLOR_RGB or COLOR_CMYK. COLOR_PALETTE is added to it as
// a flag, so color_space tells both that samples are indexes and what they lead to. The message
// must contain one %s, for the file name.
bool SetPaletteColorSpace(T2P* t2p, TIFF* input, uint32_t base, const char* notOneSampleMessage) {
    if (t2p->samples_per_pixel != 1) {
        FailPage(t2p, notOneSampleMessage, NameOf(input));
        return false;
    }
    if (!HasColorMap(input)) {
        FailPage(t2p, "Palettized image %s has no color map", NameOf(input));
        return false;
    }
    t2p->color_space = base | COLOR_PALETTE;
    return true;
}

const char kPaletteNotOneSample[] = "No support for palettized image %s with not one sample per pixel";

bool SetRgbColorSpace(T2P* t2p, TIFF* input) {
    if (t2p->samples_per_pixel == 3) {
        t2p->color_space = COLOR_RGB;
        return true;
    }
    // Has to come before the test for fewer than three samples, since an indexed page has one
    // sample per pixel and would be reported there.
    if (IsIndexed(input))
        return SetPaletteColorSpace(t2p, input, COLOR_RGB, kPaletteNotOneSample);
    if (t2p->samples_per_pixel < 3) {
        // Reported, but the set-up goes on with the page taken as RGB.
        t2p->color_space = COLOR_RGB;
        FailPage(t2p, "No support for RGB image %s with %u samples per pixel", NameOf(input),
                 static_cast<unsigned>(t2p->samples_per_pixel));
        return true;
    }
    // Four samples are left at this point. Without ExtraSamples nothing marks the fourth as alpha,
    // so the page is taken as CMYK. With it, the first entry selects the alpha conversion; an
    // empty list or another type leaves plain RGB and a warning.
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (!TIFFGetField(input, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes)) {
        Warn("RGB image %s has 4 samples per pixel, assuming inverse CMYK", NameOf(input));
        t2p->color_space = COLOR_CMYK;
        return true;
    }
    t2p->color_space = COLOR_RGB;
    uint16_t first = extraCount > 0 && extraTypes ? extraTypes[0] : EXTRASAMPLE_UNSPECIFIED;
    if (first == EXTRASAMPLE_ASSOCALPHA)
        t2p->sample_conversion = CONVERT_ASSOC_ALPHA;
    else if (first == EXTRASAMPLE_UNASSALPHA)
        t2p->sample_conversion = CONVERT_UNASSOC_ALPHA;
    else
        Warn("RGB image %s has 4 samples per pixel, assuming RGBA", NameOf(input));
    return true;
}

bool SetSeparatedColorSpace(T2P* t2p, TIFF* input) {
    if (IsIndexed(input))
        return SetPaletteColorSpace(t2p, input, COLOR_CMYK,
                                    "No support for palettized CMYK image %s with not one sample per pixel");
    uint16_t inkSet = 0;
    // A missing InkSet passes, because CMYK is the TIFF default.
    if (TIFFGetField(input, TIFFTAG_INKSET, &inkSet) && inkSet != INKSET_CMYK) {
        FailPage(t2p, "No support for %s because its inkset is not CMYK", NameOf(input));
        return false;
    }
    if (t2p->samples_per_pixel != 4) {
        FailPage(t2p, "No support for %s because it has %u samples per pixel", NameOf(input),
                 static_cast<unsigned>(t2p->samples_per_pixel));
        return false;
    }
    t2p->color_space = COLOR_CMYK;
    return true;
}

// The colour space and sample conversion that the photometric interpretation calls for.
bool ReadColorSpace(T2P* t2p, TIFF* input) {
    switch (t2p->photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        t2p->color_space = t2p->bits_per_sample == 1 ? COLOR_BILEVEL : COLOR_GRAY;
        return true;
    case PHOTOMETRIC_RGB:
        return SetRgbColorSpace(t2p, input);
    case PHOTOMETRIC_PALETTE:
        return SetPaletteColorSpace(t2p, input, COLOR_RGB, kPaletteNotOneSample);
    case PHOTOMETRIC_SEPARATED:
        return SetSeparatedColorSpace(t2p, input);
    case PHOTOMETRIC_YCBCR:
        // A single sample is luminance alone, so the page becomes ordinary grey. photometric is
        // rewritten too, so that later tests on it see a grey page and not YCbCr.
        if (t2p->samples_per_pixel == 1) {
            t2p->color_space = COLOR_GRAY;
            t2p->photometric = PHOTOMETRIC_MINISBLACK;
        } else {
            t2p->color_space = COLOR_RGB;
            t2p->sample_conversion = CONVERT_YCBCR_TO_RGB;
        }
        return true;
    // These two store a and b as signed numbers and need a conversion; ICCLAB below stores them
    // with an offset, already unsigned.
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ITULAB:
        t2p->color_space = COLOR_LAB;
        t2p->sample_conversion = CONVERT_LAB_SIGNED;
        return true;
    case PHOTOMETRIC_ICCLAB:
        t2p->color_space = COLOR_LAB;
        return true;
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV:
        FailPage(t2p, "No support for %s with photometric interpretation LogL/LogLuv", NameOf(input));
        return false;
    default:
        FailPage(t2p, "No support for %s with photometric interpretation %u", NameOf(input),
                 static_cast<unsigned>(t2p->photometric));
        return false;
    }
}

// Contiguous or separate components; separate ones only at 8 bits per sample.
bool ReadPlanarConfig(T2P* t2p, TIFF* input) {
    uint16_t planar = 0;
    // No tag is no error: planar_config stays as it was.
    if (!TIFFGetField(input, TIFFTAG_PLANARCONFIG, &planar))
        return true;
    switch (planar) {
    case 0:
        Warn("Image %s has planar configuration 0, assuming 1", NameOf(input));
        t2p->planar_config = PLANARCONFIG_CONTIG;
        return true;
    case PLANARCONFIG_CONTIG:
        t2p->planar_config = planar;
        return true;
    case PLANARCONFIG_SEPARATE:
        t2p->planar_config = planar;
        // Replaces a conversion chosen by ReadColorSpace, which must therefore run first: a YCbCr
        // page in separate components leaves with CONVERT_INTERLEAVE.
        t2p->sample_conversion = CONVERT_INTERLEAVE;
        if (t2p->bits_per_sample != 8) {
            FailPage(t2p, "No support for %s with separated planar configuration and %u bits per sample", NameOf(input),
                     static_cast<unsigned>(t2p->bits_per_sample));
            return false;
        }
        return true;
    default:
        t2p->planar_config = planar;
        FailPage(t2p, "No support for %s with planar configuration %u", NameOf(input), static_cast<unsigned>(planar));
        return false;
    }
}

// The resolution in dots per inch, 0 and 0 when either is below 20.
void ReadResolution(T2P* t2p, TIFF* input) {
    float x = 0.0f, y = 0.0f;
    if (!TIFFGetField(input, TIFFTAG_XRESOLUTION, &x))
        x = 0.0f;
    if (!TIFFGetField(input, TIFFTAG_YRESOLUTION, &y))
        y = 0.0f;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(input, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Converted before the clamp, whose limit is in dots per inch: 10 per centimetre becomes 25.4
    // and is kept, although 10 itself would be too low. Values with no absolute unit are taken as
    // per inch.
    if (unit == RESUNIT_CENTIMETER) {
        x *= 2.54f;
        y *= 2.54f;
    }
    t2p->x_resolution = x;
    t2p->y_resolution = y;
    ClampLowResolution(t2p);
}

// Rounds up without adding to value first, which could wrap near the 32-bit limit. divisor must
// not be 0; SetTileGrid tests for that before it calls.
uint32_t CeilDiv(uint32_t value, uint32_t divisor) {
    return value / divisor + (value % divisor != 0);
}

// Tiles across and down, and the size of the edge tiles, of a tiled page.
void SetTileGrid(T2P* t2p) {
    T2P_TILE_TABLE& tiles = t2p->tiff_tiles[t2p->current_page];
    // A page without tiles keeps its entry unchanged, and the divisions below never see a zero.
    if (tiles.tile_count == 0 || tiles.tile_width == 0 || tiles.tile_length == 0)
        return;
    tiles.tiles_across = CeilDiv(t2p->image_width, tiles.tile_width);
    tiles.tiles_down = CeilDiv(t2p->image_length, tiles.tile_length);
    // A remainder of 0 means that the last tiles are full size, not empty. A 1000 by 600 page with
    // 256 by 256 tiles has 4 across and 3 down, with edge tiles 232 wide and 88 long.
    tiles.edge_tile_width = t2p->image_width % tiles.tile_width;
    tiles.edge_tile_length = t2p->image_length % tiles.tile_length;
}

// Whether the page's compressed data can be passed through, and in which compression.
void ChoosePassThrough(T2P* t2p, TIFF* input) {
    // Expects transfer_mode to be MODE_REENCODE on entry. Compressions without a case here leave
    // it so and end with OUTPUT_NONE.
    switch (t2p->compression) {
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        // Each strip is a deflate stream of its own, so several cannot be joined into one by
        // copying. A single strip is already a whole stream; tiled pages are let through as well.
        if (TIFFIsTiled(input) || TIFFNumberOfStrips(input) == 1) {
            t2p->transfer_mode = MODE_RAW_COPY;
            t2p->out_compression = OUTPUT_DEFLATE;
        }
        break;
    case COMPRESSION_OJPEG:
        t2p->transfer_mode = MODE_RAW_COPY;
        t2p->out_compression = OUTPUT_JPEG;
        // Copied old-style data needs a header made from the table tags, so it is built as soon as
        // copying is chosen. This reads the sample layout and tile entry set by the earlier steps.
        t2p_process_ojpeg_tables(t2p, input);
        break;
    case COMPRESSION_JPEG:
        t2p->transfer_mode = MODE_RAW_COPY;
        t2p->out_compression = OUTPUT_JPEG;
        break;
    }
    if (t2p->transfer_mode != MODE_RAW_COPY)
        t2p->out_compression = OUTPUT_NONE;
}

// JPEG data in separate components makes no stream.
bool CheckJpegPlanarConfig(T2P* t2p, TIFF* input) {
    // Separate components rule out the two JPEG compressions alone; other pages go on with
    // CONVERT_INTERLEAVE.
    if (t2p->planar_config != PLANARCONFIG_SEPARATE)
        return true;
    if (t2p->compression == COMPRESSION_JPEG) {
        FailPage(t2p, "No support for %s with JPEG compression and separated planar configuration", NameOf(input));
        return false;
    }
    if (t2p->compression == COMPRESSION_OJPEG) {
        FailPage(t2p, "No support for %s with OJPEG compression and separated planar configuration", NameOf(input));
        return false;
    }
    return true;
}

} // namespace

bool IsUsableResolution(float xDpi, float yDpi) {
    // A value that does not compare (NaN) fails both tests and counts as too low.
    return xDpi >= 20.0f && yDpi >= 20.0f;
}

// Both values are dropped together: 300 by 10 becomes 0 by 0, so a page never keeps one usable
// axis beside a meaningless one.
void ClampLowResolution(T2P* t2p) {
    if (!IsUsableResolution(t2p->x_resolution, t2p->y_resolution)) {
        t2p->x_resolution = 0.0f;
        t2p->y_resolution = 0.0f;
    }
}

void t2p_read_tiff_image(T2P* t2p, TIFF* input) {
    DisableTiffMessages();
    if (!t2p || !input)
        return;
    // Set afresh for every page. ChoosePassThrough switches to MODE_RAW_COPY but never back, and
    // several colour spaces leave sample_conversion alone, so the previous page's choices would
    // otherwise carry over.
    t2p->transfer_mode = MODE_REENCODE;
    t2p->sample_conversion = 0;
    // The steps below index the page tables with current_page, so absent tables or an index at or
    // past page_count set the error flag before anything is read.
    if (!t2p->tiff_pages || !t2p->tiff_tiles || t2p->current_page >= t2p->page_count) {
        t2p->error_flag = 1;
        return;
    }
    SelectPageDirectory(t2p, input, t2p->current_page);

    // The first refusal skips the remaining steps, so resolution, tile grid and output compression
    // are not worked out for that page.
    if (!ReadSampleLayout(t2p, input) || !ReadColorSpace(t2p, input) || !ReadPlanarConfig(t2p, input))
        return;
    ReadResolution(t2p, input);
    SetTileGrid(t2p);
    ChoosePassThrough(t2p, input);
    if (!CheckJpegPlanarConfig(t2p, input))
        return;
    // Must follow ChoosePassThrough, which sets out_compression itself and would undo this. A
    // one-bit palette page is left out because its two values stand for colours of the map, not
    // for black and white.
    if (t2p->bits_per_sample == 1 && t2p->samples_per_pixel == 1 && t2p->photometric != PHOTOMETRIC_PALETTE)
        t2p->out_compression = OUTPUT_GROUP4;
}
