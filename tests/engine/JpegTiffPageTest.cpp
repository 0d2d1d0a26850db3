/*
 * Writes JPEG streams as pages of TIFF files and examines the result from two sides: the directory
 * bytes as stored, parsed here by hand, and the fields and pixels that libtiff gives back. Streams
 * libtiff can show are expected unchanged in a single strip, others as LZW pages of their decoded
 * pixels, and damaged ones not at all. Most tests go through WritePages, which closes the file
 * before anything is read from it. The two disabled tests at the end produce files for an outside
 * script.
 */
#include "engine/JpegTiffPage.h"
#include "engine/JpegException.h"
#include "engine/TiffOpenW.h"
#include "services/ImageWarning.h"
#include "tests/engine/JpegTestStreams.h"
#include "tests/engine/OjpegTestFiles.h"
#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <jerror.h>

namespace {

// An empty stream is handed over as a NULL pointer. Densities of 0 mean that the caller has none
// to offer.
struct PageInput {
    std::vector<BYTE> stream;
    float xDpi = 0.0f;
    float yDpi = 0.0f;
};

// Writes each stream as a page of a new file; returns each call's result.
std::vector<int> WritePages(const std::wstring& path, const std::vector<PageInput>& pages) {
    // Stays empty when the file can't be created, so a comparison with the expected results fails
    // instead of passing by accident.
    std::vector<int> results;
    TIFF* out = TIFFOpenW(path.c_str(), "w");
    if (!out)
        return results;
    // NULL is passed explicitly because data() of an empty vector need not be a null pointer.
    for (const PageInput& page : pages)
        results.push_back(WriteJpegAsTiffPage(out, page.stream.empty() ? NULL : page.stream.data(),
                                              static_cast<UINT>(page.stream.size()), page.xDpi, page.yDpi));
    // The file is complete only after closing, so the tests must not read it any earlier.
    TIFFClose(out);
    return results;
}

// Reading past the end gives 0, which DirectoryTags takes as the end of the chain. The top byte is
// widened to unsigned before the shift, since a set high bit would not fit a signed int.
uint32_t Get32(const std::vector<uint8_t>& file, size_t pos) {
    return pos + 4 <= file.size() ? file[pos] | file[pos + 1] << 8 | file[pos + 2] << 16 | uint32_t(file[pos + 3]) << 24
                                  : 0;
}

// The tags of every directory, read straight from a little-endian file rather than through libtiff,
// which makes up some fields (subsampling, for one) that the file does not hold.
std::vector<std::set<int>> DirectoryTags(const std::vector<uint8_t>& file) {
    std::vector<std::set<int>> directories;
    // The header's bytes 4 to 7 hold the offset of the first directory; 0 means that the file has
    // none.
    uint32_t offset = Get32(file, 4);
    // The limit of 100 ends the loop on a file whose directories point back at each other.
    while (offset != 0 && offset + 2 <= file.size() && directories.size() < 100) {
        int count = file[offset] | file[offset + 1] << 8;
        std::set<int> tags;
        for (int i = 0; i < count && offset + 2 + 12 * i + 2 <= file.size(); i++)
            tags.insert(file[offset + 2 + 12 * i] | file[offset + 3 + 12 * i] << 8);
        directories.push_back(tags);
        // A directory is a 2-byte count, 12 bytes per entry and the next offset. With ten entries
        // at offset 8, that offset is at 8 + 2 + 120 = 130.
        offset = Get32(file, offset + 2 + 12 * count);
    }
    return directories;
}

// TIFFGetField writes through an untyped argument, so the variable's width must match the tag's.
// Use this for 16-bit fields and Get32Field for 32-bit ones. A field that is absent gives 0.
uint16_t Get16Field(TIFF* tif, ttag_t tag) {
    uint16_t value = 0;
    TIFFGetField(tif, tag, &value);
    return value;
}

uint32_t Get32Field(TIFF* tif, ttag_t tag) {
    uint32_t value = 0;
    TIFFGetField(tif, tag, &value);
    return value;
}

JpegImage JpegOfKind(J_COLOR_SPACE input, J_COLOR_SPACE stored, int width, int height) {
    JpegImage jpeg;
    jpeg.input = input;
    jpeg.stored = stored;
    // A JFIF header promises grey or YCbCr, so CMYK input and streams with an explicitly chosen
    // colour space go without one.
    jpeg.jfif = input != JCS_CMYK && stored == JCS_UNKNOWN;
    jpeg.width = width;
    jpeg.height = height;
    return jpeg;
}

struct KindCase {
    const char* name;
    JpegImage jpeg;
    uint16_t photometric;
    uint16_t samples;
};

TEST(JpegTiffPage, PageIsTheStreamWithTheFieldsOfItsColourKind) {
    JpegImage grey300 = JpegOfKind(JCS_GRAYSCALE, JCS_UNKNOWN, 33, 21);
    grey300.densityUnit = 1;
    grey300.xDensity = grey300.yDensity = 300;
    JpegImage progressive = JpegOfKind(JCS_RGB, JCS_UNKNOWN, 40, 30);
    progressive.progressive = true;
    progressive.exifBytes = 500;
    const KindCase cases[] = {
        {"grey", grey300, PHOTOMETRIC_MINISBLACK, 1},
        {"YCbCr", JpegOfKind(JCS_RGB, JCS_UNKNOWN, 47, 13), PHOTOMETRIC_YCBCR, 3},
        {"progressive YCbCr with Exif", progressive, PHOTOMETRIC_YCBCR, 3},
        {"RGB-coded", JpegOfKind(JCS_RGB, JCS_RGB, 8, 8), PHOTOMETRIC_RGB, 3},
    };
    fixtures::TempFolder folder;
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = folder.Path(L"page.tif");
        PageInput page;
        page.stream = MakeJpeg(c.jpeg);
        ASSERT_EQ(std::vector<int>{1}, WritePages(path, {page}));

        std::vector<std::set<int>> directories = DirectoryTags(fixtures::ReadFileBytes(path));
        ASSERT_EQ(1u, directories.size());
        // The fields each of these pages must have: size, bits per sample, compression,
        // photometric, strip offsets and byte counts, samples and rows per strip, planar
        // configuration. YCbCr adds subsampling (530) and reference black and white (532), and a
        // stream density adds both resolutions and their unit (282, 283, 296). Sets are compared
        // whole, so an extra tag fails as well as a missing one.
        std::set<int> expected = {256, 257, 258, 259, 262, 273, 277, 278, 279, 284};
        if (c.photometric == PHOTOMETRIC_YCBCR)
            expected.insert({530, 532});
        if (c.jpeg.densityUnit == 1)
            expected.insert({282, 283, 296});
        EXPECT_EQ(expected, directories[0]); // never JPEGTables

        TIFF* tif = TIFFOpenW(path.c_str(), "r");
        ASSERT_NE(nullptr, tif);
        EXPECT_EQ(uint32_t(c.jpeg.width), Get32Field(tif, TIFFTAG_IMAGEWIDTH));
        EXPECT_EQ(uint32_t(c.jpeg.height), Get32Field(tif, TIFFTAG_IMAGELENGTH));
        // One strip holds the whole image, because the stream can't be divided without coding it
        // again.
        EXPECT_EQ(uint32_t(c.jpeg.height), Get32Field(tif, TIFFTAG_ROWSPERSTRIP));
        EXPECT_EQ(8, Get16Field(tif, TIFFTAG_BITSPERSAMPLE));
        EXPECT_EQ(COMPRESSION_JPEG, Get16Field(tif, TIFFTAG_COMPRESSION));
        EXPECT_EQ(PLANARCONFIG_CONTIG, Get16Field(tif, TIFFTAG_PLANARCONFIG));
        EXPECT_EQ(c.photometric, Get16Field(tif, TIFFTAG_PHOTOMETRIC));
        EXPECT_EQ(c.samples, Get16Field(tif, TIFFTAG_SAMPLESPERPIXEL));
        if (c.photometric == PHOTOMETRIC_YCBCR) {
            // Points into memory that libtiff owns, so it is copied into a vector before the file
            // is closed.
            float* reference = NULL;
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference));
            // Full-range values: luma from 0 to 255, chroma centred on 128. libtiff's default for
            // luma is the same, but the raw tag check above shows that the field is really in the
            // file.
            EXPECT_EQ(std::vector<float>({0, 255, 128, 255, 128, 255}), std::vector<float>(reference, reference + 6));
        }
        uint64_t* byteCounts = NULL;
        ASSERT_EQ(1u, TIFFNumberOfStrips(tif));
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byteCounts));
        EXPECT_EQ(page.stream.size(), byteCounts[0]);
        // Raw bytes, not decoded ones: the strip must equal the input stream byte for byte, Exif
        // data included.
        std::vector<uint8_t> strip = fixtures::RawPageBytes(tif);
        EXPECT_EQ(page.stream, strip);
        ASSERT_GE(strip.size(), 2u);
        EXPECT_EQ(0xFF, strip[0]);
        EXPECT_EQ(0xD8, strip[1]);
        TIFFClose(tif);
    }
}

