/*
 * Each test builds a TIFF in a temporary folder, opens it as the engine does, runs the per-page
 * set-up and compares the fields left in the T2P state. Ordinary pages are written through libtiff
 * and go through SetUpFirstPage, which returns a copy of the state that outlives the file.
 * Old-style JPEG pages are laid out byte by byte and keep their input open, because the header
 * built for them belongs to that input. Set-up runs page after page on one shared state, so some
 * tests check what an earlier page leaves behind. Two tests call the clamp and the restart
 * arithmetic directly.
 */
#include "engine/PageParameters.h"

#include "engine/OjpegHeaderWriter.h"
#include "engine/TiffOpenW.h"
#include "engine/TiffPageTable.h"

#include "tests/engine/OjpegTestFiles.h"
#include "tests/support/TiffFixtures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using fixtures::RawTiffBuilder;
using fixtures::TempFolder;
using fixtures::TiffPage;
using ojpeg::Input;

namespace {

// Works on its own copy of the page. The callback replaces any extraTags already set and does not
// add to them.
TiffPage WithTags(TiffPage page, std::function<void(TIFF*)> tags) {
    page.extraTags = std::move(tags);
    return page;
}

// The set-up of one page of a file written with these pages.
struct SetUpResult {
    // Stays false when the file could not be written or opened, or has too few pages. A page that
    // the set-up refuses still counts as opened; its refusal shows in state.error_flag.
    bool opened = false;
    T2P state{};
};

// The page index counts from 0, and the pages before it are set up first on the same state, so the
// result can hold values carried over from them.
SetUpResult SetUpFirstPage(const std::vector<TiffPage>& pages, int page = 0) {
    // Declared before the input, so it is destroyed after it and the folder outlives the open
    // file.
    TempFolder temp;
    std::wstring path = temp.Path(L"page.tif");
    SetUpResult result;
    if (!fixtures::WriteTiff(path, pages))
        return result;
    Input input(path);
    if (!input.Opened() || input.pageCount <= page)
        return result;
    // Goes through the pages in order and does not jump to the wanted one: with page 1, page 0 is
    // set up first and its leftovers stay visible to the test.
    for (int i = 0; i <= page; ++i)
        input.SetUpPage(i);
    result.opened = true;
    // A member-by-member copy, so its pointers still refer to memory of the input, which ends with
    // this function. The pointers cleared below would otherwise dangle; tests that need the header
    // or the tile table hold an Input of their own.
    result.state = *input.t2p;
    result.state.ojpeg_header = nullptr; // released with the input
    result.state.tiff_pages = nullptr;
    result.state.tiff_tiles = nullptr;
    return result;
}

// The limit is 20 dots per inch, with 20 itself kept. One low value clears both directions, so a
// page never ends up with a resolution in one direction alone.
TEST(PageParameters, ResolutionInDotsPerInchWithLowValuesCleared) {
    struct Case {
        float x, y;
        uint16_t unit;
        bool hasX;
        float expectX, expectY;
    };
    // 100 per centimetre becomes 100 × 2.54 = 254 per inch, and a page without a unit keeps its
    // 72. 300 by 10 gives 0 by 0, and so does a page whose horizontal resolution tag is absent.
    const Case cases[] = {
        {300, 300, RESUNIT_INCH, true, 300, 300}, {100, 100, RESUNIT_CENTIMETER, true, 254, 254},
        {72, 72, RESUNIT_NONE, true, 72, 72},     {300, 10, RESUNIT_INCH, true, 0, 0},
        {19.9f, 300, RESUNIT_INCH, true, 0, 0},   {20, 20, RESUNIT_INCH, true, 20, 20},
        {300, 300, RESUNIT_INCH, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The callback holds its own copy of the case and runs later, when SetUpFirstPage writes
        // the file.
        TiffPage page = WithTags(TiffPage{}, [c](TIFF* tif) {
            if (c.hasX)
                TIFFSetField(tif, TIFFTAG_XRESOLUTION, c.x);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, c.y);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, c.unit);
        });
        SetUpResult r = SetUpFirstPage({page});
        ASSERT_TRUE(r.opened);
        EXPECT_FLOAT_EQ(r.state.x_resolution, c.expectX) << c.x << " " << c.y << " unit " << c.unit;
        EXPECT_FLOAT_EQ(r.state.y_resolution, c.expectY) << c.x << " " << c.y << " unit " << c.unit;
    }
}

