/*
 * Checks how BMP, GIF and PNG data become TIFF pages. Most tests build an image in memory and hand
 * it to AddToNewTiff, which converts it into a temporary TIFF, closes that, opens it again and
 * reads its directories into Page values. The expectations look at the tags in the file, at the
 * decoded strip bytes and at the colours libtiff shows, since a wrong photometric can hide behind
 * right bytes. The damage warning is kept outside the call, so tests that read it reset it first.
 * The failure test writes to a size-limited TIFF in memory instead.
 */
#include "engine/ImagePages.h"
#include "services/ImageWarning.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/MemoryTiff.h"
#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace imagefix;

namespace {

const Rgb BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0}, GREEN{0, 255, 0};

using Picture = std::vector<std::vector<Rgb>>;

// One directory as read back. A tag that the directory lacks leaves its field at the zero set
// here, so tests for a tag's absence ask HasTag instead of comparing with 0.
struct Page {
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t samples = 0, bitsPerSample = 0, photometric = 0, compression = 0, predictor = 0;
    float xResolution = 0, yResolution = 0;
    uint16_t resolutionUnit = 0;
    std::vector<uint16_t> red, green, blue; // the colour map, when there is one
    std::vector<uint16_t> tags;
    std::vector<uint8_t> decoded; // the strips' bytes, top row first
    Picture picture;              // as libtiff's RGBA reader shows the page
};

// The converter's return value next to what the reopened file holds, so that a test can check the
// two apart. The result stays 0 if the output could not be created.
struct Output {
    int result = 0;
    std::vector<Page> pages;
};

// Turns libtiff's RGBA raster into rows with the top one first and drops the alpha. A page that
// the reader could not show gives an empty picture, which then differs from any expected one that
// has rows.
Picture PictureOf(TIFF* tif, uint32_t width, uint32_t height) {
    std::vector<uint32_t> rgba = fixtures::ReadRgba(tif);
    Picture picture;
    if (rgba.empty())
        return picture;
    picture.resize(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // For a page 3 wide and 2 high, the pixel x = 1 of the top row is at (2 - 1 - 0) * 3 +
            // 1 = 4, in the raster's second row.
            uint32_t v = rgba[static_cast<size_t>(height - 1 - y) * width + x]; // bottom row first
            picture[y].push_back(Rgb{uint8_t(TIFFGetR(v)), uint8_t(TIFFGetG(v)), uint8_t(TIFFGetB(v))});
        }
    return picture;
}

// Reads the directory that tif currently stands on; index must name the same one, because the tag
// list comes from the file's bytes and not from libtiff.
Page ReadPage(TIFF* tif, const std::vector<uint8_t>& file, int index) {
    Page p;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &p.rowsPerStrip);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &p.bitsPerSample);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &p.predictor);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.xResolution);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.yResolution);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolutionUnit);
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
        // The map has one entry for each possible sample value: 2 at 1 bit, 16 at 4 bits, 256 at
        // 8. The bit depth must therefore have been read before. The three arrays belong to
        // libtiff, so they are copied here, before the next directory is read.
        size_t n = size_t(1) << p.bitsPerSample;
        p.red.assign(r, r + n);
        p.green.assign(g, g + n);
        p.blue.assign(b, b + n);
    }
    p.tags = fixtures::DirectoryTags(file, index);
    p.decoded = fixtures::DecodePage(tif);
    p.picture = PictureOf(tif, p.width, p.height);
    return p;
}

// Runs one conversion from end to end. It returns a value, which rules out the ASSERT macros (they
// return void), so a failed open is recorded with EXPECT and followed by an early return.
Output AddToNewTiff(const Bytes& image) {
    Output output;
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"pages.tif");
    TIFF* out = fixtures::OpenWithLibtiff(path, "w");
    EXPECT_TRUE(out != nullptr);
    if (!out)
        return output;
    output.result = AddImagePagesToTiff(out, image.data(), static_cast<UINT>(image.size()));
    // Closing writes out what libtiff still holds, so it has to come before the file is read back.
    TIFFClose(out);

    std::vector<uint8_t> file = fixtures::ReadFileBytes(path);
    TIFF* in = fixtures::OpenWithLibtiff(path, "r");
    // A file that cannot be opened for reading is no failure here: tests of refused data expect an
    // empty page list.
    if (!in)
        return output;
    int index = 0;
    // Opening has already read the first directory, so the page is read before the loop moves on.
    do {
        output.pages.push_back(ReadPage(in, file, index++));
    } while (TIFFReadDirectory(in));
    TIFFClose(in);
    return output;
}

// Index rows (top first) through a palette, as the source image shows them.
Picture Through(const std::vector<std::vector<uint32_t>>& rows, const std::vector<Rgb>& palette) {
    // The palette is indexed without a check, so it must have an entry for each value in the rows.
    Picture picture;
    for (const auto& row : rows) {
        picture.emplace_back();
        for (uint32_t v : row)
            picture.back().push_back(palette[v]);
    }
    return picture;
}