// The caller fields go into the call and the last two are expected in the file; those two are not
// looked at when written is false.
struct ResolutionCase {
    const char* name;
    UINT8 unit;
    UINT16 xDensity;
    UINT16 yDensity;
    float xCaller;
    float yCaller;
    bool written;
    float xDpi;
    float yDpi;
};

TEST(JpegTiffPage, ResolutionFromTheStreamOrTheCallerFromTwentyDpi) {
    // Both axes must reach 20 or none of the three fields is written, so 19 x 300 and 300 x 19.9
    // give nothing while 20 x 20 passes. A density in the stream wins over the caller's: 150 x 200
    // replaces 300 x 300. 118 dots per centimetre become 299.72 dpi.
    const ResolutionCase cases[] = {
        {"stream 300 dpi", 1, 300, 300, 0, 0, true, 300, 300},
        {"stream 19 x 300 dpi", 1, 19, 300, 0, 0, false, 0, 0},
        {"stream 118 dots/cm", 2, 118, 118, 0, 0, true, float(118 * 2.54), float(118 * 2.54)},
        {"stream replaces the caller's values", 1, 150, 200, 300, 300, true, 150, 200},
        {"no unit, caller 0", 0, 300, 300, 0, 0, false, 0, 0},
        {"no unit, caller 300", 0, 300, 300, 300, 300, true, 300, 300},
        {"no unit, caller 20", 0, 1, 1, 20, 20, true, 20, 20},
        {"no unit, caller 300 x 19.9", 0, 1, 1, 300, 19.9f, false, 0, 0},
        // A value that does not compare is no resolution of 20 or more, and not even the unit is written.
        {"no unit, caller NaN x 300", 0, 1, 1, std::nanf(""), 300, false, 0, 0},
    };
    fixtures::TempFolder folder;
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = folder.Path(L"page.tif");
        JpegImage jpeg;
        jpeg.densityUnit = c.unit;
        jpeg.xDensity = c.xDensity;
        jpeg.yDensity = c.yDensity;
        PageInput page;
        page.stream = MakeJpeg(jpeg);
        page.xDpi = c.xCaller;
        page.yDpi = c.yCaller;
        ASSERT_EQ(std::vector<int>{1}, WritePages(path, {page}));

        // Looked up in the raw directory, because libtiff can supply a default for the unit when
        // the file holds none. A file without a directory makes at(0) throw.
        std::set<int> tags = DirectoryTags(fixtures::ReadFileBytes(path)).at(0);
        EXPECT_EQ(c.written ? 1u : 0u, tags.count(282));
        EXPECT_EQ(c.written ? 1u : 0u, tags.count(283));
        EXPECT_EQ(c.written ? 1u : 0u, tags.count(296));
        if (!c.written)
            continue;
        TIFF* tif = TIFFOpenW(path.c_str(), "r");
        ASSERT_NE(nullptr, tif);
        float x = 0, y = 0;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
        EXPECT_FLOAT_EQ(c.xDpi, x);
        EXPECT_FLOAT_EQ(c.yDpi, y);
        // The unit is inches even where the stream counted in centimetres, since the values were
        // converted.
        EXPECT_EQ(RESUNIT_INCH, Get16Field(tif, TIFFTAG_RESOLUTIONUNIT));
        TIFFClose(tif);
    }
}