// NaN compares false with every number, so a plain "less than 20" check would let it through. The
// clamp has to count it as too low and clear the good 300 beside it as well.
TEST(PageParameters, ClampTakesValuesThatDoNotCompareAsTooLow) {
    T2P state{};
    state.x_resolution = std::nanf("");
    state.y_resolution = 300;
    ClampLowResolution(&state);
    EXPECT_EQ(state.x_resolution, 0.0f);
    EXPECT_EQ(state.y_resolution, 0.0f);
    // The state is used again with the lowest accepted value and a different one beside it: both
    // must come through unchanged, and the two directions need not match.
    state.x_resolution = 20;
    state.y_resolution = 600;
    ClampLowResolution(&state);
    EXPECT_EQ(state.x_resolution, 20.0f);
    EXPECT_EQ(state.y_resolution, 600.0f);
}

TEST(PageParameters, ColourSpaceAndSampleConversionByPhotometric) {
    // libtiff takes this tag as a count and an array, so the address of the captured code serves
    // as an array of one entry.
    auto extra = [](uint16_t code) { return [code](TIFF* tif) { TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &code); }; };
    auto colorMap = [](TIFF* tif) {
        // One run of 256 entries each for red, green and blue, because libtiff reads 2 to the
        // power of the bit depth from each pointer, here for 8 bits.
        static uint16_t map[256 * 3] = {};
        TIFFSetField(tif, TIFFTAG_COLORMAP, map, map + 256, map + 512);
    };
    struct Case {
        const char* name;
        uint16_t photometric, samples, bits;
        // An empty function means that the page needs no tags beyond the fixture's own.
        std::function<void(TIFF*)> tags;
        uint32_t colorSpace, conversion;
        // Equal to the photometric written in each row: the set-up reports its decision through
        // the colour space and the conversion, and leaves this field as read.
        uint16_t photometricAfter;
        int errorFlag;
    };
    // A refused page can still have a colour space: RGB with one sample ends as COLOR_RGB with the
    // error flag set, while the mask and the refused separated pages stay at 0. The palette row
    // combines two flags in one value. CIELAB needs a conversion for its signed a and b samples,
    // which ICCLAB stores unsigned.
    const Case cases[] = {
        {"bilevel", PHOTOMETRIC_MINISWHITE, 1, 1, nullptr, COLOR_BILEVEL, 0, PHOTOMETRIC_MINISWHITE, 0},
        {"grey", PHOTOMETRIC_MINISBLACK, 1, 8, nullptr, COLOR_GRAY, 0, PHOTOMETRIC_MINISBLACK, 0},
        {"rgb", PHOTOMETRIC_RGB, 3, 8, nullptr, COLOR_RGB, 0, PHOTOMETRIC_RGB, 0},
        {"rgba unassociated", PHOTOMETRIC_RGB, 4, 8, extra(EXTRASAMPLE_UNASSALPHA), COLOR_RGB, CONVERT_UNASSOC_ALPHA,
         PHOTOMETRIC_RGB, 0},
        {"rgba associated", PHOTOMETRIC_RGB, 4, 8, extra(EXTRASAMPLE_ASSOCALPHA), COLOR_RGB, CONVERT_ASSOC_ALPHA,
         PHOTOMETRIC_RGB, 0},
        {"rgb and unspecified", PHOTOMETRIC_RGB, 4, 8, extra(EXTRASAMPLE_UNSPECIFIED), COLOR_RGB, 0, PHOTOMETRIC_RGB,
         0},
        {"rgb one sample", PHOTOMETRIC_RGB, 1, 8, nullptr, COLOR_RGB, 0, PHOTOMETRIC_RGB, 1},
        {"palette", PHOTOMETRIC_PALETTE, 1, 8, colorMap, COLOR_RGB | COLOR_PALETTE, 0, PHOTOMETRIC_PALETTE, 0},
        {"cmyk", PHOTOMETRIC_SEPARATED, 4, 8, nullptr, COLOR_CMYK, 0, PHOTOMETRIC_SEPARATED, 0},
        {"cielab", PHOTOMETRIC_CIELAB, 3, 8, nullptr, COLOR_LAB, CONVERT_LAB_SIGNED, PHOTOMETRIC_CIELAB, 0},
        {"icclab", PHOTOMETRIC_ICCLAB, 3, 8, nullptr, COLOR_LAB, 0, PHOTOMETRIC_ICCLAB, 0},
        {"mask", PHOTOMETRIC_MASK, 1, 1, nullptr, 0, 0, PHOTOMETRIC_MASK, 1},
        {"cmyk with three samples", PHOTOMETRIC_SEPARATED, 3, 8, nullptr, 0, 0, PHOTOMETRIC_SEPARATED, 1},
        {"other inkset", PHOTOMETRIC_SEPARATED, 4, 8, [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_INKSET, 2); }, 0, 0,
         PHOTOMETRIC_SEPARATED, 1},
    };
    for (const Case& c : cases) {
        TiffPage page;
        page.photometric = c.photometric;
        page.samplesPerPixel = c.samples;
        page.bitsPerSample = c.bits;
        page.extraTags = c.tags;
        SetUpResult r = SetUpFirstPage({page});
        // Holds for the refused rows too, since the file itself opens; the fields are then
        // compared whether or not the page was accepted.
        ASSERT_TRUE(r.opened) << c.name;
        EXPECT_EQ(r.state.color_space, c.colorSpace) << c.name;
        EXPECT_EQ(r.state.sample_conversion, c.conversion) << c.name;
        EXPECT_EQ(r.state.photometric, c.photometricAfter) << c.name;
        EXPECT_EQ(r.state.error_flag, c.errorFlag) << c.name;
    }
}