// A repeatable picture of palette indices. The remainder keeps them below levels, which must not
// be 0: with 3 levels the values are 0, 1 and 2.
std::vector<std::vector<uint32_t>> IndexRows(uint32_t width, uint32_t height, uint32_t levels) {
    std::vector<std::vector<uint32_t>> rows(height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            rows[y].push_back(Pattern(x, y) % levels);
    return rows;
}

BmpImage PaletteBmp(uint16_t bits, uint32_t width, uint32_t height, std::vector<Rgb> palette) {
    BmpImage s;
    s.bitCount = bits;
    s.width = static_cast<int32_t>(width);
    s.height = static_cast<int32_t>(height);
    s.palette = palette;
    // With the palette's own size as the number of levels, no pixel can point past its end.
    s.rows = IndexRows(width, height, static_cast<uint32_t>(palette.size()));
    return s;
}

// Looks in the list taken from the file's bytes, so it tells a tag that was written from a value
// libtiff would supply.
bool HasTag(const Page& page, uint16_t tag) {
    return std::find(page.tags.begin(), page.tags.end(), tag) != page.tags.end();
}

TEST(ImagePages, BlackFirstTwoColourBitmapBecomesWhiteIsZeroGroup4) {
    // Index 0 is black in this bitmap but white on a white-is-zero page, so the pixels have to be
    // inverted on the way. The picture comparison at the end fails if the photometric changes
    // without the bits.
    BmpImage bmp = PaletteBmp(1, 2000, 40, {BLACK, WHITE});
    Output out = AddToNewTiff(MakeBmp(bmp));
    EXPECT_NE(0, out.result);
    ASSERT_EQ(1u, out.pages.size());
    const Page& page = out.pages[0];
    EXPECT_EQ(COMPRESSION_CCITTFAX4, page.compression);
    EXPECT_EQ(PHOTOMETRIC_MINISWHITE, page.photometric);
    EXPECT_EQ(1, page.bitsPerSample);
    EXPECT_EQ(1, page.samples);
    // 32 rows make 8000 bytes, and a 33rd would pass 8192, the strip size libtiff aims for by
    // default. The page is 40 rows high, so the strip size sets this number and not the page's
    // height.
    EXPECT_EQ(32u, page.rowsPerStrip); // 250 bytes a row
    EXPECT_FALSE(HasTag(page, TIFFTAG_PREDICTOR));
    EXPECT_FALSE(HasTag(page, TIFFTAG_COLORMAP));
    EXPECT_EQ(Through(bmp.rows, bmp.palette), page.picture);
}

TEST(ImagePages, WhiteFirstTwoColourBitmapBecomesAPalettePage) {
    BmpImage bmp = PaletteBmp(1, 30, 7, {WHITE, BLACK});
    Output out = AddToNewTiff(MakeBmp(bmp));
    ASSERT_EQ(1u, out.pages.size());
    const Page& page = out.pages[0];
    EXPECT_EQ(PHOTOMETRIC_PALETTE, page.photometric);
    EXPECT_EQ(COMPRESSION_LZW, page.compression);
    EXPECT_FALSE(HasTag(page, TIFFTAG_PREDICTOR));
    // The colour map has 16-bit entries: 255 becomes 255 * 257 = 65535. White comes first, as in
    // the bitmap's palette, so the order of the entries is kept.
    EXPECT_EQ((std::vector<uint16_t>{65535, 0}), page.red);
    EXPECT_EQ(Through(bmp.rows, bmp.palette), page.picture);
}

// A failed ASSERT here leaves this helper and not the test that called it, so the remaining files
// and palettes are still tried.
void ExpectTwoColourPage(const Output& out, uint16_t photometric, uint16_t compression, const Picture& shown) {
    EXPECT_NE(0, out.result);
    ASSERT_EQ(1u, out.pages.size());
    EXPECT_EQ(photometric, out.pages[0].photometric);
    EXPECT_EQ(compression, out.pages[0].compression);
    EXPECT_EQ(1, out.pages[0].bitsPerSample);
    EXPECT_FALSE(HasTag(out.pages[0], TIFFTAG_PREDICTOR));
    EXPECT_EQ(shown, out.pages[0].picture);
}

// One palette and the page it must lead to. The colours shown equal the palette on palette pages
// and differ on Group 4 pages, which hold two values and no greys: 102 and 153 come back as 0 and
// 255.
struct TwoColourCase {
    std::vector<Rgb> palette;
    uint16_t photometric;
    uint16_t compression;
    std::vector<Rgb> shown; // the page's colours for indices 0 and 1
};

// A pair with a colour in it keeps its colours on a palette page, whichever entry is darker; a dark
// grey then a light one is a black and white scan on a Group 4 page. BMP, GIF and PNG deliver the
// same bitmap.
TEST(ImagePages, TwoColourPicturesWithAColourBecomeAPalettePage) {
    const Rgb NAVY{0, 0, 128}, GREY40{102, 102, 102}, GREY60{153, 153, 153}, NEAR_WHITE{254, 254, 254};
    // The last pair is the fifth with its entries swapped. The same two greys then stay greys on a
    // palette page, so the order of the entries decides as well as their colours.
    const TwoColourCase cases[] = {
        {{RED, WHITE}, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, {RED, WHITE}},
        {{BLACK, RED}, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, {BLACK, RED}},
        {{NAVY, GREY60}, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, {NAVY, GREY60}},
        {{WHITE, RED}, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, {WHITE, RED}},
        {{GREY40, GREY60}, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, {BLACK, WHITE}},
        {{BLACK, NEAR_WHITE}, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4, {BLACK, WHITE}},
        {{GREY60, GREY40}, PHOTOMETRIC_PALETTE, COMPRESSION_LZW, {GREY60, GREY40}},
    };
    for (const TwoColourCase& c : cases) {
        BmpImage bmp = PaletteBmp(1, 37, 9, c.palette);
        GifImage gif;
        gif.width = 37;
        gif.height = 9;
        gif.globalPalette = c.palette;
        GifFrame frame;
        for (const auto& row : bmp.rows)
            frame.rows.emplace_back(row.begin(), row.end());
        gif.frames = {frame};
        PngImage png{37, 9, PNG_COLOR_TYPE_PALETTE, 1, false, c.palette, -1, 0, 0, {}};
        // At 1 bit a pixel the PNG's rows are packed, eight pixels to a byte from the high bit
        // down: 37 pixels take 5 bytes, with 3 bits left over. The GIF rows above hold one index
        // to a byte.
        for (const auto& row : bmp.rows)
            png.rows.push_back(PackMsbFirst(row, 1));
        const Bytes files[] = {MakeBmp(bmp), MakeGif(gif), MakePng(png)};
        for (const Bytes& file : files) {
            // The first two bytes tell the formats apart in a failure message: BM for BMP, GI for
            // GIF, and 0x89 with P for PNG.
            SCOPED_TRACE(testing::Message() << file[0] << file[1] << " " << int(c.palette[0].r) << ","
                                            << int(c.palette[0].g) << "," << int(c.palette[0].b));
            Output out = AddToNewTiff(file);
            ExpectTwoColourPage(out, c.photometric, c.compression, Through(bmp.rows, c.shown));
        }
    }
}

TEST(ImagePages, OneColourInUseThatIsBlackStaysBlack) {
    BmpImage bmp = PaletteBmp(1, 9, 2, {BLACK, BLACK});
    // One entry counts as used, so the rows are set to index 0 throughout; the pattern made for
    // two entries would also hold 1. On a white-is-zero page those zeros would be shown as white.
    bmp.colorsUsed = 1;
    for (auto& row : bmp.rows)
        std::fill(row.begin(), row.end(), 0);
    Output out = AddToNewTiff(MakeBmp(bmp));
    ASSERT_EQ(1u, out.pages.size());
    EXPECT_EQ(PHOTOMETRIC_MINISBLACK, out.pages[0].photometric);
    EXPECT_EQ(COMPRESSION_CCITTFAX4, out.pages[0].compression);
    EXPECT_EQ(Through(bmp.rows, bmp.palette), out.pages[0].picture);
}

TEST(ImagePages, SixteenColoursThatAreNotTheirOwnGreysArePalette) {
    std::vector<Rgb> palette;
    // An even 4-bit grey scale has steps of 17 and ends at 255. These steps of 16 end at 240, so a
    // plain grey page would change the shades, and the colour map is needed to keep them.
    for (uint8_t i = 0; i < 16; ++i)
        palette.push_back(Rgb{uint8_t(i * 16), uint8_t(i * 16), uint8_t(i * 16)});
    BmpImage bmp = PaletteBmp(4, 21, 5, palette);
    Output out = AddToNewTiff(MakeBmp(bmp));
    ASSERT_EQ(1u, out.pages.size());
    const Page& page = out.pages[0];
    EXPECT_EQ(PHOTOMETRIC_PALETTE, page.photometric);
    EXPECT_EQ(4, page.bitsPerSample);
    EXPECT_EQ(COMPRESSION_LZW, page.compression);
    EXPECT_FALSE(HasTag(page, TIFFTAG_PREDICTOR));
    ASSERT_EQ(16u, page.green.size());
    // Entry 15 is 15 * 16 = 240, widened to 16 bits by 257, which gives 61680.
    EXPECT_EQ(15 * 16 * 257, page.green[15]);
    EXPECT_EQ(Through(bmp.rows, bmp.palette), page.picture);
}

TEST(ImagePages, EightBitGreyPngIsBlackIsZeroWithPredictor) {
    PngImage png;
    png.width = 50;
    png.height = 9;
    for (uint32_t y = 0; y < png.height; ++y) {
        png.rows.emplace_back();
        for (uint32_t x = 0; x < png.width; ++x)
            png.rows.back().push_back(Pattern(x, y));
    }
    Output out = AddToNewTiff(MakePng(png));
    ASSERT_EQ(1u, out.pages.size());
    const Page& page = out.pages[0];
    EXPECT_EQ(PHOTOMETRIC_MINISBLACK, page.photometric);
    EXPECT_EQ(COMPRESSION_LZW, page.compression);
    EXPECT_EQ(PREDICTOR_HORIZONTAL, page.predictor);
    EXPECT_EQ(8, page.bitsPerSample);
    EXPECT_FALSE(HasTag(page, TIFFTAG_COLORMAP));
    // In a grey PNG 0 is black already, so the samples must arrive unchanged. Once LZW and the
    // predictor are undone, the strips are the PNG's rows joined together, 50 * 9 = 450 bytes.
    Bytes expected;
    for (const Bytes& row : png.rows)
        expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(expected, page.decoded);
}

TEST(ImagePages, TransparentGifIndexIsPaintedWhite) {
    GifImage gif;
    gif.width = 40;
    gif.height = 6;
    for (int i = 0; i < 256; ++i)
        gif.globalPalette.push_back(Rgb{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i)});
    GifFrame frame;
    frame.transIndex = 7;
    for (uint32_t y = 0; y < gif.height; ++y) {
        frame.rows.emplace_back();
        // Pixels whose x + y is a multiple of 9 get the transparent index, so it is certain to be
        // in use; the pattern may give 7 in other places too.
        for (uint32_t x = 0; x < gif.width; ++x)
            frame.rows.back().push_back(static_cast<uint8_t>((x + y) % 9 == 0 ? 7 : Pattern(x, y)));
    }
    gif.frames = {frame};
    Output out = AddToNewTiff(MakeGif(gif));
    ASSERT_EQ(1u, out.pages.size());
    const Page& page = out.pages[0];
    EXPECT_EQ(PHOTOMETRIC_PALETTE, page.photometric);
    EXPECT_EQ(COMPRESSION_LZW, page.compression);
    EXPECT_EQ(PREDICTOR_HORIZONTAL, page.predictor);
    ASSERT_EQ(256u, page.red.size());
    // Entry 7 was {7, 3, 248} in the GIF's palette. White stands in its place in the page's map,
    // and the expected picture below gets the same change.
    EXPECT_EQ(65535, page.red[7]);
    EXPECT_EQ(65535, page.green[7]);
    EXPECT_EQ(65535, page.blue[7]);
    // A GIF carries no dots per inch, so the page gets 96, the value that a bitmap without a
    // resolution gets as well.
    EXPECT_EQ(96.0f, page.xResolution);
    std::vector<Rgb> shown = gif.globalPalette;
    shown[7] = WHITE;
    std::vector<std::vector<uint32_t>> rows;
    for (const auto& r : frame.rows)
        rows.emplace_back(r.begin(), r.end());
    EXPECT_EQ(Through(rows, shown), page.picture);
}