TEST(JpegTiffPage, StreamWithoutSizeAddsNoDirectory) {
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"pages.tif");
    PageInput first, shortStream, none, second;
    first.stream = MakeJpeg(JpegOfKind(JCS_GRAYSCALE, JCS_UNKNOWN, 10, 20));
    // Nine bytes of a valid stream, too short for the header reader, so the call returns 0 without
    // an exception.
    shortStream.stream.assign(first.stream.begin(), first.stream.begin() + 9);
    second.stream = MakeJpeg(JpegOfKind(JCS_RGB, JCS_UNKNOWN, 30, 40));
    // The refused streams stand between two good ones to show that a refusal neither ends the file
    // nor disturbs the page that follows.
    EXPECT_EQ(std::vector<int>({1, 0, 0, 1}), WritePages(path, {first, shortStream, none, second}));

    std::vector<std::set<int>> directories = DirectoryTags(fixtures::ReadFileBytes(path));
    ASSERT_EQ(2u, directories.size());
    TIFF* tif = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(nullptr, tif);
    EXPECT_EQ(PHOTOMETRIC_MINISBLACK, Get16Field(tif, TIFFTAG_PHOTOMETRIC));
    // Opening has already loaded the first directory, so this call moves on to the second.
    ASSERT_TRUE(TIFFReadDirectory(tif));
    EXPECT_EQ(PHOTOMETRIC_YCBCR, Get16Field(tif, TIFFTAG_PHOTOMETRIC));
    EXPECT_EQ(second.stream, fixtures::RawPageBytes(tif));
    TIFFClose(tif);
}

