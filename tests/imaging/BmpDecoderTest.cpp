#include "imaging/Image.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

using namespace imagefix;

namespace {

bool Decode(CxImage& image, const Bytes& file) {
    return image.Decode(file.data(), static_cast<DWORD>(file.size()), CXIMAGE_FORMAT_BMP);
}

std::vector<Rgb> Greys(int n) {
    std::vector<Rgb> pal;
    for (int i = 0; i < n; ++i)
        pal.push_back(Rgb{uint8_t(i * 255 / (n - 1)), uint8_t(i * 7), uint8_t(255 - i * 255 / (n - 1))});
    return pal;
}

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

TEST(BmpDecoder, ColoursUsedLimitsThePaletteInUse) {
    BmpImage bmp = IndexedBmp(8, 4, 2);
    bmp.palette.resize(3);
    for (auto& row : bmp.rows)
        for (auto& v : row)
            v %= 3;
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

TEST(BmpDecoder, SizeLimitCountsBitsPerPixel) {
    // 256,000,000 units: 16000 x 16000 x 256 / 256 bits is right at the limit.
    EXPECT_FALSE(ExceedsImageSizeLimit(16000, 16000, 256));
    EXPECT_TRUE(ExceedsImageSizeLimit(16000, 16001, 256));
    EXPECT_FALSE(ExceedsImageSizeLimit(65535, 65535, 8));
    EXPECT_TRUE(ExceedsImageSizeLimit(65535, 65535, 24));
    EXPECT_TRUE(ExceedsImageSizeLimit(0xFFFFFFFFull, 0xFFFFFFFFull, 1));
}

TEST(BmpDecoder, TruncatedFilesNeverReadPastTheirData) {
    BmpImage bmp;
    bmp.bitCount = 32;
    bmp.width = 5;
    bmp.height = 3;
    bmp.rows.assign(3, std::vector<uint32_t>(5, 0xFF336699));
    Bytes whole = MakeBmp(bmp);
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
        // Cut before the shortest header could end, the file gives no image; cut in its runs, it
        // gives one of the full size, the missing runs left 0.
        const bool decoded = Decode(image, part);
        if (n < 26 || n >= pixelData)
            EXPECT_EQ(n >= pixelData, decoded) << n;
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

} // namespace
