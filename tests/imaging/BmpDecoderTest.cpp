#include "imaging/Image.h"
#include "services/ImageWarning.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

using namespace imagefix;

namespace {

bool Decode(CxImage& image, const Bytes& file) {
    return image.Decode(file.data(), static_cast<DWORD>(file.size()), CXIMAGE_FORMAT_BMP);
}

// Red climbs from 0 to 255 while blue falls, so up to n = 256 no two entries are alike and a wrong
// index shows as a wrong colour. Green wraps past 255: entry 37 gets 259 - 256 = 3. n must be at
// least 2, since n - 1 is a divisor.
std::vector<Rgb> Greys(int n) {
    std::vector<Rgb> pal;
    for (int i = 0; i < n; ++i)
        pal.push_back(Rgb{uint8_t(i * 255 / (n - 1)), uint8_t(i * 7), uint8_t(255 - i * 255 / (n - 1))});
    return pal;
}

// The index (x + 3 * y) modulo the palette size changes from pixel to pixel and shifts by 3 from
// row to row, so swapped columns or rows are noticed. A negative height asks for a file stored top
// row first; the rows here are listed from the top either way.
BmpImage IndexedBmp(uint16_t bitCount, int32_t width, int32_t height) {
    BmpImage s;
    s.bitCount = bitCount;
    s.width = width;
    s.height = height;
    s.palette = Greys(1 << bitCount);
    int rows = height < 0 ? -height : height;
    for (int y = 0; y < rows; ++y) {
        std::vector<uint32_t> row;
        for (int x = 0; x < width; ++x)
            row.push_back((x + 3 * y) % (1u << bitCount));
        s.rows.push_back(row);
    }
    return s;
}

// Every pixel the same value (16 and 32 bits: raw; 24 bits: 0xRRGGBB).
BmpImage SolidBmp(uint16_t bitCount, int32_t width, int32_t height, uint32_t value) {
    BmpImage s;
    s.bitCount = bitCount;
    s.width = width;
    s.height = height;
    s.rows.assign(height, std::vector<uint32_t>(width, value));
    return s;
}

TEST(BmpDecoder, PaletteDepthsKeepTheirIndicesAndPalette) {
    for (uint16_t bits : {1, 4, 8}) {
        for (int32_t height : {5, -5}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, height " << height);
            BmpImage bmp = IndexedBmp(bits, 13, height);
            CxImage image;
            ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
            EXPECT_EQ(13u, image.GetWidth());
            EXPECT_EQ(5u, image.GetHeight());
            EXPECT_EQ(bits, image.GetBpp());
            EXPECT_EQ(PaddedRowBytes(13, bits), image.GetEffWidth());
            EXPECT_EQ(1u << bits, image.GetNumColors());
            EXPECT_FALSE(image.AlphaIsValid());
            for (DWORD y = 0; y < 5; ++y)
                for (DWORD x = 0; x < 13; ++x)
                    ASSERT_EQ(bmp.rows[y][x], IndexAt(image, x, y)) << x << "," << y;
            EXPECT_TRUE(ColourAt(image, 1, 0) == bmp.palette[1]);
        }
    }
}

// An 8-bit image whose palette and pixels use only the first `colours` entries.
BmpImage FewColours(uint32_t colours, int32_t width, int32_t height) {
    BmpImage bmp = IndexedBmp(8, width, height);
    bmp.palette.resize(colours);
    for (auto& row : bmp.rows)
        for (auto& v : row)
            v %= colours;
    return bmp;
}

TEST(BmpDecoder, ColoursUsedLimitsThePaletteInUse) {
    BmpImage bmp = FewColours(3, 4, 2);
    CxImage image;
    ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
    EXPECT_EQ(3u, image.GetNumColors());
    EXPECT_EQ(256u, image.GetPaletteEntries());
    EXPECT_TRUE(ColourAt(image, 2, 0) == bmp.palette[2]);
}

TEST(BmpDecoder, TwentyFourBitsAreStoredBgrBottomUp) {
    BmpImage bmp;
    bmp.bitCount = 24;
    bmp.width = 3;
    bmp.height = 2;
    bmp.rows = {{0x112233, 0x445566, 0x778899}, {0xAABBCC, 0xDDEEFF, 0x010203}};
    CxImage image;
    ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
    EXPECT_EQ(24, image.GetBpp());
    EXPECT_EQ(12u, image.GetEffWidth());
    const BYTE* bottom = image.GetBits(0);
    EXPECT_EQ(0xCC, bottom[0]);
    EXPECT_EQ(0xBB, bottom[1]);
    EXPECT_EQ(0xAA, bottom[2]);
    EXPECT_TRUE(ColourAt(image, 1, 0) == (Rgb{0x44, 0x55, 0x66}));
}

TEST(BmpDecoder, ResolutionIsRoundedFromPixelsPerMetre) {
    struct Case {
        int32_t ppm;
        long dpi;
    } cases[] = {{2835, 72}, {11811, 300}, {0, 96}, {-3000, 96}, {19, 96}, {20, 1}};
    for (const Case& c : cases) {
        BmpImage bmp = IndexedBmp(8, 2, 2);
        bmp.ppm = c.ppm;
        CxImage image;
        ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
        EXPECT_EQ(c.dpi, image.GetXDPI()) << c.ppm;
        EXPECT_EQ(c.dpi, image.GetYDPI()) << c.ppm;
    }
}

TEST(BmpDecoder, SixteenBitsBecomeTwentyFour) {
    BmpImage bmp;
    bmp.bitCount = 16;
    bmp.width = 3;
    bmp.height = 1;
    bmp.rows = {{0x7C00, 0x03E0 | 0x0010, 0x7FFF}}; // 5-5-5: red; green with half blue; white
    CxImage image;
    ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
    EXPECT_EQ(24, image.GetBpp());
    EXPECT_TRUE(ColourAt(image, 0, 0) == (Rgb{255, 0, 0}));
    EXPECT_TRUE(ColourAt(image, 1, 0) == (Rgb{0, 255, 132}));
    EXPECT_TRUE(ColourAt(image, 2, 0) == (Rgb{255, 255, 255}));

    bmp.compression = 3; // 5-6-5 bit fields
    bmp.masks = {0xF800, 0x07E0, 0x001F};
    bmp.rows = {{0xF800, 0x07E0, 0x0020}};
    CxImage fields;
    ASSERT_TRUE(Decode(fields, MakeBmp(bmp)));
    EXPECT_TRUE(ColourAt(fields, 0, 0) == (Rgb{255, 0, 0}));
    EXPECT_TRUE(ColourAt(fields, 1, 0) == (Rgb{0, 255, 0}));
    EXPECT_TRUE(ColourAt(fields, 2, 0) == (Rgb{0, 4, 0}));
}

TEST(BmpDecoder, ThirtyTwoBitsKeepAlphaOnlyWhenUsed) {
    BmpImage bmp;
    bmp.bitCount = 32;
    bmp.width = 2;
    bmp.height = 2;
    bmp.rows = {{0x00102030, 0x00405060}, {0x00708090, 0x00A0B0C0}};
    CxImage opaque;
    ASSERT_TRUE(Decode(opaque, MakeBmp(bmp)));
    EXPECT_EQ(24, opaque.GetBpp());
    EXPECT_FALSE(opaque.AlphaIsValid());
    EXPECT_TRUE(ColourAt(opaque, 1, 1) == (Rgb{0xA0, 0xB0, 0xC0}));

    bmp.rows[0][1] = 0x80405060;
    CxImage withAlpha;
    ASSERT_TRUE(Decode(withAlpha, MakeBmp(bmp)));
    ASSERT_TRUE(withAlpha.AlphaIsValid());
    EXPECT_EQ(0x80, *withAlpha.AlphaGetPointer(1, 1)); // top row is stored last
    EXPECT_EQ(0x00, *withAlpha.AlphaGetPointer(0, 0));

    // Bit fields that name only the colours leave the fourth byte to the same rule.
    bmp.compression = 3;
    bmp.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    CxImage fields;
    ASSERT_TRUE(Decode(fields, MakeBmp(bmp)));
    ASSERT_TRUE(fields.AlphaIsValid());
    EXPECT_EQ(0x80, *fields.AlphaGetPointer(1, 1));
    EXPECT_TRUE(ColourAt(fields, 1, 0) == (Rgb{0x40, 0x50, 0x60}));
    bmp.rows[0][1] = 0x00405060;
    CxImage opaqueFields;
    ASSERT_TRUE(Decode(opaqueFields, MakeBmp(bmp)));
    EXPECT_FALSE(opaqueFields.AlphaIsValid());

    // A colour mask in the fourth byte leaves no alpha.
    bmp.masks = {0xFF000000, 0x00FF0000, 0x0000FF00};
    bmp.rows[0][1] = 0x80405060;
    CxImage high;
    ASSERT_TRUE(Decode(high, MakeBmp(bmp)));
    EXPECT_FALSE(high.AlphaIsValid());
    EXPECT_TRUE(ColourAt(high, 1, 0) == (Rgb{0x80, 0x40, 0x50}));
}

TEST(BmpDecoder, RunLengthDataIsExpanded) {
    // 8 bits, 6 x 3: row 0 (bottom) a run and a literal; a delta skips to row 2, x 2; end.
    BmpImage bmp = IndexedBmp(8, 6, 3);
    bmp.compression = 1;
    bmp.rawBits = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1};
    CxImage image;
    ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
    std::vector<uint32_t> bottom, top;
    for (DWORD x = 0; x < 6; ++x) {
        bottom.push_back(IndexAt(image, x, 2));
        top.push_back(IndexAt(image, x, 0));
    }
    EXPECT_EQ((std::vector<uint32_t>{7, 7, 7, 1, 2, 3}), bottom);
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 9, 9, 0, 0}), top);

    // 4 bits: a run alternates the two nibbles; a literal of 3 pixels is padded to a word.
    BmpImage four = IndexedBmp(4, 6, 1);
    four.compression = 2;
    four.rawBits = {3, 0x12, 0, 3, 0x45, 0x60, 0, 0, 0, 1};
    CxImage nibbles;
    ASSERT_TRUE(Decode(nibbles, MakeBmp(four)));
    std::vector<uint32_t> row;
    for (DWORD x = 0; x < 6; ++x)
        row.push_back(IndexAt(nibbles, x, 0));
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 1, 4, 5, 6}), row);
}

TEST(BmpDecoder, RunLengthDataOutsideTheImageIsIgnored) {
    BmpImage bmp = IndexedBmp(8, 4, 2);
    bmp.compression = 1;
    // A run far wider than the row, a delta far beyond it, a literal that runs past the data.
    bmp.rawBits = {255, 1, 0, 2, 250, 250, 200, 2, 0, 0, 0, 255, 1};
    CxImage image;
    ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
    EXPECT_EQ(1u, IndexAt(image, 3, 1));
}

TEST(BmpDecoder, RefusesWhatItCannotDecode) {
    BmpImage tooLarge;
    tooLarge.bitCount = 24;
    tooLarge.width = 100000;
    tooLarge.height = 100000; // 937,500,000 units
    BmpImage zeroWidth = IndexedBmp(8, 4, 2);
    zeroWidth.width = 0;
    BmpImage negativeWidth = IndexedBmp(8, 4, 2);
    negativeWidth.width = -4;
    BmpImage lowestHeight = IndexedBmp(8, 4, 2);
    lowestHeight.height = INT32_MIN;
    BmpImage twoBits = IndexedBmp(1, 4, 2);
    twoBits.bitCount = 2;
    BmpImage jpegInside = IndexedBmp(8, 4, 2);
    jpegInside.compression = 4;
    BmpImage topDownRle = IndexedBmp(8, 4, -2);
    topDownRle.compression = 1;
    for (const BmpImage& bmp : {tooLarge, zeroWidth, negativeWidth, lowestHeight, twoBits, jpegInside, topDownRle}) {
        CxImage image;
        EXPECT_FALSE(Decode(image, MakeBmp(bmp)));
        EXPECT_FALSE(image.IsValid());
    }
    CxImage image;
    Bytes notBmp = {'B', 'X', 0, 0};
    EXPECT_FALSE(Decode(image, notBmp));
}

// The measure is width * height * bits / 256. 65535 x 65535 comes to about 134 million units at 8
// bits and 403 million at 24. The last case needs 64-bit arithmetic: cut to 32 bits, the product
// of the two sides would be 1 and pass.
TEST(BmpDecoder, SizeLimitCountsBitsPerPixel) {
    // 256,000,000 units: 16000 x 16000 x 256 / 256 bits is right at the limit.
    EXPECT_FALSE(ExceedsImageSizeLimit(16000, 16000, 256));
    EXPECT_TRUE(ExceedsImageSizeLimit(16000, 16001, 256));
    EXPECT_FALSE(ExceedsImageSizeLimit(65535, 65535, 8));
    EXPECT_TRUE(ExceedsImageSizeLimit(65535, 65535, 24));
    EXPECT_TRUE(ExceedsImageSizeLimit(0xFFFFFFFFull, 0xFFFFFFFFull, 1));
}

TEST(BmpDecoder, TruncatedFilesNeverReadPastTheirData) {
    Bytes whole = MakeBmp(SolidBmp(32, 5, 3, 0xFF336699));
    for (size_t n = 0; n < whole.size(); ++n) {
        // A copy of exactly n bytes, so that reading past it is caught by tools that watch the heap.
        Bytes part(whole.begin(), whole.begin() + n);
        CxImage image;
        if (Decode(image, part)) {
            EXPECT_EQ(5u, image.GetWidth());
        }
    }
    // Run-length data cut anywhere.
    BmpImage rle = IndexedBmp(8, 6, 3);
    rle.compression = 1;
    rle.rawBits = {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 9, 0, 1};
    Bytes rleFile = MakeBmp(rle);
    const size_t pixelData = rleFile.size() - rle.rawBits.size();
    for (size_t n = 0; n < rleFile.size(); ++n) {
        Bytes part(rleFile.begin(), rleFile.begin() + n);
        CxImage image;
        // Cut inside its header, the file gives no image; cut in its runs, it gives one of the full
        // size, the missing runs left 0.
        const bool decoded = Decode(image, part);
        if (n < 14 + 40 || n >= pixelData) {
            EXPECT_EQ(n >= pixelData, decoded) << n;
        }
        if (decoded) {
            EXPECT_EQ(6u, image.GetWidth()) << n;
            EXPECT_EQ(3u, image.GetHeight()) << n;
        }
    }
}

TEST(BmpDecoder, MissingRowsStayZero) {
    BmpImage bmp;
    bmp.bitCount = 24;
    bmp.width = 2;
    bmp.height = 2;
    bmp.rows = {{0xFFFFFF, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF}};
    Bytes file = MakeBmp(bmp);
    file.resize(file.size() - 8); // the top row (stored last) is missing
    CxImage image;
    ASSERT_TRUE(Decode(image, file));
    EXPECT_TRUE(ColourAt(image, 0, 1) == (Rgb{255, 255, 255}));
    EXPECT_TRUE(ColourAt(image, 0, 0) == (Rgb{0, 0, 0}));
}

struct CutCase {
    const char* name;
    Bytes file;
    bool decodes;
    int warning;
};

Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// The data ends in the palette or the pixels: an image of the full size, the missing part left 0,
// and the damage reported. It ends in the header (or the bit fields after it): no image.
TEST(BmpDecoder, CutFilesReportDamageAndCutHeadersGiveNoImage) {
    const Bytes rgbFile = MakeBmp(SolidBmp(24, 9, 6, 0x3366CC));
    const Bytes paletteFile = MakeBmp(IndexedBmp(8, 9, 6));
    BmpImage fields;
    fields.bitCount = 16;
    fields.compression = 3;
    fields.masks = {0xF800, 0x07E0, 0x001F};
    fields.width = 2;
    fields.height = 1;
    fields.rows = {{0xF800, 0x07E0}};
    const Bytes fieldsFile = MakeBmp(fields);
    BmpImage rle = IndexedBmp(8, 6, 3);
    rle.compression = 1;
    // A run, a literal of six pixels, a run and its end of row.
    rle.rawBits = {6, 1, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 6, 3, 0, 0, 0, 1};
    const Bytes rleFile = MakeBmp(rle);
    const size_t runsAt = rleFile.size() - rle.rawBits.size();
    BmpImage rleLastRowOpen = rle; // no end of row or bitmap after the last row: complete all the same
    rleLastRowOpen.rawBits.resize(16);
    const size_t paletteAt = 14 + 40;
    const CutCase cases[] = {
        {"whole 24 bits", rgbFile, true, IMAGE_WARNING_NONE},
        {"half of 24 bits", Cut(rgbFile, rgbFile.size() / 2), true, IMAGE_WARNING_DAMAGED_DATA},
        {"last byte of 24 bits", Cut(rgbFile, rgbFile.size() - 4), true, IMAGE_WARNING_DAMAGED_DATA},
        {"whole palette image", paletteFile, true, IMAGE_WARNING_NONE},
        {"in the palette", Cut(paletteFile, paletteAt + 4 * 100 + 2), true, IMAGE_WARNING_DAMAGED_DATA},
        {"in the pixels", Cut(paletteFile, paletteFile.size() - 13), true, IMAGE_WARNING_DAMAGED_DATA},
        {"whole run-length", rleFile, true, IMAGE_WARNING_NONE},
        {"run-length without its ends", MakeBmp(rleLastRowOpen), true, IMAGE_WARNING_NONE},
        {"in a run's pair", Cut(rleFile, runsAt + 1), true, IMAGE_WARNING_DAMAGED_DATA},
        {"in a literal", Cut(rleFile, runsAt + 9), true, IMAGE_WARNING_DAMAGED_DATA},
        {"before the last row", Cut(rleFile, runsAt + 14), true, IMAGE_WARNING_DAMAGED_DATA},
        {"before the runs", Cut(rleFile, runsAt), true, IMAGE_WARNING_DAMAGED_DATA},
        {"in the info header", Cut(rgbFile, 14 + 20), false, IMAGE_WARNING_NONE},
        {"at the info header's last byte", Cut(rgbFile, 14 + 39), false, IMAGE_WARNING_NONE},
        {"whole bit fields", fieldsFile, true, IMAGE_WARNING_NONE},
        {"in the bit fields", Cut(fieldsFile, 14 + 40 + 6), false, IMAGE_WARNING_NONE},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetImageWarning();
        CxImage image;
        ASSERT_EQ(c.decodes, Decode(image, c.file));
        if (c.decodes) {
            EXPECT_EQ(c.warning, GetImageWarning());
        }
    }
    CxImage half;
    ResetImageWarning();
    ASSERT_TRUE(Decode(half, Cut(rgbFile, rgbFile.size() / 2)));
    EXPECT_TRUE(ColourAt(half, 0, 5) == (Rgb{0x33, 0x66, 0xCC})); // the bottom row is stored first
    EXPECT_TRUE(ColourAt(half, 8, 0) == (Rgb{0, 0, 0}));
}

// Some writers declare more palette entries than they leave room for before the pixels: the
// palette is read up to the pixels' offset, and the pixels from there.
TEST(BmpDecoder, PixelOffsetInsideThePaletteEndsThePalette) {
    BmpImage bmp = FewColours(5, 7, 3);
    Bytes file = MakeBmp(bmp);
    file[46] = 0; // colours used: 0, that is all 256
    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(Decode(image, file));
    EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
    EXPECT_EQ(5u, image.GetNumColors());
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 7; ++x)
            ASSERT_TRUE(ColourAt(image, x, y) == bmp.palette[bmp.rows[y][x]]) << x << "," << y;
}

void ExpectSamePicture(CxImage& expected, CxImage& actual) {
    ASSERT_EQ(expected.GetWidth(), actual.GetWidth());
    ASSERT_EQ(expected.GetHeight(), actual.GetHeight());
    EXPECT_EQ(expected.GetNumColors(), actual.GetNumColors());
    for (DWORD y = 0; y < expected.GetHeight(); ++y)
        for (DWORD x = 0; x < expected.GetWidth(); ++x)
            ASSERT_TRUE(ColourAt(expected, x, y) == ColourAt(actual, x, y)) << x << "," << y;
}

// Other writers store the whole palette and the pixels after it, but declare an offset inside the
// palette: the pixels are read after the palette, not from palette entries drawn as pixels.
TEST(BmpDecoder, PixelOffsetInsideAWholePaletteIsTakenAsWrong) {
    BmpImage rle = IndexedBmp(8, 6, 3);
    rle.compression = 1;
    rle.rawBits = {6, 1, 0, 0, 0, 6, 1, 2, 3, 4, 5, 6, 0, 0, 6, 3, 0, 0, 0, 1};
    const BmpImage images[] = {IndexedBmp(8, 9, 6), IndexedBmp(4, 13, 5), IndexedBmp(1, 17, 4), rle};
    for (const BmpImage& bmp : images) {
        const Bytes right = MakeBmp(bmp);
        for (uint32_t entries : {0u, 1u, static_cast<uint32_t>(bmp.palette.size()) - 1}) {
            SCOPED_TRACE(testing::Message() << bmp.bitCount << " bits, compression " << bmp.compression
                                            << ", offset after " << entries << " entries");
            Bytes wrong = right;
            const uint32_t offset = 14 + 40 + 4 * entries;
            for (int i = 0; i < 4; ++i)
                wrong[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
            CxImage expected, image;
            ASSERT_TRUE(Decode(expected, right));
            ResetImageWarning();
            ASSERT_TRUE(Decode(image, wrong));
            EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
            ExpectSamePicture(expected, image);
        }
    }
}

// Run-length escapes describe a picture of any size in a few bytes: one whose decoded size is
// within the unbounded size is taken whatever its data.
TEST(BmpDecoder, SparseRunLengthImageDecodes) {
    BmpImage bmp = IndexedBmp(8, 3000, 3000);
    bmp.compression = 1;
    bmp.rows.clear();
    for (int y = 0; y < 3000; ++y) {
        bmp.rawBits.insert(bmp.rawBits.end(), {2, static_cast<uint8_t>(y % 7), 0, 0});
    }
    bmp.rawBits.insert(bmp.rawBits.end(), {0, 1});
    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(Decode(image, MakeBmp(bmp)));
    EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
    EXPECT_EQ(3000u, image.GetWidth());
    EXPECT_EQ(3000u, image.GetHeight());
    EXPECT_EQ(6u, IndexAt(image, 1, 3000 - 1 - 6)); // file row 6, counted from the bottom
    EXPECT_EQ(0u, IndexAt(image, 2, 0));

    // 256 MB of pixels from a few kilobytes of runs.
    bmp.width = 16384;
    bmp.height = 16384;
    CxImage largest;
    ASSERT_TRUE(Decode(largest, MakeBmp(bmp)));
    EXPECT_EQ(16384u, largest.GetHeight());
    largest.Destroy();

    // Past the unbounded size, the data still has to be able to describe the picture.
    bmp.width = 30000;
    bmp.height = 30000;
    CxImage large;
    EXPECT_FALSE(Decode(large, MakeBmp(bmp)));
}

} // namespace