TEST(JpegTiffPage, DataThatIsNotJpegThrowsBeforeTheOutputIsTouched) {
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"pages.tif");
    std::wstring reference = folder.Path(L"reference.tif");
    std::vector<BYTE> grey = MakeJpeg(JpegOfKind(JCS_GRAYSCALE, JCS_UNKNOWN, 12, 12));
    const char text[] = "This is plain text, not a picture.";

    TIFF* out = TIFFOpenW(path.c_str(), "w");
    ASSERT_NE(nullptr, out);
    int thrownCode = -1;
    try {
        // The text is long enough to reach the library, which then finds no start-of-image marker.
        // The density of 300 would show up in the file if the failed call had set any field.
        WriteJpegAsTiffPage(out, reinterpret_cast<const BYTE*>(text), sizeof text, 300, 300);
    } catch (CJPEGException* e) {
        thrownCode = e->m_nJpegCode;
        e->Delete();
    }
    EXPECT_EQ(JERR_NO_SOI, thrownCode);
    // The same open file must still take a page after the exception.
    EXPECT_EQ(1, WriteJpegAsTiffPage(out, grey.data(), static_cast<UINT>(grey.size()), 0, 0));
    TIFFClose(out);
    PageInput page;
    page.stream = grey;
    ASSERT_EQ(std::vector<int>{1}, WritePages(reference, {page}));

    // Compares whole files: the one that saw the failed call must equal the one that never did.
    EXPECT_EQ(fixtures::ReadFileBytes(reference), fixtures::ReadFileBytes(path));
}