// The ExtraSamples tag makes the difference: the table above has four RGB samples with an
// unspecified extra one, and that page stays RGB. Without the tag the fourth sample counts as a
// colour, and the page is set up as CMYK with no conversion flag.
TEST(PageParameters, RgbWithFourSamplesAndNoExtraSamplesIsInverseCmyk) {
    TiffPage page;
    page.photometric = PHOTOMETRIC_RGB;
    page.samplesPerPixel = 4;
    SetUpResult r = SetUpFirstPage({page});
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.state.color_space, static_cast<uint32_t>(COLOR_CMYK));
    EXPECT_EQ(r.state.sample_conversion, 0u);
    EXPECT_EQ(r.state.error_flag, 0);
}

TEST(PageParameters, PassThroughByCompressionAndLayout) {
    struct Case {
        const char* name;
        uint16_t compression, photometric, samples, bits;
        uint32_t rowsPerStrip;
        uint32_t transfer, output;
    };
    // All pages are 48 rows high, so 16 rows per strip gives three strips and 8 gives six; 0
    // leaves one strip. A single deflate strip is one complete zlib stream and can be copied as it
    // is, but six separate streams cannot simply be joined into one, so that page is re-encoded.
    // JPEG strips are copied even when there are several.
    const Case cases[] = {
        {"jpeg ycbcr strips", COMPRESSION_JPEG, PHOTOMETRIC_YCBCR, 3, 8, 16, MODE_RAW_COPY, OUTPUT_JPEG},
        {"deflate one strip", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 1, 8, 0, MODE_RAW_COPY,
         OUTPUT_DEFLATE},
        {"deflate strips", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, 1, 8, 8, MODE_REENCODE, OUTPUT_NONE},
        {"group 4", COMPRESSION_CCITTFAX4, PHOTOMETRIC_MINISWHITE, 1, 1, 0, MODE_REENCODE, OUTPUT_GROUP4},
        {"bilevel deflate one strip", COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISWHITE, 1, 1, 0, MODE_RAW_COPY,
         OUTPUT_GROUP4},
        {"lzw", COMPRESSION_LZW, PHOTOMETRIC_RGB, 3, 8, 0, MODE_REENCODE, OUTPUT_NONE},
    };
    for (const Case& c : cases) {
        TiffPage page;
        page.width = 64;
        page.length = 48;
        page.compression = c.compression;
        page.photometric = c.photometric;
        page.samplesPerPixel = c.samples;
        page.bitsPerSample = c.bits;
        page.rowsPerStrip = c.rowsPerStrip;
        // A setting of libtiff's JPEG codec, not a tag stored in the file: the rows handed over
        // are RGB, and the codec converts them to YCbCr as it compresses.
        if (c.compression == COMPRESSION_JPEG)
            page.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB); };
        SetUpResult r = SetUpFirstPage({page});
        ASSERT_TRUE(r.opened) << c.name;
        EXPECT_EQ(r.state.transfer_mode, c.transfer) << c.name;
        EXPECT_EQ(r.state.out_compression, c.output) << c.name;
        EXPECT_EQ(r.state.compression, c.compression) << c.name;
        // The colour space already names the result, RGB, although the stored samples are YCbCr;
        // the conversion flag records the step between the two.
        if (c.compression == COMPRESSION_JPEG) {
            EXPECT_EQ(r.state.color_space, static_cast<uint32_t>(COLOR_RGB));
            EXPECT_EQ(r.state.sample_conversion, static_cast<uint32_t>(CONVERT_YCBCR_TO_RGB));
        }
    }
}