BmpImage RgbBmp(uint32_t width, uint32_t height, int32_t ppm) {
    BmpImage s;
    s.bitCount = 24;
    s.width = static_cast<int32_t>(width);
    s.height = static_cast<int32_t>(height);
    s.ppm = ppm;
    // Each pixel is one number, 0xRRGGBB, with a separate pattern call for each channel. The
    // resolution test takes it apart again in the order red, green, blue, which is the order of
    // the samples on the page.
    for (uint32_t y = 0; y < height; ++y) {
        s.rows.emplace_back();
        for (uint32_t x = 0; x < width; ++x)
            s.rows.back().push_back((Pattern(x, y) << 16) | (Pattern(x, y, 1) << 8) | Pattern(x, y, 2));
    }
    return s;
}

TEST(ImagePages, TwentyFourBitBitmapIsRgbWithItsResolution) {
    struct Case {
        int32_t ppm;
        float dpi;
    } cases[] = {{2835, 72.0f}, {0, 96.0f}};
    for (const Case& c : cases) {
        BmpImage bmp = RgbBmp(640, 5, c.ppm);
        Output out = AddToNewTiff(MakeBmp(bmp));
        ASSERT_EQ(1u, out.pages.size());
        const Page& page = out.pages[0];
        EXPECT_EQ(PHOTOMETRIC_RGB, page.photometric);
        EXPECT_EQ(3, page.samples);
        EXPECT_EQ(8, page.bitsPerSample);
        EXPECT_EQ(COMPRESSION_LZW, page.compression);
        EXPECT_EQ(PREDICTOR_HORIZONTAL, page.predictor);
        // 4 rows make 7680 bytes and a fifth would make 9600, above 8192. The page is 5 rows high,
        // so its last strip holds a single row.
        EXPECT_EQ(4u, page.rowsPerStrip); // 1920 bytes a row
        EXPECT_EQ(RESUNIT_INCH, page.resolutionUnit);
        EXPECT_EQ(c.dpi, page.xResolution);
        EXPECT_EQ(c.dpi, page.yResolution);
        Bytes expected;
        for (const auto& row : bmp.rows)
            for (uint32_t v : row)
                expected.insert(expected.end(), {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
        EXPECT_EQ(expected, page.decoded);
    }
}

TEST(ImagePages, PngResolutionReachesThePage) {
    PngImage png;
    png.width = png.height = 2;
    png.rows = {{1, 2}, {3, 4}};
    png.physUnit = PNG_RESOLUTION_METER;
    // 11811 pixels to the metre times 0.0254 is 299.9994. The comparison below is exact, so the
    // value has to be rounded to a whole 300 before it is stored.
    png.physX = png.physY = 11811;
    Output out = AddToNewTiff(MakePng(png));
    ASSERT_EQ(1u, out.pages.size());
    EXPECT_EQ(300.0f, out.pages[0].xResolution);
    EXPECT_EQ(300.0f, out.pages[0].yResolution);
}

TEST(ImagePages, ThirtyTwoBitBitmapWritesAlphaOnlyWhenItIsUsed) {
    BmpImage bmp;
    bmp.bitCount = 32;
    bmp.width = 3;
    bmp.height = 2;
    // The top byte, the alpha, is 0 in all six pixels. Taken as it stands that would make the
    // whole picture transparent, so it counts as unused and the page has three samples.
    bmp.rows = {{0x00102030, 0x00405060, 0x00708090}, {0x00A0B0C0, 0x00D0E0F0, 0x00010203}};
    Output opaque = AddToNewTiff(MakeBmp(bmp));
    ASSERT_EQ(1u, opaque.pages.size());
    EXPECT_EQ(3, opaque.pages[0].samples);

    // One pixel with an alpha other than 0 is enough to give the whole page a fourth sample. The
    // other five then keep their 0, as the expected bytes show.
    bmp.rows[1][2] = 0x7F010203;
    Output alpha = AddToNewTiff(MakeBmp(bmp));
    ASSERT_EQ(1u, alpha.pages.size());
    const Page& page = alpha.pages[0];
    EXPECT_EQ(4, page.samples);
    EXPECT_EQ(8, page.bitsPerSample);
    EXPECT_EQ(PHOTOMETRIC_RGB, page.photometric);
    EXPECT_FALSE(HasTag(page, TIFFTAG_EXTRASAMPLES));
    Bytes expected = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0, 0x70, 0x80, 0x90, 0,
                      0xA0, 0xB0, 0xC0, 0, 0xD0, 0xE0, 0xF0, 0, 0x01, 0x02, 0x03, 0x7F};
    EXPECT_EQ(expected, page.decoded);
}

TEST(ImagePages, OnlyTheListedTagsAreWritten) {
    // An 8-bit palette page carries both the predictor (317) and the colour map (320), which other
    // kinds of page lack. The whole list is compared, so an additional tag fails the test as much
    // as a missing one.
    Output out = AddToNewTiff(MakeBmp(PaletteBmp(8, 5, 5, {RED, GREEN, BLACK})));
    ASSERT_EQ(1u, out.pages.size());
    std::vector<uint16_t> expected = {256, 257, 258, 259, 262, 273, 274, 277, 278, 279, 282, 283, 284, 296, 317, 320};
    EXPECT_EQ(expected, out.pages[0].tags);
}

TEST(ImagePages, EveryGifFrameBecomesAPageInOrder) {
    GifImage gif;
    gif.width = 3;
    gif.height = 2;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    // A frame is filled with a single index, so the colour of a page tells which frame it came
    // from and a changed order shows.
    for (uint8_t v : {1, 2, 3}) {
        GifFrame frame;
        frame.rows.assign(2, std::vector<uint8_t>(3, v));
        gif.frames.push_back(frame);
    }
    Output out = AddToNewTiff(MakeGif(gif));
    EXPECT_NE(0, out.result);
    ASSERT_EQ(3u, out.pages.size());
    const Rgb colours[] = {RED, GREEN, WHITE};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(96.0f, out.pages[i].xResolution);
        EXPECT_EQ(96.0f, out.pages[i].yResolution);
        EXPECT_EQ(Picture(2, std::vector<Rgb>(3, colours[i])), out.pages[i].picture) << i;
    }
}

TEST(ImagePages, DamagedGifFrameIsWrittenAsFarAsItGoesAndReported) {
    GifImage gif;
    gif.width = 4;
    gif.height = 2;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame first, second;
    first.rows.assign(2, std::vector<uint8_t>(4, 1));
    second.rows.assign(2, std::vector<uint8_t>(4, 2));
    // The second frame breaks off after three of its eight pixels. The other five show the red of
    // the first frame, because a page is the screen as it stands after its frame and not the frame
    // alone.
    second.damageAfter = 3;
    gif.frames = {first, second};
    // Clears what an earlier conversion may have left, so that the warning read below comes from
    // this one.
    ResetImageWarning();
    Output out = AddToNewTiff(MakeGif(gif));
    EXPECT_NE(0, out.result);
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
    ASSERT_EQ(2u, out.pages.size());
    Picture second_shown = {{GREEN, GREEN, GREEN, RED}, {RED, RED, RED, RED}};
    EXPECT_EQ(second_shown, out.pages[1].picture);
}

// Screen 300 x 2: a first frame in 256 reds, then a second frame in 256 greens over the right half
// of the top row, so that the second picture shows more than 256 colours.
GifImage ManyColoursAnimation() {
    GifImage gif;
    gif.width = 300;
    gif.height = 2;
    // The bottom row runs through all 256 reds, and the second frame adds greens 100 to 249 in the
    // top row: 256 + 150 = 406 colours on one screen. The blue of 9 keeps the greens apart from
    // the reds.
    for (int i = 0; i < 256; ++i)
        gif.globalPalette.push_back(Rgb{uint8_t(i), 0, 0});
    GifFrame first, second;
    for (uint32_t y = 0; y < 2; ++y) {
        first.rows.emplace_back();
        for (uint32_t x = 0; x < 300; ++x)
            first.rows.back().push_back(static_cast<uint8_t>((x + y) % 256));
    }
    second.left = 150;
    second.width = 150;
    second.height = 1;
    for (int i = 0; i < 256; ++i)
        second.localPalette.push_back(Rgb{0, uint8_t(i), 9});
    second.rows = {std::vector<uint8_t>(150)};
    for (uint32_t x = 0; x < 150; ++x)
        second.rows[0][x] = static_cast<uint8_t>(x + 100);
    gif.frames = {first, second};
    return gif;
}