// The two values of a SHORT pair entry of the file's first directory, as stored (libtiff would
// correct them from the strip where it can).
std::vector<int> StoredPair(const std::vector<uint8_t>& file, int tag) {
    // The SHORT pair sits in the entry itself: an entry is tag (2 bytes), type (2), count (4) and
    // value (4), and two 16-bit numbers fill the value exactly.
    uint32_t offset = Get32(file, 4);
    int count = offset + 2 <= file.size() ? file[offset] | file[offset + 1] << 8 : 0;
    // The bound is the end of entry i, offset + 2 + 12 * (i + 1), so all twelve bytes can be read
    // without further checks.
    for (int i = 0; i < count && offset + 14 + 12 * i <= file.size(); i++) {
        const uint8_t* entry = file.data() + offset + 2 + 12 * i;
        if ((entry[0] | entry[1] << 8) == tag)
            return {entry[8] | entry[9] << 8, entry[10] | entry[11] << 8};
    }
    // An empty result means the tag is absent, which never equals an expected pair.
    return {};
}

// Bytes between two marker segments, which decoders skip: they hide the frame from libtiff's own
// correction of a page's subsampling.
std::vector<BYTE> WithStrayBytesBefore(std::vector<BYTE> stream, BYTE code) {
    // FindMarker gives 0 when the marker is absent, and the stream then stays as it was. After the
    // insertion FindMarker itself stops at the stray bytes, so look up any later marker
    // beforehand.
    const size_t at = FindMarker(stream, code);
    if (at)
        stream.insert(stream.begin() + at, {0x00, 0xFF, 0x00});
    return stream;
}

TEST(JpegTiffPage, YCbCrPageStatesTheSubsamplingOfItsFrame) {
    struct Case {
        const char* name;
        int h, v;
    } cases[] = {{"4:4:4", 1, 1}, {"4:2:2", 2, 1}, {"4:2:0", 2, 2}};
    fixtures::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JpegImage jpeg = JpegOfKind(JCS_RGB, JCS_UNKNOWN, 48, 32);
        jpeg.hSampling = c.h;
        jpeg.vSampling = c.v;
        PageInput page;
        // The quantisation tables (DB) come before the frame, so the stray bytes do too. The
        // stored pair then has to be right by itself.
        page.stream = WithStrayBytesBefore(MakeJpeg(jpeg), 0xDB);
        std::wstring path = folder.Path(L"page.tif");
        ASSERT_EQ(std::vector<int>{1}, WritePages(path, {page}));
        // Read from the raw entry, since the value libtiff reports may be its own and not the
        // file's.
        EXPECT_EQ(std::vector<int>({c.h, c.v}), StoredPair(fixtures::ReadFileBytes(path), TIFFTAG_YCBCRSUBSAMPLING));

        // libtiff decodes the page to the pixels the JPEG library decodes from the stream.
        ojpeg::Decoded expected = ojpeg::Decode(page.stream);
        ASSERT_TRUE(expected.ok);
        TIFF* tif = TIFFOpenW(path.c_str(), "r");
        ASSERT_NE(nullptr, tif);
        std::vector<uint32_t> rgba = fixtures::ReadRgba(tif);
        TIFFClose(tif);
        ASSERT_EQ(static_cast<size_t>(48 * 32), rgba.size());
        // Only the largest difference is kept, which gives one check at the end instead of 4608,
        // one for each sample of the 48 x 32 pixels.
        int largest = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 48; ++x) {
                // The image's top row, y = 0, is therefore at index 31 * 48 = 1488.
                const uint32_t v = rgba[(31 - y) * 48 + x]; // bottom row first
                const uint8_t* want = expected.pixels.data() + 3 * (y * 48 + x);
                const int got[3] = {int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v))};
                for (int k = 0; k < 3; ++k)
                    largest = std::max(largest, std::abs(got[k] - want[k]));
            }
        // No tolerance: with a wrong subsampling in the directory the colours would not come out
        // identical.
        EXPECT_EQ(0, largest);
    }
}