// Shows the order inside the set-up. The second page is refused after its compression was read but
// before its photometric and resolution were, so those two still describe the first page. The
// transfer mode and the conversion flags are reset early and carry nothing over.
TEST(PageParameters, EarlyFailureKeepsThePreviousPagesPhotometricAndResolution) {
    TiffPage jpeg;
    jpeg.width = 64;
    jpeg.length = 48;
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.photometric = PHOTOMETRIC_YCBCR;
    jpeg.samplesPerPixel = 3;
    jpeg.extraTags = [](TIFF* tif) {
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    };
    TiffPage deep;
    deep.bitsPerSample = 16;
    deep.compression = COMPRESSION_LZW;
    // Page 1 is the one examined; page 0 runs first and supplies the YCbCr and 300 dpi values
    // expected below.
    SetUpResult r = SetUpFirstPage({jpeg, deep}, 1);
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.state.error_flag, 1);
    EXPECT_EQ(r.state.compression, COMPRESSION_LZW);
    EXPECT_EQ(r.state.photometric, PHOTOMETRIC_YCBCR);
    EXPECT_FLOAT_EQ(r.state.x_resolution, 300.0f);
    EXPECT_FLOAT_EQ(r.state.y_resolution, 300.0f);
    EXPECT_EQ(r.state.transfer_mode, static_cast<uint32_t>(MODE_REENCODE));
    EXPECT_EQ(r.state.sample_conversion, 0u);
}

// The refusal comes late, when raw copy and JPEG output are already chosen. A caller must
// therefore look at error_flag first, because the transfer mode alone does not say that the page
// can be used.
TEST(PageParameters, SeparatePlanesOfAJpegPageFailAfterThePassThroughWasChosen) {
    TiffPage page;
    page.width = 64;
    page.length = 48;
    page.compression = COMPRESSION_JPEG;
    page.photometric = PHOTOMETRIC_RGB;
    page.samplesPerPixel = 3;
    page.planar = PLANARCONFIG_SEPARATE;
    SetUpResult r = SetUpFirstPage({page});
    ASSERT_TRUE(r.opened);
    EXPECT_EQ(r.state.error_flag, 1);
    EXPECT_EQ(r.state.sample_conversion, static_cast<uint32_t>(CONVERT_INTERLEAVE));
    EXPECT_EQ(r.state.transfer_mode, static_cast<uint32_t>(MODE_RAW_COPY));
    EXPECT_EQ(r.state.out_compression, static_cast<uint32_t>(OUTPUT_JPEG));
}

TEST(PageParameters, TileGridWithPartialEdges) {
    struct Case {
        uint32_t width, length;
        uint32_t across, down, edgeWidth, edgeLength;
    };
    // 1000 = 3 × 256 + 232 makes four columns with a last one 232 wide, and 700 = 2 × 256 + 188
    // makes three rows. For 1024 by 768 the division is exact, and an edge size of 0 means that
    // the last tile is a full one.
    const Case cases[] = {{1000, 700, 4, 3, 232, 188}, {1024, 768, 4, 3, 0, 0}};
    for (const Case& c : cases) {
        TiffPage page;
        page.width = c.width;
        page.length = c.length;
        page.tileWidth = 256;
        page.tileLength = 256;
        TempFolder temp;
        std::wstring path = temp.Path(L"tiled.tif");
        ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
        // Opened here and not through SetUpFirstPage, which clears the tile table in the state it
        // returns.
        Input input(path);
        ASSERT_TRUE(input.Opened());
        input.SetUpPage(0);
        // Indexed by page. The reference points into the input's state, so it is valid only while
        // the input lives.
        const T2P_TILE_TABLE& tiles = input.t2p->tiff_tiles[0];
        EXPECT_EQ(tiles.tiles_across, c.across) << c.width;
        EXPECT_EQ(tiles.tiles_down, c.down) << c.width;
        EXPECT_EQ(tiles.edge_tile_width, c.edgeWidth) << c.width;
        EXPECT_EQ(tiles.edge_tile_length, c.edgeLength) << c.width;
    }
}

// Old-style JPEG pages -----------------------------------------------------------

std::vector<uint8_t> HeaderOf(const T2P* t2p) {
    // No header gives an empty vector. Otherwise the bytes are copied, so a test can keep one
    // page's header and compare it after setting up the next.
    if (!t2p->ojpeg_header)
        return {};
    return std::vector<uint8_t>(t2p->ojpeg_header, t2p->ojpeg_header + t2p->ojpeg_header_length);
}

// Counts segments by walking from one to the next, so a table byte that happens to equal the code
// is not counted. The header must begin with the two-byte start marker, which is skipped.
size_t CountMarkers(const std::vector<uint8_t>& header, uint8_t code) {
    size_t count = 0, k = 2;
    while (k + 4 <= header.size()) {
        if (header[k + 1] == code)
            ++count;
        // The scan header is the last segment with a length to follow; the check comes after the
        // count, so it can be counted itself.
        if (header[k + 1] == 0xDA)
            break;
        // The stored length is big-endian and includes its own two bytes but not the marker, hence
        // the 2 added. A quantisation segment of length 0x43 = 67 moves the walk on by 69 bytes.
        k += (header[k + 2] << 8 | header[k + 3]) + 2u;
    }
    return count;
}

// Writes the layouts as the pages of one file and opens it. The input is declared after the
// folder, so it is released first. It stays null when the file cannot be written, which is why
// tests check the pointer before Opened().
struct OjpegInput {
    TempFolder temp;
    std::vector<ojpeg::Page> pages;
    std::unique_ptr<Input> input;
    explicit OjpegInput(const std::vector<ojpeg::PageLayout>& layouts) {
        RawTiffBuilder builder;
        for (const auto& layout : layouts)
            pages.push_back(ojpeg::AddPage(builder, layout));
        std::wstring path = temp.Path(L"ojpeg.tif");
        if (fixtures::WriteFileBytes(path, builder.Build()))
            input.reset(new Input(path));
    }
};

// The default sampling of 2 by 2 makes MCUs 16 rows high, so rowsPerStrip must be a multiple of
// 16, or 0 for one strip.
ojpeg::PageLayout Ojpeg640x480(uint32_t rowsPerStrip) {
    ojpeg::PageLayout layout;
    layout.jpeg.width = 640;
    layout.jpeg.height = 480;
    layout.rowsPerStrip = rowsPerStrip;
    return layout;
}

TEST(OjpegHeader, BaselineYCbCrInOneStrip) {
    OjpegInput file({Ojpeg640x480(0)});
    ASSERT_TRUE(file.input && file.input->Opened());
    file.input->SetUpPage(0);
    const T2P* t2p = file.input->t2p;
    EXPECT_EQ(t2p->error_flag, 0);
    EXPECT_EQ(t2p->transfer_mode, static_cast<uint32_t>(MODE_RAW_COPY));
    EXPECT_EQ(t2p->out_compression, static_cast<uint32_t>(OUTPUT_JPEG));
    std::vector<uint8_t> header = HeaderOf(t2p);
    // Start marker and frame header, 2 + 19 = 21 bytes. The height comes before the width: 0x01E0
    // = 480, 0x0280 = 640. The first component has sampling 2 by 2, the others 1 by 1, and each
    // names the quantisation table of its own index.
    const std::vector<uint8_t> start = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80,
                                        0x03, 0x00, 0x22, 0x00, 0x01, 0x11, 0x01, 0x02, 0x11, 0x02};
    const std::vector<uint8_t> end = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x00, 0x00,
                                      0x01, 0x11, 0x02, 0x11, 0x00, 0x3F, 0x00};
    // Keeps the slices taken below from both ends within the header.
    ASSERT_GT(header.size(), start.size() + end.size());
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.begin() + start.size()), start);
    EXPECT_EQ(std::vector<uint8_t>(header.end() - end.size(), header.end()), end);
    // One quantisation table per component, even though the last two have the same contents.
    // Huffman tables are written once per pair in use: DC and AC for component 0, and one more
    // pair shared by components 1 and 2. A single strip needs no restart interval.
    EXPECT_EQ(CountMarkers(header, 0xDB), 3u);
    EXPECT_EQ(CountMarkers(header, 0xC4), 4u);
    EXPECT_EQ(CountMarkers(header, 0xDD), 0u);
    // The tables are the page's own, as its file offsets give them.
    const auto& parts = file.pages[0].parts;
    // The 21 bytes of the expected start are followed by the first table segment, whose marker,
    // length and table id take 5 bytes before the 64 values.
    std::vector<uint8_t> firstTable(header.begin() + 21 + 5, header.begin() + 21 + 5 + 64);
    EXPECT_EQ(firstTable, parts.quantisation[0]);
}

// Each strip was coded on its own, so the decoder has to reset its DC prediction where strips
// meet. One strip of 16 rows is one row of MCUs, 640 / 16 = 40 = 0x28 of them.
TEST(OjpegHeader, SeveralStripsGetARestartIntervalOfOneStrip) {
    OjpegInput file({Ojpeg640x480(16)});
    ASSERT_TRUE(file.input && file.input->Opened());
    file.input->SetUpPage(0);
    std::vector<uint8_t> header = HeaderOf(file.input->t2p);
    const std::vector<uint8_t> restart = {0xFF, 0xDD, 0x00, 0x04, 0x00, 0x28};
    auto at = std::search(header.begin(), header.end(), restart.begin(), restart.end());
    // The search result must be checked before the distance is measured from it; that distance is
    // the 6 bytes of this segment plus the 14 of a scan header for three components.
    ASSERT_NE(at, header.end());
    // Right before the scan header.
    EXPECT_EQ(header.end() - at, static_cast<long>(restart.size() + 14));
}

TEST(OjpegHeader, GreyPageHasOneTableOfEachKind) {
    ojpeg::PageLayout layout;
    // The layout still asks for 2 by 2 sampling, but WithRestarts forces 1 by 1 for a grey page,
    // which the sampling byte below confirms.
    layout.jpeg.components = 1;
    OjpegInput file({layout});
    ASSERT_TRUE(file.input && file.input->Opened());
    file.input->SetUpPage(0);
    std::vector<uint8_t> header = HeaderOf(file.input->t2p);
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(CountMarkers(header, 0xDB), 1u);
    EXPECT_EQ(CountMarkers(header, 0xC4), 2u);
    EXPECT_EQ(header[13], 0x11); // sampling byte of the one component
    const std::vector<uint8_t> end = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(header.end() - end.size(), header.end()), end);
}

// A refused page does not clear the header of the page before it. A header that is present may
// thus belong to an earlier page, and error_flag has to be read along with it.
TEST(OjpegHeader, MissingJpegProcLeavesTheEarlierPagesHeader) {
    ojpeg::PageLayout good = Ojpeg640x480(0);
    ojpeg::PageLayout missing = good;
    missing.jpegProc = false;
    OjpegInput file({good, missing});
    ASSERT_TRUE(file.input && file.input->Opened());
    ASSERT_EQ(file.input->pageCount, 2);
    file.input->SetUpPage(0);
    std::vector<uint8_t> first = HeaderOf(file.input->t2p);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(file.input->t2p->error_flag, 0);
    file.input->SetUpPage(1);
    EXPECT_EQ(file.input->t2p->error_flag, 1);
    EXPECT_EQ(HeaderOf(file.input->t2p), first);
    // The table step called directly on the same state also reports failure, as 0.
    EXPECT_EQ(t2p_process_ojpeg_tables(file.input->t2p, file.input->tif), 0);
}

TEST(OjpegHeader, MalformedTablesAreRefusedWithoutOverrunningTheHeader) {
    // Code counts adding up to 4080 values: two such DC tables cannot fit in 2048 bytes.
    std::vector<uint8_t> huge(16, 0xFF);
    // Adds the 16 × 255 = 4080 values that the counts announce, so the table is complete in the
    // file and its size alone is the reason for refusal.
    huge.resize(16 + 16 * 255, 0x01);
    ojpeg::PageLayout tooLong = Ojpeg640x480(0);
    // Used for each of the three components in place of the encoder's DC table.
    tooLong.dcOverride = huge;
    // No table tags at all.
    ojpeg::PageLayout missingTables = Ojpeg640x480(0);
    missingTables.tables = false;
    for (const ojpeg::PageLayout& layout : {tooLong, missingTables}) {
        OjpegInput file({layout});
        ASSERT_TRUE(file.input && file.input->Opened());
        file.input->SetUpPage(0);
        EXPECT_EQ(file.input->t2p->error_flag, 1);
        // With no earlier page in the file there is nothing to leave behind, so the pointer stays
        // null. The raw copy mode is set all the same.
        EXPECT_EQ(file.input->t2p->ojpeg_header, nullptr);
        EXPECT_EQ(file.input->t2p->transfer_mode, static_cast<uint32_t>(MODE_RAW_COPY));
    }
}

// A grey lossless old-style JPEG page of 40 by 30 in one strip, with one quantisation
// and one DC table of its own; predictors and point transform as given (empty: none).
std::vector<uint8_t> LosslessOjpegFile(const std::vector<uint16_t>& predictors,
                                       const std::vector<uint16_t>& pointTransforms, std::vector<uint8_t>* q,
                                       std::vector<uint8_t>* dc) {
    RawTiffBuilder builder;
    q->resize(64);
    // Runs from 1 to 64, so a shifted or dropped byte shows in the comparison. Both tables are
    // handed back for the caller to build its expected header.
    for (size_t i = 0; i < q->size(); ++i)
        (*q)[i] = static_cast<uint8_t>(i + 1);
    *dc = std::vector<uint8_t>(16, 0);
    (*dc)[1] = 2; // two codes of length 2
    // The values belonging to those two codes, which makes the table 16 + 2 = 18 bytes long.
    dc->insert(dc->end(), {4, 6});
    const uint32_t qAt = builder.AddData(*q), dcAt = builder.AddData(*dc);
    // Filler, not real coded data: the tests using this file check the header and do not decode
    // the strip. The data goes in before the directory, which needs its offsets.
    const uint32_t strip = builder.AddData(std::vector<uint8_t>(100, 0x55));
    builder.AddDirectory();
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {40});
    builder.AddLong(TIFFTAG_IMAGELENGTH, {30});
    builder.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_OJPEG});
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    builder.AddLong(TIFFTAG_STRIPOFFSETS, {strip});
    builder.AddShort(TIFFTAG_SAMPLESPERPIXEL, {1});
    builder.AddLong(TIFFTAG_ROWSPERSTRIP, {30});
    builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {100});
    builder.AddShort(TIFFTAG_JPEGPROC, {JPEGPROC_LOSSLESS});
    // An empty list leaves the tag out altogether, which differs from a tag holding 0.
    if (!predictors.empty())
        builder.AddShort(TIFFTAG_JPEGLOSSLESSPREDICTORS, predictors);
    if (!pointTransforms.empty())
        builder.AddShort(TIFFTAG_JPEGPOINTTRANSFORM, pointTransforms);
    builder.AddLong(TIFFTAG_JPEGQTABLES, {qAt});
    builder.AddLong(TIFFTAG_JPEGDCTABLES, {dcAt});
    return builder.Build();
}

TEST(OjpegHeader, LosslessPageHasItsProcessPredictorAndPointTransform) {
    std::vector<uint8_t> q, dc;
    TempFolder temp;
    std::wstring path = temp.Path(L"lossless.tif");
    // The point transform 0x12 has bits set above the low four, so the test can tell that they are
    // dropped: the scan header ends in 0x02.
    ASSERT_TRUE(fixtures::WriteFileBytes(path, LosslessOjpegFile({7}, {0x12}, &q, &dc)));
    Input input(path);
    ASSERT_TRUE(input.Opened());
    input.SetUpPage(0);
    EXPECT_EQ(input.t2p->error_flag, 0);
    // The frame marker is 0xC3, for the lossless process, with height 0x1E = 30 and width 0x28 =
    // 40. The quantisation segment that follows has length 0x43 = 2 + 1 + 64.
    std::vector<uint8_t> expected = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x0B, 0x08, 0x00, 0x1E, 0x00,
                                     0x28, 0x01, 0x00, 0x11, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    expected.insert(expected.end(), q.begin(), q.end());
    expected.insert(expected.end(), {0xFF, 0xC4, 0x00, 0x15, 0x00}); // 19 + 2 values; no AC tables
    expected.insert(expected.end(), dc.begin(), dc.end());
    // Table byte c × 16; then the predictor, 0 and the point transform's low four bits.
    expected.insert(expected.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x07, 0x00, 0x02});
    // Compares the whole header, so the order of the segments and the absence of any others are
    // checked too.
    EXPECT_EQ(HeaderOf(input.t2p), expected);
}

TEST(OjpegHeader, LosslessPageWithoutPredictorsOrPointTransformHasNoHeader) {
    struct Case {
        std::vector<uint16_t> predictors, pointTransforms;
    };
    // Each case leaves out one of the two tags. The first still has a point transform of 0, so a
    // zero value counts as present and it is the lack of predictors that refuses the page.
    for (const Case& c : {Case{{}, {0}}, Case{{1}, {}}}) {
        std::vector<uint8_t> q, dc;
        TempFolder temp;
        std::wstring path = temp.Path(L"lossless.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, LosslessOjpegFile(c.predictors, c.pointTransforms, &q, &dc)));
        Input input(path);
        ASSERT_TRUE(input.Opened());
        input.SetUpPage(0);
        EXPECT_EQ(input.t2p->error_flag, 1) << c.predictors.size();
        EXPECT_EQ(input.t2p->ojpeg_header, nullptr) << c.predictors.size();
        EXPECT_EQ(input.t2p->transfer_mode, static_cast<uint32_t>(MODE_RAW_COPY));
    }
}

TEST(OjpegHeader, RestartIntervalArithmetic) {
    EXPECT_EQ(OjpegRestartInterval(640, 16, 2, 2), 40);
    EXPECT_EQ(OjpegRestartInterval(2480, 16, 2, 1), 310);
    EXPECT_EQ(OjpegRestartInterval(100, 0, 1, 1), 0);
    // Only the low 16 bits are kept.
    EXPECT_EQ(OjpegRestartInterval(8 * 65536 + 8, 8, 1, 1), 1);
}

} // namespace