TEST(ImagePages, GifFrameOfMoreThan256ColoursBecomesAnExactRgbPage) {
    GifImage gif = ManyColoursAnimation();
    Output out = AddToNewTiff(MakeGif(gif));
    EXPECT_NE(0, out.result);
    ASSERT_EQ(2u, out.pages.size());
    // The first frame stays within 256 colours and keeps its palette page, so the choice is made
    // for each frame by itself.
    EXPECT_EQ(PHOTOMETRIC_PALETTE, out.pages[0].photometric);
    const Page& page = out.pages[1];
    EXPECT_EQ(PHOTOMETRIC_RGB, page.photometric);
    EXPECT_EQ(3, page.samples);
    EXPECT_EQ(8, page.bitsPerSample);
    EXPECT_EQ(COMPRESSION_LZW, page.compression);
    EXPECT_EQ(PREDICTOR_HORIZONTAL, page.predictor);
    Picture expected(2);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 300; ++x)
            expected[y].push_back(y == 0 && x >= 150 ? Rgb{0, uint8_t(x - 150 + 100), 9}
                                                     : Rgb{uint8_t((x + y) % 256), 0, 0});
    EXPECT_EQ(expected, page.picture);
}

TEST(ImagePages, GifFramesOfLargeCodeSizesGiveTheirPixels) {
    // Four colours need far smaller codes than these. LZW codes in a GIF start one bit wider than
    // the minimum size, so 9 starts at 10 bits and 11 at 12, the widest that the format allows.
    for (int minCodeSize : {9, 11}) {
        GifImage gif;
        gif.width = 30;
        gif.height = 20;
        gif.globalPalette = {BLACK, RED, GREEN, WHITE};
        GifFrame frame;
        frame.minCodeSize = minCodeSize;
        for (uint32_t y = 0; y < 20; ++y) {
            frame.rows.emplace_back();
            for (uint32_t x = 0; x < 30; ++x)
                frame.rows.back().push_back(static_cast<uint8_t>(x / 8 + y / 10) % 4);
        }
        gif.frames = {frame};
        ResetImageWarning();
        Output out = AddToNewTiff(MakeGif(gif));
        EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
        ASSERT_EQ(1u, out.pages.size()) << minCodeSize;
        Picture expected(20);
        const Rgb colours[] = {BLACK, RED, GREEN, WHITE};
        for (uint32_t y = 0; y < 20; ++y)
            for (uint32_t x = 0; x < 30; ++x)
                expected[y].push_back(colours[frame.rows[y][x]]);
        EXPECT_EQ(expected, out.pages[0].picture) << minCodeSize;
    }
}

// A TIFF written into memory that refuses every byte beyond a limit, as a full disk would.
class LimitedMemoryTiff : public fixtures::MemoryTiff {
public:
    // The test is on the end of a write: with a limit of 100, 20 bytes at 80 are taken and 20
    // bytes at 90 are refused. SIZE_MAX as the limit lets everything through.
    explicit LimitedMemoryTiff(size_t limit)
        : MemoryTiff({}, [limit](size_t at, const void*, size_t size) { return at + size > limit; }) {}
    // Starts from bytes written earlier, to read them back.
    explicit LimitedMemoryTiff(std::vector<uint8_t> bytes) : MemoryTiff(std::move(bytes)) {}
};

TEST(ImagePages, FrameThatFailsToEncodeEndsTheFileWithZeroAndKeepsTheEarlierPages) {
    // Frame 0 is nearly all unpainted screen and compresses to little; frame 1 is noise.
    GifImage gif;
    gif.width = gif.height = 200;
    for (int i = 0; i < 256; ++i)
        gif.globalPalette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    gif.globalPalette[255] = WHITE; // what the unpainted screen shows
    GifFrame small, noise;
    small.width = small.height = 2;
    small.rows = {{1, 2}, {3, 4}};
    noise.rows.resize(200);
    // A generator with a set start gives the same noise in each run. The top byte is used because
    // the low bits of such a generator repeat after a short cycle.
    uint32_t state = 3;
    for (auto& row : noise.rows)
        for (int x = 0; x < 200; ++x) {
            state = state * 1103515245u + 12345u;
            row.push_back(static_cast<uint8_t>(state >> 24));
        }
    gif.frames = {small, noise};
    Bytes file = MakeGif(gif);

    // A first run without a limit proves that the file converts as a whole and that its output is
    // large. The failure further down can then be put down to the limit.
    LimitedMemoryTiff unlimited(SIZE_MAX);
    TIFF* probe = unlimited.Open("w");
    ASSERT_TRUE(probe != nullptr);
    ASSERT_NE(0, AddImagePagesToTiff(probe, file.data(), static_cast<UINT>(file.size())));
    TIFFClose(probe);
    ASSERT_GT(unlimited.Bytes().size(), 40000u);

    // Room for the first page and a little of the second.
    Bytes single = MakeGif(GifImage{200, 200, gif.globalPalette, {small}});
    // Measures what the first page takes by itself, so that the limit follows the encoder's real
    // output and is not a guessed number.
    LimitedMemoryTiff first(SIZE_MAX);
    TIFF* one = first.Open("w");
    ASSERT_TRUE(one != nullptr);
    AddImagePagesToTiff(one, single.data(), static_cast<UINT>(single.size()));
    TIFFClose(one);

    // 3000 bytes beyond the first page let the second one begin but not end: its 40000 pixels of
    // noise hardly shrink.
    LimitedMemoryTiff limited(first.Bytes().size() + 3000);
    TIFF* out = limited.Open("w");
    ASSERT_TRUE(out != nullptr);
    EXPECT_EQ(0, AddImagePagesToTiff(out, file.data(), static_cast<UINT>(file.size())));
    // Copied before TIFFClose, which may still write what libtiff holds back. The copy is the
    // state that the converter itself left behind.
    std::vector<uint8_t> written = limited.Bytes();
    TIFFClose(out);

    // What was in the output when the call returned: the first page, complete, and nothing more.
    LimitedMemoryTiff copy(written);
    TIFF* in = copy.Open("r");
    ASSERT_TRUE(in != nullptr);
    EXPECT_EQ(1, TIFFNumberOfDirectories(in));
    Page page = ReadPage(in, written, 0);
    TIFFClose(in);
    ASSERT_EQ(200u, page.picture.size());
    // Index 4 is the last pixel of the 2 by 2 frame, and the far corner is screen that no frame
    // painted. The two together show that the first page is there from its first rows to its last.
    EXPECT_EQ(gif.globalPalette[4], page.picture[1][1]);
    EXPECT_EQ(WHITE, page.picture[199][199]);
}

TEST(ImagePages, CutOffPngGivesThePageAndTheWarning) {
    PngImage png;
    png.width = 200;
    png.height = 200;
    // Noise hardly compresses, so half of the file still holds about half of the rows. The page
    // keeps its full 200 * 200 samples, and its first row must be the PNG's own.
    uint32_t state = 5;
    for (uint32_t y = 0; y < png.height; ++y) {
        png.rows.emplace_back();
        for (uint32_t x = 0; x < png.width; ++x) {
            state = state * 1103515245u + 12345u;
            png.rows.back().push_back(static_cast<uint8_t>(state >> 24));
        }
    }
    Bytes file = MakePng(png);
    file.resize(file.size() / 2);
    ResetImageWarning();
    Output out = AddToNewTiff(file);
    EXPECT_NE(0, out.result);
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
    ASSERT_EQ(1u, out.pages.size());
    ASSERT_EQ(200u * 200u, out.pages[0].decoded.size());
    EXPECT_TRUE(std::equal(png.rows[0].begin(), png.rows[0].end(), out.pages[0].decoded.begin()));
}

// Adds a file that gives one page of the given size, with the given warning.
Output AddOnePage(const Bytes& file, int warning, uint32_t width, uint32_t height) {
    ResetImageWarning();
    Output out = AddToNewTiff(file);
    EXPECT_NE(0, out.result);
    EXPECT_EQ(warning, GetImageWarning());
    // A function that returns a value cannot use ASSERT, so the count is an EXPECT and the page is
    // touched only after a check of its own. Callers that read the page check the count again.
    EXPECT_EQ(1u, out.pages.size());
    if (!out.pages.empty()) {
        EXPECT_EQ(width, out.pages[0].width);
        EXPECT_EQ(height, out.pages[0].height);
    }
    return out;
}

// Half a BMP or a GIF gives its page (the rows that arrived, the rest left blank) and the damage
// warning; a BMP cut inside its header gives no page.
TEST(ImagePages, CutBmpAndGifGiveThePageAndTheWarning) {
    BmpImage bmp = RgbBmp(40, 30, 0);
    Bytes halfBmp = MakeBmp(bmp);
    halfBmp.resize(halfBmp.size() / 2);
    GifImage gif;
    gif.width = 40;
    gif.height = 30;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame first, second;
    for (uint32_t y = 0; y < 30; ++y) {
        first.rows.emplace_back();
        for (uint32_t x = 0; x < 40; ++x)
            first.rows.back().push_back(Pattern(x, y) % 4);
    }
    second.rows = std::vector<std::vector<uint8_t>>(30, std::vector<uint8_t>(40, 2));
    // Two frames go in, but one page is expected: the second frame is lost with the cut half and
    // adds no page.
    gif.frames = {first, second};
    Bytes halfGif = MakeGif(gif);
    halfGif.resize(halfGif.size() / 2);
    for (const Bytes& file : {halfBmp, halfGif}) {
        SCOPED_TRACE(file[0]);
        AddOnePage(file, IMAGE_WARNING_DAMAGED_DATA, 40, 30);
    }
    Bytes cutHeader = MakeBmp(bmp);
    // 14 bytes are the bitmap's file header; 30 more fall short of the 40 bytes of the standard
    // information header, so the picture's size and format cannot be relied on.
    cutHeader.resize(14 + 30);
    Output none = AddToNewTiff(cutHeader);
    EXPECT_EQ(0, none.result);
    EXPECT_TRUE(none.pages.empty());
}

// Sparse pictures that are valid: a run-length BMP whose rows end early, a small GIF frame on a
// large screen. Within the unbounded decoded size, neither is refused for its size.
TEST(ImagePages, SparseImagesBecomePages) {
    BmpImage bmp = PaletteBmp(8, 3000, 3000, {WHITE, RED});
    bmp.compression = 1;
    bmp.rows.clear();
    // A row is four bytes: a run of one pixel of index 1, then the mark for the end of the line.
    // With the closing 0, 1 for the end of the bitmap, 3000 * 4 + 2 = 12002 bytes stand for 9
    // million pixels, and those not named stay at index 0, white.
    for (int y = 0; y < 3000; ++y)
        bmp.rawBits.insert(bmp.rawBits.end(), {1, 1, 0, 0});
    bmp.rawBits.insert(bmp.rawBits.end(), {0, 1});
    GifImage gif;
    gif.width = gif.height = 3000;
    gif.globalPalette = {WHITE, RED};
    GifFrame frame;
    frame.top = 2999;
    frame.width = frame.height = 1;
    frame.rows = {{1}};
    gif.frames = {frame};
    for (const Bytes& file : {MakeBmp(bmp), MakeGif(gif)}) {
        SCOPED_TRACE(file[0]);
        Output out = AddOnePage(file, IMAGE_WARNING_NONE, 3000, 3000);
        ASSERT_EQ(1u, out.pages.size());
        ASSERT_EQ(3000u, out.pages[0].picture.size());
        EXPECT_EQ(RED, out.pages[0].picture[2999][0]); // the bitmap's first row is the bottom row
        EXPECT_EQ(WHITE, out.pages[0].picture[2999][1]);
    }
}

TEST(ImagePages, DataThatDoesNotDecodeGivesNoPage) {
    Bytes png = MakePng(PngImage{2, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, -1, 0, 0, {{1, 2}}});
    Bytes pngWithOtherFirstByte = png;
    pngWithOtherFirstByte[0] = 'x';
    // In order: a GIF signature with no screen after it, a bitmap cut after five bytes, the start
    // of a TIFF, which is not among the formats taken, a single byte, and a PNG with its first
    // byte changed.
    const Bytes cases[] = {Bytes{'G', 'I', 'F', '8', '9', 'a', 'n', 'o', 't'}, Bytes{'B', 'M', 1, 2, 3},
                           Bytes{'I', 'I', 42, 0}, Bytes{'B'}, pngWithOtherFirstByte};
    for (const Bytes& data : cases) {
        Output out = AddToNewTiff(data);
        EXPECT_EQ(0, out.result);
        EXPECT_TRUE(out.pages.empty());
    }
    // The same PNG with its own first byte does convert, so the signature alone caused the refusal
    // above.
    Output real = AddToNewTiff(png);
    EXPECT_NE(0, real.result);
    EXPECT_EQ(0, AddImagePagesToTiff(nullptr, nullptr, 0));
}

// Tiny files whose headers declare gigapixel images are refused before their memory is taken: no
// data of that size could fill them.
TEST(ImagePages, DeclaredSizeBeyondWhatTheDataCanHoldIsRefused) {
    GifImage gif;
    gif.width = 65535;
    gif.height = 31000;
    gif.globalPalette = {BLACK, WHITE};
    GifFrame frame;
    frame.width = frame.height = 1;
    frame.rows = {{1}};
    gif.frames = {frame};
    BmpImage bmp;
    // 40000 * 40000 pixels of 3 bytes would take 4.8 GB, while the file brings 16 bytes of pixel
    // data.
    bmp.width = bmp.height = 40000;
    bmp.bitCount = 24;
    bmp.rawBits = Bytes(16, 0x80);
    PngImage png;
    png.width = png.height = 1;
    png.colorType = PNG_COLOR_TYPE_RGB;
    png.rows = {{1, 2, 3}};
    const Bytes cases[] = {MakeGif(gif), MakeBmp(bmp), WithPngHeaderSize(MakePng(png), 46000, 46000)};
    for (const Bytes& data : cases) {
        ASSERT_LT(data.size(), 200u);
        // The peak is measured and not the current use, because memory taken and given back within
        // the call can still raise it. Even at one byte a pixel, the GIF's 2 billion pixels would
        // be about 30 times the 64 MB allowed.
        const SIZE_T before = fixtures::PeakWorkingSet();
        Output out = AddToNewTiff(data);
        EXPECT_EQ(0, out.result) << data.size();
        EXPECT_LT(fixtures::PeakWorkingSet(), before + 64 * 1024 * 1024) << data.size();
    }
}

TEST(ImagePages, BrightnessIsTheMeanOfTheComponents) {
    // The means are 10 for dark and 60 for light, and the result is the first minus the second: 50
    // one way, -50 the other. The fourth byte of the odd colour, 200, must not count, or its mean
    // would be 67 and not 0.
    RGBQUAD dark{10, 10, 10, 0}, light{30, 60, 90, 0}, odd{1, 1, 0, 200};
    EXPECT_EQ(50, ComparePaletteBrightness(&light, &dark));
    EXPECT_EQ(-50, ComparePaletteBrightness(&dark, &light));
    EXPECT_EQ(0, ComparePaletteBrightness(&odd, &odd));
    EXPECT_EQ(-10, ComparePaletteBrightness(&odd, &dark)); // (1 + 1 + 0) / 3 is 0
}

TEST(ImagePages, WriteFailsWithoutAnImageOrAWritableFile) {
    fixtures::TempFolder folder;
    std::wstring path = folder.Path(L"in.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, {fixtures::TiffPage()}));
    TIFF* readOnly = fixtures::OpenWithLibtiff(path, "r");
    ASSERT_TRUE(readOnly != nullptr);
    CxImage image;
    EXPECT_FALSE(WriteImageAsTiffPage(&image, readOnly));
    // The image now has pixels, so the second refusal can come only from the TIFF, which is open
    // for reading.
    ASSERT_TRUE(image.Create(8, 8, 24));
    EXPECT_FALSE(WriteImageAsTiffPage(&image, readOnly));
    TIFFClose(readOnly);
}

} // namespace
