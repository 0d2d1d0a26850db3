/*
 * Moves one TIFF page from an input to an output directory with its strips or tiles still
 * compressed. Tags go first, driven by a table whose entries name the form in which libtiff passes
 * each value, because the data writes rely on the layout that the tags set up. The data then goes
 * unit by unit through a caller-owned buffer, using a set of strip or tile functions chosen from
 * the input's layout. Before the first unit is written, the stored sizes and offsets are checked
 * against the input's file size. Writing the finished directory, or taking back a half-copied
 * page, is left to the caller.
 */
#include "engine/RawPageCopy.h"

#include "engine/OwnedBuffers.h"
#include "engine/TiffOpenW.h"

namespace {

// How a tag's value travels through TIFFGetField and TIFFSetField. Both take variable arguments,
// so the compiler cannot check the type: a form of the wrong width would make libtiff write past
// the variable or read a wrong value.
enum class TagForm { U32, U16, Float, Text, JpegTables, ExtraSamples, TableTags, ColorMap };

struct PageTag {
    // Read only for the U32, U16, Float and Text forms; the other forms name their tags
    // themselves, which is why the TableTags entry can hold 0.
    uint32_t tag;
    TagForm form;
};

// The tags of a raw-copied page, in the order they are set on the output.
// Compression comes before every codec-owned tag so that the output's codec
// knows them. PageNumber, the strip/tile offsets and byte counts (rewritten by
// libtiff) and the old-style JPEG tags are left out on purpose.
const PageTag kPageTags[] = {
    {TIFFTAG_SUBFILETYPE, TagForm::U32},
    {TIFFTAG_TILEWIDTH, TagForm::U32},
    {TIFFTAG_TILELENGTH, TagForm::U32},
    {TIFFTAG_IMAGEWIDTH, TagForm::U32},
    {TIFFTAG_IMAGELENGTH, TagForm::U32},
    {TIFFTAG_BITSPERSAMPLE, TagForm::U16},
    {TIFFTAG_SAMPLESPERPIXEL, TagForm::U16},
    {TIFFTAG_COMPRESSION, TagForm::U16},
    {TIFFTAG_JPEGTABLES, TagForm::JpegTables},
    {TIFFTAG_PHOTOMETRIC, TagForm::U16},
    {TIFFTAG_PREDICTOR, TagForm::U16},
    {TIFFTAG_THRESHHOLDING, TagForm::U16},
    {TIFFTAG_FILLORDER, TagForm::U16},
    {TIFFTAG_ORIENTATION, TagForm::U16},
    {TIFFTAG_MINSAMPLEVALUE, TagForm::U16},
    {TIFFTAG_MAXSAMPLEVALUE, TagForm::U16},
    {TIFFTAG_XRESOLUTION, TagForm::Float},
    {TIFFTAG_YRESOLUTION, TagForm::Float},
    {TIFFTAG_GROUP3OPTIONS, TagForm::U32},
    {TIFFTAG_GROUP4OPTIONS, TagForm::U32},
    {TIFFTAG_RESOLUTIONUNIT, TagForm::U16},
    {TIFFTAG_PLANARCONFIG, TagForm::U16},
    {TIFFTAG_ROWSPERSTRIP, TagForm::U32},
    {TIFFTAG_XPOSITION, TagForm::Float},
    {TIFFTAG_YPOSITION, TagForm::Float},
    {TIFFTAG_IMAGEDEPTH, TagForm::U32},
    {TIFFTAG_TILEDEPTH, TagForm::U32},
    {TIFFTAG_SAMPLEFORMAT, TagForm::U16},
    {TIFFTAG_EXTRASAMPLES, TagForm::ExtraSamples},
    {0, TagForm::TableTags},
    {TIFFTAG_COLORMAP, TagForm::ColorMap},
    {TIFFTAG_ARTIST, TagForm::Text},
    {TIFFTAG_IMAGEDESCRIPTION, TagForm::Text},
    {TIFFTAG_MAKE, TagForm::Text},
    {TIFFTAG_MODEL, TagForm::Text},
    {TIFFTAG_SOFTWARE, TagForm::Text},
    {TIFFTAG_DATETIME, TagForm::Text},
    {TIFFTAG_HOSTCOMPUTER, TagForm::Text},
    {TIFFTAG_PAGENAME, TagForm::Text},
    {TIFFTAG_DOCUMENTNAME, TagForm::Text},
    {TIFFTAG_BADFAXLINES, TagForm::U32},
    {TIFFTAG_CLEANFAXDATA, TagForm::U16},
    {TIFFTAG_CONSECUTIVEBADFAXLINES, TagForm::U32},
    {TIFFTAG_FAXRECVPARAMS, TagForm::U32},
    {TIFFTAG_FAXRECVTIME, TagForm::U32},
    {TIFFTAG_FAXSUBADDRESS, TagForm::Text},
    {TIFFTAG_TARGETPRINTER, TagForm::Text},
};

// One value of type T, when the input's directory has the tag.
template <typename T> void CopyOneValue(TIFF* input, TIFF* output, uint32_t tag) {
    T value = 0;
    if (TIFFGetField(input, tag, &value))
        TIFFSetField(output, tag, value);
}

// The tables tag belongs to the JPEG codec, so it is asked for only on pages with that
// compression. Strips stored without their own tables cannot be decoded unless this tag comes
// along; a page without it is left as it is.
void CopyJpegTables(TIFF* input, TIFF* output) {
    uint16_t compression = 0;
    if (!TIFFGetField(input, TIFFTAG_COMPRESSION, &compression) || compression != COMPRESSION_JPEG)
        return;
    uint32_t count = 0;
    void* tables = nullptr;
    if (TIFFGetField(input, TIFFTAG_JPEGTABLES, &count, &tables) && count > 0 && tables)
        TIFFSetField(output, TIFFTAG_JPEGTABLES, count, tables);
}

// Results of TIFFSetField are ignored, so a tag that the output refuses does not stop the ones
// after it.
void CopyPageTag(TIFF* input, TIFF* output, const PageTag& entry) {
    switch (entry.form) {
    case TagForm::U32:
        CopyOneValue<uint32_t>(input, output, entry.tag);
        break;
    case TagForm::U16:
        CopyOneValue<uint16_t>(input, output, entry.tag);
        break;
    case TagForm::Float:
        CopyOneValue<float>(input, output, entry.tag);
        break;
    case TagForm::Text: {
        char* text = nullptr;
        // The text stays the property of the input's directory and must not be freed here; libtiff
        // keeps its own copy for the output.
        if (TIFFGetField(input, entry.tag, &text) && text)
            TIFFSetField(output, entry.tag, text);
        break;
    }
    case TagForm::JpegTables:
        CopyJpegTables(input, output);
        break;
    case TagForm::ExtraSamples: {
        uint16_t count = 0;
        uint16_t* values = nullptr;
        // libtiff checks this count against SamplesPerPixel, so that tag has to stand earlier in
        // kPageTags.
        if (TIFFGetField(input, TIFFTAG_EXTRASAMPLES, &count, &values))
            TIFFSetField(output, TIFFTAG_EXTRASAMPLES, count, values);
        break;
    }
    // This single entry expands to the whole of CopyTagTable, at its place in the order.
    case TagForm::TableTags:
        for (const CopyTagRow& row : CopyTagTable)
            CopyTableTag(input, output, row);
        break;
    case TagForm::ColorMap: {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        // No length is passed: libtiff takes it from BitsPerSample, so 8 bits mean 256 values per
        // colour. The output must have that tag before its colour map.
        if (TIFFGetField(input, TIFFTAG_COLORMAP, &red, &green, &blue))
            TIFFSetField(output, TIFFTAG_COLORMAP, red, green, blue);
        break;
    }
    }
}

// The entries follow the field order of StrileOps. The raw and encoded functions share one
// signature, so swapping two of them would still compile.
const StrileOps kStripOps = {
    TIFFTAG_STRIPBYTECOUNTS, TIFFStripSize,        TIFFNumberOfStrips,    TIFFReadRawStrip,
    TIFFWriteRawStrip,       TIFFReadEncodedStrip, TIFFWriteEncodedStrip,
};
const StrileOps kTileOps = {
    TIFFTAG_TILEBYTECOUNTS, TIFFTileSize,        TIFFNumberOfTiles,    TIFFReadRawTile,
    TIFFWriteRawTile,       TIFFReadEncodedTile, TIFFWriteEncodedTile,
};

// libtiff 4 refuses raw reads of old-style JPEG data, so such a unit is read
// straight from the file at its offset.
tmsize_t ReadUnitFromFile(TIFF* input, uint32_t unit, void* buffer, tmsize_t size) {
    uint64_t offset = TIFFGetStrileOffset(input, unit);
    // An offset of 0 marks a unit without stored data. Like a short read below, it gives -1, which
    // never equals the size that CopyRawUnits expects.
    if (offset == 0)
        return -1;
    return ReadInputFileBytes(input, offset, buffer, size) == size ? size : -1;
}

} // namespace

uint64_t LargestStoredUnit(TIFF* input) {
    const uint32_t count = StrileOpsOf(input).unitCount(input);
    const uint64_t fileSize = InputFileSize(input);
    uint64_t largest = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(input, i);
        const uint64_t byteCount = TIFFGetStrileByteCount(input, i);
        // The offset is tested before the subtraction, which would otherwise wrap; adding offset
        // and count instead could overflow on damaged values. With a file of 1000 bytes, a unit at
        // 900 may hold 100 bytes, while 200 > 100 rejects the whole page.
        if (byteCount == 0 || offset == 0 || offset > fileSize || byteCount > fileSize - offset)
            return 0;
        largest = byteCount > largest ? byteCount : largest;
    }
    return largest;
}

namespace {

// Copies every strip or tile as stored, in one buffer as large as the largest. The stored bytes
// are all a raw copy needs: their decoded size, which a damaged page may put at gigabytes, plays
// no part.
int CopyRawUnits(TIFF* input, TIFF* output, StrileOps ops, TiffBuffer& buffer) {
    uint16_t compression = 0;
    // `ops` is a copy, so this replaces the reader for this page only and leaves the shared
    // constant tables alone.
    if (TIFFGetField(input, TIFFTAG_COMPRESSION, &compression) && compression == COMPRESSION_OJPEG)
        ops.readRaw = ReadUnitFromFile;
    const uint32_t count = ops.unitCount(input);
    const uint64_t largest = LargestStoredUnit(input);
    // tmsize_t is signed, so the limit is tested before the cast. Once it holds for the largest
    // unit, the casts in the loop hold for every unit.
    if (largest == 0 || largest > static_cast<uint64_t>(TIFF_TMSIZE_T_MAX) ||
        !buffer.Reserve(static_cast<tmsize_t>(largest)))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const tmsize_t size = static_cast<tmsize_t>(TIFFGetStrileByteCount(input, i));
        if (ops.readRaw(input, i, buffer.Data(), size) != size)
            return 0;
        // Bytes go out unswapped, so samples wider than 8 bits keep their meaning only if the
        // output has the input's byte order. A failure here leaves the tags and the earlier units
        // on the output.
        if (ops.writeRaw(output, i, buffer.Data(), size) != size)
            return 0;
    }
    return 1;
}

} // namespace

// Type and count together pick the branch in CopyTableTag: {TIFFTAG_DOTRANGE, 2, TIFF_SHORT} is
// read into two uint16_t variables, and -1 with TIFF_RATIONAL as one pointer. A row with a pair
// that has no branch there is skipped without notice.
const CopyTagRow CopyTagTable[COPY_TAG_TABLE_SIZE] = {
    {TIFFTAG_WHITEPOINT, -1, TIFF_RATIONAL},
    {TIFFTAG_PRIMARYCHROMATICITIES, -1, TIFF_RATIONAL},
    {TIFFTAG_HALFTONEHINTS, 2, TIFF_SHORT},
    {TIFFTAG_INKSET, 1, TIFF_SHORT},
    {TIFFTAG_DOTRANGE, 2, TIFF_SHORT},
    {TIFFTAG_YCBCRCOEFFICIENTS, -1, TIFF_RATIONAL},
    {TIFFTAG_YCBCRSUBSAMPLING, 2, TIFF_SHORT},
    {TIFFTAG_YCBCRPOSITIONING, 1, TIFF_SHORT},
    {TIFFTAG_REFERENCEBLACKWHITE, -1, TIFF_RATIONAL},
    {TIFFTAG_SMINSAMPLEVALUE, 1, TIFF_DOUBLE},
    {TIFFTAG_SMAXSAMPLEVALUE, 1, TIFF_DOUBLE},
    {TIFFTAG_STONITS, 1, TIFF_DOUBLE},
};

void CopyTableTag(TIFF* input, TIFF* output, const CopyTagRow& row) {
    switch (row.type) {
    case TIFF_SHORT:
        if (row.count == 1) {
            CopyOneValue<uint16_t>(input, output, row.tag);
        } else if (row.count == 2) {
            uint16_t first = 0, second = 0;
            if (TIFFGetField(input, row.tag, &first, &second))
                TIFFSetField(output, row.tag, first, second);
        }
        break;
    case TIFF_RATIONAL:
        if (row.count == -1) {
            // libtiff 4 hands out these fixed-length rational arrays as float*.
            float* values = nullptr;
            if (TIFFGetField(input, row.tag, &values) && values)
                TIFFSetField(output, row.tag, values);
        }
        break;
    case TIFF_DOUBLE:
        if (row.count == 1)
            CopyOneValue<double>(input, output, row.tag);
        break;
    default:
        break;
    }
}

// The answer holds for the directory that is current at the call, so ask again after moving to
// another page.
const StrileOps& StrileOpsOf(TIFF* tif) {
    return TIFFIsTiled(tif) ? kTileOps : kStripOps;
}

// Uses the strip functions without looking at the page's layout and sets no tags: the caller must
// have done both. The same goes for CopyRawTiles with tiles.
int CopyRawStrips(TIFF* input, TIFF* output, TiffBuffer& buffer) {
    return CopyRawUnits(input, output, kStripOps, buffer);
}

int CopyRawTiles(TIFF* input, TIFF* output, TiffBuffer& buffer) {
    return CopyRawUnits(input, output, kTileOps, buffer);
}

void CopyPageTags(TIFF* input, TIFF* output) {
    for (const PageTag& entry : kPageTags)
        CopyPageTag(input, output, entry);
}

// The tags have to precede the units: copying the tile width and length is what makes the output
// tiled, and libtiff needs the image size before it accepts data. The functions are chosen from
// the input, whose layout the output then shares.
int CopyPageRaw(TIFF* input, TIFF* output, TiffBuffer& buffer) {
    CopyPageTags(input, output);
    return CopyRawUnits(input, output, StrileOpsOf(input), buffer);
}