// A progressive scan script of `count` scans for three components: one DC scan of all three, then
// each component's AC coefficients in bands.
std::vector<jpeg_scan_info> ScanScript(int count) {
    std::vector<jpeg_scan_info> scans;
    // The fields are component count, component indexes, first and last coefficient, and the two
    // bit positions. Coefficients 0 to 0 are the DC values, the only ones that may share a
    // progressive scan between components.
    jpeg_scan_info dc = {3, {0, 1, 2, 0}, 0, 0, 0, 0};
    scans.push_back(dc);
    for (int c = 0; c < 3; ++c) {
        // Spreads the count - 1 AC scans over the components, the first ones taking the remainder:
        // 100 gives 33, 33, 33 and 99 gives 33, 33, 32. The count should lie between 4 and 190, so
        // that each component has a band and none needs more than its 63 coefficients.
        const int bands = (count - 1) / 3 + (c < (count - 1) % 3 ? 1 : 0);
        for (int i = 0; i < bands; ++i) {
            // The bands join without gap or overlap, as each starts one past the end of the one
            // before. With 33 bands they run 1 to 1, 2 to 3 and so on up to 62 to 63.
            jpeg_scan_info ac = {1, {c, 0, 0, 0}, 1 + i * 63 / bands, (i + 1) * 63 / bands, 0, 0};
            scans.push_back(ac);
        }
    }
    return scans;
}

// The page's samples as stored, row by row, through libtiff's own decoding.
std::vector<uint8_t> ReadScanlines(TIFF* tif) {
    std::vector<uint8_t> samples;
    // The row size depends on the colour mode, so JPEGCOLORMODE must be set before this function
    // is called.
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(tif)));
    for (uint32_t y = 0; y < Get32Field(tif, TIFFTAG_IMAGELENGTH); ++y) {
        // A failed row discards everything, so a partly decoded page can't match the expected
        // pixels.
        if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
            return {};
        samples.insert(samples.end(), row.begin(), row.end());
    }
    return samples;
}

// The pixels that a reader of the JPEG file shows: the library's output, CMYK inverted.
std::vector<uint8_t> ShownPixels(const std::vector<BYTE>& stream) {
    ojpeg::Decoded decoded = ojpeg::Decode(stream);
    // Inverting turns a sample of 40 into 215. Grey and three-component output is left alone.
    if (decoded.components == 4)
        for (uint8_t& sample : decoded.pixels)
            sample = static_cast<uint8_t>(255 - sample);
    return decoded.pixels;
}

TEST(JpegTiffPage, StreamsThatLibtiffCannotShowAsTheyAreBecomeLosslessPagesOfTheirPixels) {
    JpegImage grey22 = JpegOfKind(JCS_GRAYSCALE, JCS_UNKNOWN, 37, 19);
    // A single component needs no sampling factors, yet the stream states 2 x 2; that alone must
    // turn the page into LZW.
    grey22.hSampling = grey22.vSampling = 2;
    JpegImage cmyk22 = JpegOfKind(JCS_CMYK, JCS_UNKNOWN, 20, 35);
    cmyk22.hSampling = cmyk22.vSampling = 2;
    JpegImage rgb22 = JpegOfKind(JCS_RGB, JCS_RGB, 24, 16);
    rgb22.hSampling = rgb22.vSampling = 2;
    JpegImage scans100 = JpegOfKind(JCS_RGB, JCS_UNKNOWN, 40, 24);
    // 99 and 100 scans lie on either side of the limit: the first is kept as JPEG, the second is
    // decoded.
    scans100.scans = ScanScript(100);
    JpegImage scans99 = scans100;
    scans99.scans = ScanScript(99);
    struct Case {
        const char* name;
        JpegImage jpeg;
        // The expected fields. Each four-component stream becomes LZW whatever its sampling, and
        // the YCbCr stream of 100 scans becomes RGB because its decoded pixels are what gets
        // stored.
        uint16_t compression, photometric, samples;
    } cases[] = {
        {"grey 2x2", grey22, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 1},
        {"Adobe CMYK", JpegOfKind(JCS_CMYK, JCS_UNKNOWN, 20, 35), COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 4},
        {"CMYK 2x2", cmyk22, COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 4},
        {"Adobe YCCK", JpegOfKind(JCS_CMYK, JCS_YCCK, 9, 70), COMPRESSION_LZW, PHOTOMETRIC_SEPARATED, 4},
        {"RGB-coded 2x2", rgb22, COMPRESSION_LZW, PHOTOMETRIC_RGB, 3},
        {"100 scans", scans100, COMPRESSION_LZW, PHOTOMETRIC_RGB, 3},
        {"99 scans", scans99, COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3},
        {"RGB-coded", JpegOfKind(JCS_RGB, JCS_RGB, 21, 13), COMPRESSION_JPEG, PHOTOMETRIC_RGB, 3},
    };
    fixtures::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = folder.Path(L"page.tif");
        PageInput page;
        page.stream = MakeJpeg(c.jpeg);
        ASSERT_EQ(std::vector<int>{1}, WritePages(path, {page}));
        TIFF* tif = TIFFOpenW(path.c_str(), "r");
        ASSERT_NE(nullptr, tif);
        EXPECT_EQ(c.compression, Get16Field(tif, TIFFTAG_COMPRESSION));
        EXPECT_EQ(c.photometric, Get16Field(tif, TIFFTAG_PHOTOMETRIC));
        EXPECT_EQ(c.samples, Get16Field(tif, TIFFTAG_SAMPLESPERPIXEL));
        EXPECT_EQ(uint32_t(c.jpeg.width), Get32Field(tif, TIFFTAG_IMAGEWIDTH));
        EXPECT_EQ(uint32_t(c.jpeg.height), Get32Field(tif, TIFFTAG_IMAGELENGTH));
        // Without this libtiff would return YCbCr samples, which can't be compared with the
        // library's RGB pixels. It concerns only how the page is read; the file is open for
        // reading and does not change.
        if (c.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        // Exact equality holds for both kinds of page, as LZW loses nothing and a kept stream is
        // decoded from the same bytes.
        EXPECT_EQ(ShownPixels(page.stream), ReadScanlines(tif));
        TIFFClose(tif);
    }
}

// A marker segment: FF, the code, the length field and the body.
std::vector<BYTE> SegmentOf(BYTE code, std::vector<BYTE> body) {
    // The length counts its own two bytes but not the marker: the body "ok" gives FF FE 00 04 6F
    // 6B.
    std::vector<BYTE> segment = {0xFF, code, BYTE((body.size() + 2) >> 8), BYTE(body.size() + 2)};
    segment.insert(segment.end(), body.begin(), body.end());
    return segment;
}

// The stream with bytes in place of its closing end-of-image marker.
std::vector<BYTE> EndingWith(std::vector<BYTE> stream, const std::vector<BYTE>& end) {
    // Relies on the end-of-image marker being the last two bytes. An empty replacement gives a
    // stream that just stops after its image data.
    stream.resize(stream.size() - 2);
    stream.insert(stream.end(), end.begin(), end.end());
    return stream;
}

TEST(JpegTiffPage, StreamsWhoseMarkersLibtiffStopsAtAreRefusedAsDamaged) {
    const std::vector<BYTE> stream = MakeJpeg(JpegOfKind(JCS_RGB, JCS_UNKNOWN, 64, 48));
    const size_t scan = FindMarker(stream, 0xDA);
    // The header of a scan of three components, 14 bytes with its marker. Repeated after the image
    // data, it announces a scan that a baseline stream already complete has no place for.
    const std::vector<BYTE> scanHeader(stream.begin() + scan, stream.begin() + scan + 14);
    std::vector<BYTE> secondScan = scanHeader;
    // Two bytes of image data and an end-of-image marker, so that the added scan is itself well
    // closed.
    secondScan.insert(secondScan.end(), {0x12, 0x34, 0xFF, 0xD9});
    std::vector<BYTE> comment = SegmentOf(0xFE, {'o', 'k'});
    comment.insert(comment.end(), {0xFF, 0xD9});
    // Refusal depends on the kind of marker that follows the image data. The Huffman segment has a
    // length of 3, leaving one byte where a table needs at least 17; the frame body of 15 gives
    // 17, the right length for three components; the comment claims 4096 bytes and has one. An
    // ordinary comment, a missing end marker or data cut short must still be accepted.
    struct Case {
        const char* name;
        std::vector<BYTE> stream;
        bool refused;
    } cases[] = {
        {"a second scan in a single-scan stream", EndingWith(stream, secondScan), true},
        {"a Huffman segment of bogus length after the scan", EndingWith(stream, {0xFF, 0xC4, 0x00, 0x03, 0x00, 0xFF, 0xD9}), true},
        {"a second frame after the scan", EndingWith(stream, SegmentOf(0xC0, std::vector<BYTE>(15, 1))), true},
        {"a segment running past the stream", EndingWith(stream, {0xFF, 0xFE, 0x10, 0x00, 'x'}), true},
        {"a comment after the scan", EndingWith(stream, comment), false},
        {"no end-of-image marker", EndingWith(stream, {}), false},
        {"cut inside the entropy-coded data", std::vector<BYTE>(stream.begin(), stream.end() - 40), false},
    };
    fixtures::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = folder.Path(L"page.tif");
        PageInput page;
        page.stream = c.stream;
        // The warning outlives the call that sets it, so without a reset a refused case would
        // colour the accepted ones after it.
        ResetImageWarning();
        EXPECT_EQ(std::vector<int>{c.refused ? 0 : 1}, WritePages(path, {page}));
        EXPECT_EQ(c.refused ? IMAGE_WARNING_DAMAGED_DATA : IMAGE_WARNING_NONE, GetImageWarning());
        // A refused stream leaves a file without any directory, not an empty page.
        EXPECT_EQ(c.refused ? 0u : 1u, DirectoryTags(fixtures::ReadFileBytes(path)).size());
    }
}

// Run by tests/scripts/jpeg_page.sh before it wraps the folder's files: an Adobe YCCK file, which no
// Debian tool writes.
TEST(JpegTiffPageTool, DISABLED_WriteYcckFile) {
    // Google Test skips names that start with DISABLED_ unless told to run them, so an ordinary
    // run does not need this variable.
    const wchar_t* dir = _wgetenv(L"VARNOLT_JPEG_PAGE_DIR");
    ASSERT_NE(nullptr, dir);
    ASSERT_TRUE(fixtures::WriteFileBytes(std::wstring(dir) + L"\\ycck.jpg", MakeJpeg(JpegOfKind(JCS_CMYK, JCS_YCCK, 61, 37))));
}

// Run by tests/scripts/jpeg_page.sh, which checks the pages with Linux tools: every *.jpg of the folder
// named by VARNOLT_JPEG_PAGE_DIR becomes a one-page TIFF of the same name with the extension .tif.
TEST(JpegTiffPageTool, DISABLED_WrapJpegFilesOfFolder) {
    const wchar_t* dir = _wgetenv(L"VARNOLT_JPEG_PAGE_DIR");
    ASSERT_NE(nullptr, dir);
    std::wstring folder(dir);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*.jpg").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    // FindFirstFileW has already delivered a file, so the body runs before the first call for the
    // next one.
    do {
        std::wstring name(found.cFileName);
        PageInput page;
        page.stream = fixtures::ReadFileBytes(folder + L"\\" + name);
        // Drops the four characters of ".jpg", so a.jpg becomes a.tif in the same folder.
        std::wstring tiff = folder + L"\\" + name.substr(0, name.size() - 4) + L".tif";
        EXPECT_EQ(std::vector<int>{1}, WritePages(tiff, {page})) << std::string(name.begin(), name.end());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace
