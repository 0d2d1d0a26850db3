#include "engine/JpegTiffPage.h"
#include "engine/JpegException.h"
#include "engine/TiffOpenW.h"
#include "tests/engine/JpegTestStreams.h"
#include "tests/engine/OjpegTestFiles.h"
#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <jerror.h>

namespace {

struct PageInput {
    std::vector<BYTE> stream;
    float xDpi = 0.0f;
    float yDpi = 0.0f;
};

// Writes each stream as a page of a new file; returns each call's result.
std::vector<int> WritePages(const std::wstring& path, const std::vector<PageInput>& pages) {
    std::vector<int> results;
    TIFF* out = TIFFOpenW(path.c_str(), "w");
    if (!out)
        return results;
    for (const PageInput& page : pages)
        results.push_back(WriteJpegAsTiffPage(out, page.stream.empty() ? NULL : page.stream.data(),
                                              static_cast<UINT>(page.stream.size()), page.xDpi, page.yDpi));
    TIFFClose(out);
    return results;
}

uint32_t Get32(const std::vector<uint8_t>& file, size_t pos) {
    return pos + 4 <= file.size() ? file[pos] | file[pos + 1] << 8 | file[pos + 2] << 16 | uint32_t(file[pos + 3]) << 24
                                  : 0;
}

// The tags of every directory, read straight from a little-endian file rather than through libtiff,
// which makes up some fields (subsampling, for one) that the file does not hold.
std::vector<std::set<int>> DirectoryTags(const std::vector<uint8_t>& file) {
    std::vector<std::set<int>> directories;
    uint32_t offset = Get32(file, 4);
    while (offset != 0 && offset + 2 <= file.size() && directories.size() < 100) {
        int count = file[offset] | file[offset + 1] << 8;
        std::set<int> tags;
        for (int i = 0; i < count && offset + 2 + 12 * i + 2 <= file.size(); i++)
            tags.insert(file[offset + 2 + 12 * i] | file[offset + 3 + 12 * i] << 8);
        directories.push_back(tags);
        offset = Get32(file, offset + 2 + 12 * count);
    }
    return directories;
}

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
        {"RGB", JpegOfKind(JCS_RGB, JCS_RGB, 8, 8), PHOTOMETRIC_YCBCR, 3},
        {"CMYK", JpegOfKind(JCS_CMYK, JCS_UNKNOWN, 20, 35), PHOTOMETRIC_SEPARATED, 4},
        {"YCCK", JpegOfKind(JCS_CMYK, JCS_YCCK, 9, 70), PHOTOMETRIC_SEPARATED, 4},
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
        EXPECT_EQ(uint32_t(c.jpeg.height), Get32Field(tif, TIFFTAG_ROWSPERSTRIP));
        EXPECT_EQ(8, Get16Field(tif, TIFFTAG_BITSPERSAMPLE));
        EXPECT_EQ(COMPRESSION_JPEG, Get16Field(tif, TIFFTAG_COMPRESSION));
        EXPECT_EQ(PLANARCONFIG_CONTIG, Get16Field(tif, TIFFTAG_PLANARCONFIG));
        EXPECT_EQ(c.photometric, Get16Field(tif, TIFFTAG_PHOTOMETRIC));
        EXPECT_EQ(c.samples, Get16Field(tif, TIFFTAG_SAMPLESPERPIXEL));
        if (c.photometric == PHOTOMETRIC_YCBCR) {
            float* reference = NULL;
            ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &reference));
            EXPECT_EQ(std::vector<float>({0, 255, 128, 255, 128, 255}), std::vector<float>(reference, reference + 6));
        }
        uint64_t* byteCounts = NULL;
        ASSERT_EQ(1u, TIFFNumberOfStrips(tif));
        ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byteCounts));
        EXPECT_EQ(page.stream.size(), byteCounts[0]);
        std::vector<uint8_t> strip = fixtures::RawPageBytes(tif);
        EXPECT_EQ(page.stream, strip);
        ASSERT_GE(strip.size(), 2u);
        EXPECT_EQ(0xFF, strip[0]);
        EXPECT_EQ(0xD8, strip[1]);
        TIFFClose(tif);
    }
}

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
        EXPECT_EQ(RESUNIT_INCH, Get16Field(tif, TIFFTAG_RESOLUTIONUNIT));
        TIFFClose(tif);
    }
}

TEST(JpegTiffPage, StreamWithoutSizeAddsNoDirectory) {
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"pages.tif");
    PageInput first, shortStream, none, second;
    first.stream = MakeJpeg(JpegOfKind(JCS_GRAYSCALE, JCS_UNKNOWN, 10, 20));
    shortStream.stream.assign(first.stream.begin(), first.stream.begin() + 9);
    second.stream = MakeJpeg(JpegOfKind(JCS_RGB, JCS_UNKNOWN, 30, 40));
    EXPECT_EQ(std::vector<int>({1, 0, 0, 1}), WritePages(path, {first, shortStream, none, second}));

    std::vector<std::set<int>> directories = DirectoryTags(fixtures::ReadFileBytes(path));
    ASSERT_EQ(2u, directories.size());
    TIFF* tif = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(nullptr, tif);
    EXPECT_EQ(PHOTOMETRIC_MINISBLACK, Get16Field(tif, TIFFTAG_PHOTOMETRIC));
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
        WriteJpegAsTiffPage(out, reinterpret_cast<const BYTE*>(text), sizeof text, 300, 300);
    } catch (CJPEGException* e) {
        thrownCode = e->m_nJpegCode;
        e->Delete();
    }
    EXPECT_EQ(JERR_NO_SOI, thrownCode);
    EXPECT_EQ(1, WriteJpegAsTiffPage(out, grey.data(), static_cast<UINT>(grey.size()), 0, 0));
    TIFFClose(out);
    PageInput page;
    page.stream = grey;
    ASSERT_EQ(std::vector<int>{1}, WritePages(reference, {page}));

    EXPECT_EQ(fixtures::ReadFileBytes(reference), fixtures::ReadFileBytes(path));
}

// The two values of a SHORT pair entry of the file's first directory, as stored (libtiff would
// correct them from the strip where it can).
std::vector<int> StoredPair(const std::vector<uint8_t>& file, int tag) {
    uint32_t offset = Get32(file, 4);
    int count = offset + 2 <= file.size() ? file[offset] | file[offset + 1] << 8 : 0;
    for (int i = 0; i < count && offset + 14 + 12 * i <= file.size(); i++) {
        const uint8_t* entry = file.data() + offset + 2 + 12 * i;
        if ((entry[0] | entry[1] << 8) == tag)
            return {entry[8] | entry[9] << 8, entry[10] | entry[11] << 8};
    }
    return {};
}

// Bytes between two marker segments, which decoders skip: they hide the frame from libtiff's own
// correction of a page's subsampling.
std::vector<BYTE> WithStrayBytesBefore(std::vector<BYTE> stream, BYTE code) {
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
        page.stream = WithStrayBytesBefore(MakeJpeg(jpeg), 0xDB);
        std::wstring path = folder.Path(L"page.tif");
        ASSERT_EQ(std::vector<int>{1}, WritePages(path, {page}));
        EXPECT_EQ(std::vector<int>({c.h, c.v}), StoredPair(fixtures::ReadFileBytes(path), TIFFTAG_YCBCRSUBSAMPLING));

        // libtiff decodes the page to the pixels the JPEG library decodes from the stream.
        ojpeg::Decoded expected = ojpeg::Decode(page.stream);
        ASSERT_TRUE(expected.ok);
        TIFF* tif = TIFFOpenW(path.c_str(), "r");
        ASSERT_NE(nullptr, tif);
        std::vector<uint32_t> rgba = fixtures::ReadRgba(tif);
        TIFFClose(tif);
        ASSERT_EQ(static_cast<size_t>(48 * 32), rgba.size());
        int largest = 0;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 48; ++x) {
                const uint32_t v = rgba[(31 - y) * 48 + x]; // bottom row first
                const uint8_t* want = expected.pixels.data() + 3 * (y * 48 + x);
                const int got[3] = {int(TIFFGetR(v)), int(TIFFGetG(v)), int(TIFFGetB(v))};
                for (int k = 0; k < 3; ++k)
                    largest = std::max(largest, std::abs(got[k] - want[k]));
            }
        EXPECT_EQ(0, largest);
    }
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
    do {
        std::wstring name(found.cFileName);
        PageInput page;
        page.stream = fixtures::ReadFileBytes(folder + L"\\" + name);
        std::wstring tiff = folder + L"\\" + name.substr(0, name.size() - 4) + L".tif";
        EXPECT_EQ(std::vector<int>{1}, WritePages(tiff, {page})) << std::string(name.begin(), name.end());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace
