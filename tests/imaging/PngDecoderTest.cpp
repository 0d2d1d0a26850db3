/*
 * Builds small PNG files in memory, decodes them through CxImage and checks depth, palette,
 * pixels, alpha, resolution and the reported warning. PngImageOf fills the rows from a formula
 * that Sample repeats, so the expected pixels come from the formula and not from the packed bytes.
 * The damage tests take a finished file, cut it or change bytes in it, and decode the result. The
 * warning is kept outside the image, so a test that reads it calls ResetImageWarning before
 * Decode, or it could see what an earlier decode left.
 */
#include "imaging/Image.h"
#include "services/ImageWarning.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <zlib.h>

using namespace imagefix;

namespace {

// The format is fixed to PNG, so a file with a broken signature is still handed over as PNG. An
// empty file gives size 0 and a data pointer that may be null.
bool Decode(CxImage& image, const Bytes& file) {
    return image.Decode(file.data(), static_cast<DWORD>(file.size()), CXIMAGE_FORMAT_PNG);
}

// One byte per sample (two, big-endian, at 16 bits); pixels of depths below 8 packed MSB first.
Bytes PackSamples(const std::vector<uint16_t>& samples, int bitDepth) {
    Bytes out;
    if (bitDepth == 16) {
        for (uint16_t s : samples) {
            out.push_back(static_cast<uint8_t>(s >> 8));
            out.push_back(static_cast<uint8_t>(s));
        }
        return out;
    }
    return PackMsbFirst(std::vector<uint32_t>(samples.begin(), samples.end()), bitDepth);
}

// The channel count must agree with the colour type, since nothing here derives one from the
// other. The palette is left for the caller to add.
PngImage PngImageOf(int colorType, int bitDepth, uint32_t width, uint32_t height, int channels) {
    PngImage s;
    s.colorType = colorType;
    s.bitDepth = bitDepth;
    s.width = width;
    s.height = height;
    // The remainder by maxValue + 1 keeps the low bitDepth bits. A pattern value of 0xAB times 257
    // is 0xABAB: 16 bits keep all of it, 8 bits keep 0xAB and 4 bits keep 0xB.
    uint32_t maxValue = (1u << bitDepth) - 1;
    for (uint32_t y = 0; y < height; ++y) {
        std::vector<uint16_t> samples;
        for (uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                samples.push_back(static_cast<uint16_t>((Pattern(x, y, c) * 257u) % (maxValue + 1)));
        s.rows.push_back(PackSamples(samples, bitDepth));
    }
    return s;
}

// Must use the same formula as PngImageOf, or the comparisons fail on correct pixels. The value is
// at the PNG's own depth, so 16-bit callers shift it down by 8 before comparing.
uint16_t Sample(const PngImage& s, uint32_t x, uint32_t y, int c) {
    uint32_t maxValue = (1u << s.bitDepth) - 1;
    return static_cast<uint16_t>((Pattern(x, y, c) * 257u) % (maxValue + 1));
}

// Depth 2 is stored in 4 bits per pixel but keeps 4 colours, and depth 16 is cut to 8 bits. The
// width of 11 leaves the last byte of a row partly used at small depths: 11 one-bit pixels take 2
// bytes, with 5 bits spare.
TEST(PngDecoder, GreyBecomesAPaletteOfGreys) {
    struct Case {
        int bitDepth;
        WORD bpp;
        DWORD colours;
    } cases[] = {{1, 1, 2}, {2, 4, 4}, {4, 4, 16}, {8, 8, 256}, {16, 8, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        PngImage png = PngImageOf(PNG_COLOR_TYPE_GRAY, c.bitDepth, 11, 3, 1);
        CxImage image;
        ASSERT_TRUE(Decode(image, MakePng(png)));
        EXPECT_EQ(c.bpp, image.GetBpp());
        EXPECT_EQ(c.colours, image.GetNumColors());
        EXPECT_FALSE(image.AlphaIsValid());
        // The top index must be full intensity at every depth, so index 3 of the 4 greys at depth
        // 2 is 255, not 3.
        RGBQUAD last = image.GetPaletteColor(static_cast<BYTE>(c.colours - 1));
        EXPECT_EQ(255, last.rgbRed);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < 11; ++x) {
                uint16_t v = Sample(png, x, y, 0);
                ASSERT_EQ(c.bitDepth == 16 ? v >> 8 : v, IndexAt(image, x, y)) << x << "," << y;
            }
    }
}

TEST(PngDecoder, PaletteImagesKeepTheirPalette) {
    for (int bitDepth : {1, 2, 4, 8}) {
        PngImage png = PngImageOf(PNG_COLOR_TYPE_PALETTE, bitDepth, 7, 2, 1);
        // At depth 8 red and green wrap (i = 100 gives red 300 - 256 = 44), but blue is i itself,
        // so no two entries are equal and a wrong index shows as a wrong colour.
        for (uint32_t i = 0; i < (1u << bitDepth); ++i)
            png.palette.push_back(Rgb{uint8_t(i * 3), uint8_t(200 - i), uint8_t(i)});
        CxImage image;
        ASSERT_TRUE(Decode(image, MakePng(png))) << bitDepth;
        EXPECT_EQ(bitDepth == 1 ? 1 : (bitDepth == 8 ? 8 : 4), image.GetBpp());
        EXPECT_EQ(png.palette.size(), image.GetNumColors());
        EXPECT_EQ(-1, image.GetTransIndex());
        for (uint32_t x = 0; x < 7; ++x)
            EXPECT_TRUE(ColourAt(image, x, 1) == png.palette[Sample(png, x, 1, 0)]);
    }
}

// The bitmap is 24 bits per pixel with or without alpha, because alpha is read from a plane of its
// own.
TEST(PngDecoder, ColourBecomesBgrWithAlphaOnlyWhereThePngHasIt) {
    struct Case {
        int colorType, bitDepth, channels;
        bool alpha;
    } cases[] = {{PNG_COLOR_TYPE_RGB, 8, 3, false},
                 {PNG_COLOR_TYPE_RGB, 16, 3, false},
                 {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, true},
                 {PNG_COLOR_TYPE_RGB_ALPHA, 16, 4, true},
                 {PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colorType << "/" << c.bitDepth);
        PngImage png = PngImageOf(c.colorType, c.bitDepth, 5, 4, c.channels);
        CxImage image;
        ASSERT_TRUE(Decode(image, MakePng(png)));
        EXPECT_EQ(24, image.GetBpp());
        // Stops the test here on a mismatch, as the loop below dereferences the alpha pointer when
        // alpha is expected.
        ASSERT_EQ(c.alpha, image.AlphaIsValid());
        int shift = c.bitDepth == 16 ? 8 : 0;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 5; ++x) {
                Rgb got = ColourAt(image, x, y);
                bool grey = c.colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
                EXPECT_EQ(Sample(png, x, y, 0) >> shift, got.r);
                // Grey has one colour sample, which must appear in all three channels. Sample 1 is
                // then the alpha.
                EXPECT_EQ(Sample(png, x, y, grey ? 0 : 1) >> shift, got.g);
                EXPECT_EQ(Sample(png, x, y, grey ? 0 : 2) >> shift, got.b);
                if (c.alpha) {
                    // Alpha rows count from the bottom, so row 0 of the 4 is at 3. The last
                    // channel is alpha: 1 for grey, 3 for RGB.
                    EXPECT_EQ(Sample(png, x, y, c.channels - 1) >> shift, *image.AlphaGetPointer(x, 3 - y));
                }
            }
    }
}

// Differs from 16-bit grey with alpha, which the test above expects as 24 bits with its alpha
// kept.
TEST(PngDecoder, EightBitGreyWithAlphaDropsTheAlpha) {
    PngImage png = PngImageOf(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 4, 2, 2);
    CxImage image;
    ASSERT_TRUE(Decode(image, MakePng(png)));
    EXPECT_EQ(8, image.GetBpp());
    EXPECT_FALSE(image.AlphaIsValid());
    EXPECT_EQ(Sample(png, 3, 1, 0), IndexAt(image, 3, 1));
}

TEST(PngDecoder, InterlacedImagesDecodeLikePlainOnes) {
    PngImage png = PngImageOf(PNG_COLOR_TYPE_RGB, 8, 13, 9, 3);
    CxImage plain, interlaced;
    ASSERT_TRUE(Decode(plain, MakePng(png)));
    png.interlaced = true;
    ASSERT_TRUE(Decode(interlaced, MakePng(png)));
    // Must hold before the memcmp, which reads the same length from both images.
    ASSERT_EQ(plain.GetSize(), interlaced.GetSize());
    EXPECT_EQ(0, std::memcmp(plain.GetBits(0), interlaced.GetBits(0), plain.GetSize()));
}

// Pixels per metre are converted to the nearest whole dpi: 11811 * 0.0254 is 299.9994, which must
// give 300 and not 299. With the unknown unit the numbers pass through unchanged, and zero
// densities give 96.
TEST(PngDecoder, ResolutionComesFromPhys) {
    struct Case {
        int unit;
        uint32_t x, y;
        long dpiX, dpiY;
    } cases[] = {{PNG_RESOLUTION_METER, 11811, 2835, 300, 72},
                 {PNG_RESOLUTION_UNKNOWN, 150, 200, 150, 200},
                 {PNG_RESOLUTION_METER, 0, 0, 96, 96},
                 {-1, 0, 0, 96, 96}};
    for (const Case& c : cases) {
        PngImage png = PngImageOf(PNG_COLOR_TYPE_GRAY, 8, 2, 2, 1);
        png.physUnit = c.unit;
        png.physX = c.x;
        png.physY = c.y;
        CxImage image;
        ASSERT_TRUE(Decode(image, MakePng(png)));
        EXPECT_EQ(c.dpiX, image.GetXDPI());
        EXPECT_EQ(c.dpiY, image.GetYDPI());
    }
}

TEST(PngDecoder, DataEndingInTheImageKeepsTheRowsDecodedAndReportsDamage) {
    PngImage png = PngImageOf(PNG_COLOR_TYPE_GRAY, 8, 300, 200, 1);
    uint32_t state = 99; // noise, so that the image data is about as long as the pixels
    for (Bytes& row : png.rows)
        for (uint8_t& v : row) {
            // The top byte is taken because the low bits of such a generator repeat after a short
            // cycle, which would let the data compress.
            state = state * 1103515245u + 12345u;
            v = static_cast<uint8_t>(state >> 24);
        }
    Bytes whole = MakePng(png);
    size_t idat = FirstIdatData(whole);
    ASSERT_GT(idat, 0u);
    // Keeps half of what follows the start of the image data. A row is 300 bytes and a filter
    // byte, so 200 rows are 60200 bytes, and half of them reach about row 100: row 80 is well
    // inside and row 199 far outside.
    Bytes cut(whole.begin(), whole.begin() + idat + (whole.size() - idat) / 2);

    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(Decode(image, cut));
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
    EXPECT_EQ(200u, image.GetHeight());
    // Rows up to about the middle arrive; the rest stay 0.
    for (uint32_t y : {0u, 1u, 80u})
        for (uint32_t x = 0; x < 300; ++x)
            ASSERT_EQ(png.rows[y][x], IndexAt(image, x, y)) << x << "," << y;
    for (uint32_t x = 0; x < 300; ++x)
        ASSERT_EQ(0u, IndexAt(image, x, 199));
}

TEST(PngDecoder, ImageDataEndingBeforeTheLastRowIsDamage) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        // Whole files of every shape give no warning, whatever passes their size leaves empty.
        for (uint32_t size : {1u, 2u, 3u, 5u, 9u}) {
            // Size 1 is 1 x 2 pixels: interlaced, only passes 1 and 7 hold any pixels, and the
            // five empty ones must not count as missing rows.
            PngImage whole = PngImageOf(PNG_COLOR_TYPE_GRAY, 8, size, size + 1, 1);
            whole.interlaced = interlaced;
            ResetImageWarning();
            CxImage image;
            ASSERT_TRUE(Decode(image, MakePng(whole))) << size;
            EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning()) << size;
        }
        // Complete compressed data of 5 rows in a file whose header says 10.
        PngImage png = PngImageOf(PNG_COLOR_TYPE_GRAY, 8, 16, 5, 1);
        png.interlaced = interlaced;
        Bytes file = WithPngHeaderSize(MakePng(png), 16, 10);
        ResetImageWarning();
        CxImage image;
        ASSERT_TRUE(Decode(image, file));
        EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
        EXPECT_EQ(10u, image.GetHeight());
        // Interlaced data laid out for 5 rows is split into passes differently from 10 rows, so
        // its pixels land elsewhere and cannot be compared by position.
        if (!interlaced) {
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(png.rows[4][x], IndexAt(image, x, 4));
        }
    }
}

TEST(PngDecoder, DamageBeforeTheImageExistsIsAFailureWithAWarning) {
    Bytes good = MakePng(PngImageOf(PNG_COLOR_TYPE_GRAY, 8, 4, 4, 1));
    Bytes noSignature = good;
    noSignature[0] = 'x';
    // 20 bytes end inside the IHDR data, just after the width.
    Bytes headerOnly(good.begin(), good.begin() + 20);
    Bytes badHeaderCrc = good;
    // The IHDR checksum starts at 29: 8 bytes of signature, 4 of length, 4 of type and 13 of data.
    badHeaderCrc[29] ^= 0xFF;
    for (const Bytes& file : {noSignature, headerOnly, badHeaderCrc}) {
        ResetImageWarning();
        CxImage image;
        EXPECT_FALSE(Decode(image, file));
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
    }
}

TEST(PngDecoder, DamagedImageDataIsReported) {
    Bytes file = MakePng(PngImageOf(PNG_COLOR_TYPE_RGB, 8, 40, 40, 3));
    size_t idat = FirstIdatData(file);
    file[idat + 10] ^= 0x55; // the chunk's CRC no longer matches
    ResetImageWarning();
    CxImage image;
    // The result is left open; this test asks only for the warning.
    Decode(image, file);
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
}

TEST(PngDecoder, ImageDataThatDoesNotInflateIsReported) {
    Bytes file = MakePng(PngImageOf(PNG_COLOR_TYPE_RGB, 8, 40, 40, 3));
    size_t idat = FirstIdatData(file);
    // idat points at the chunk's data, so the big-endian length is 8 bytes before it and the type
    // 4 bytes before it.
    size_t length = (size_t(file[idat - 8]) << 24) | (file[idat - 7] << 16) | (file[idat - 6] << 8) | file[idat - 5];
    file[idat] = 0x00; // no longer a zlib stream; the chunk's CRC made to match again
    // A chunk's checksum covers the type and the data but not the length, hence the start at idat
    // - 4 and the 4 extra bytes. With it correct, only inflating can reveal the damage.
    uint32_t crc = static_cast<uint32_t>(::crc32(0, file.data() + idat - 4, static_cast<uInt>(length + 4)));
    for (int i = 0; i < 4; ++i)
        file[idat + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    ResetImageWarning();
    CxImage image;
    EXPECT_TRUE(Decode(image, file)); // the bitmap existed already
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
}

TEST(PngDecoder, ImagesOverTheSizeLimitAreRefused) {
    // The IHDR of a tiny RGB file rewritten to 100000 x 100000 (937,500,000 units at 24 bits).
    Bytes header = WithPngHeaderSize(MakePng(PngImageOf(PNG_COLOR_TYPE_RGB, 8, 1, 1, 3)), 100000, 100000);
    ResetImageWarning();
    CxImage image;
    EXPECT_FALSE(Decode(image, header));
    EXPECT_FALSE(image.IsValid());
}

// libpng's default width limit is 1,000,000 pixels, so this file decodes only if that limit is
// raised.
TEST(PngDecoder, ImagesWiderThanAMillionPixelsUnderTheSizeLimitDecode) {
    PngImage png;
    png.width = 1200000;
    png.height = 2;
    png.bitDepth = 1;
    png.rows.assign(2, Bytes(png.width / 8, 0x00));
    // Pixels are packed from the high bit down, so the lowest bit of the last byte is pixel
    // 1199999.
    png.rows[1][png.width / 8 - 1] = 0x01; // the last pixel of the bottom row is white
    Bytes file = MakePng(png);
    ASSERT_FALSE(file.empty());
    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(Decode(image, file));
    EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
    EXPECT_EQ(1200000u, image.GetWidth());
    EXPECT_EQ(1u, IndexAt(image, 1199999, 1));
    EXPECT_EQ(0u, IndexAt(image, 1199999, 0));
}

TEST(PngDecoder, TruncatedOrScrambledFilesAreHandledSafely) {
    PngImage png = PngImageOf(PNG_COLOR_TYPE_RGB_ALPHA, 8, 9, 7, 4);
    png.interlaced = true;
    Bytes whole = MakePng(png);
    // Tries each shorter length from 0 up. A prefix may be refused or decoded, but a decoded one
    // must have the full width.
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + n);
        CxImage image;
        if (Decode(image, part)) {
            EXPECT_EQ(9u, image.GetWidth());
        }
    }
    // Every chunk is under a CRC: a changed byte that changes the picture is reported as damage.
    CxImage original;
    ASSERT_TRUE(Decode(original, whole));
    const Bytes pixels(original.GetBits(), original.GetBits() + original.GetSize());
    uint32_t state = 777;
    int changed = 0;
    for (int round = 0; round < 300; ++round) {
        Bytes bad = whole;
        state = state * 1103515245u + 12345u;
        bad[(state >> 8) % bad.size()] = static_cast<uint8_t>(state >> 24);
        CxImage image;
        ResetImageWarning();
        const bool decoded = Decode(image, bad);
        // The sizes are compared first because std::equal reads as many bytes from the second
        // image as the first one has.
        const bool same =
            decoded && image.GetSize() == pixels.size() && std::equal(pixels.begin(), pixels.end(), image.GetBits());
        // Rounds that fail to decode or leave the picture as it was are not judged, for instance
        // when the byte written equals the old one.
        if (decoded && !same) {
            ++changed;
            EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning()) << "round " << round;
        }
    }
    // Without this the loop could pass without having judged a single round.
    EXPECT_GT(changed, 0);
}

// libpng's row buffers are as wide as the image: a tiny file declaring rows of gigabytes is refused
// before they are taken, for no data of its size could fill them.
TEST(PngDecoder, RowsWiderThanTheDataCanFillAreRefusedBeforeTheyAreTaken) {
    const Bytes files[] = {
        WithPngHeaderSize(MakePng(PngImageOf(PNG_COLOR_TYPE_GRAY, 8, 1, 1, 1)), 2147483647u, 1),
        WithPngHeaderSize(MakePng(PngImageOf(PNG_COLOR_TYPE_RGB_ALPHA, 16, 1, 1, 4)), 2147483647u, 1),
    };
    for (const Bytes& file : files) {
        ASSERT_LT(file.size(), 100u);
        // Taken after the files are built, so their cost is not counted. A peak never falls, so a
        // large buffer shows even if it was freed before the second reading.
        const size_t before = fixtures::PeakWorkingSet();
        CxImage image;
        EXPECT_FALSE(Decode(image, file));
        EXPECT_LT(fixtures::PeakWorkingSet(), before + 64 * 1024 * 1024) << file.size();
    }
}

} // namespace
