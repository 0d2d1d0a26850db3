#include "imaging/Image.h"
#include "services/ImageWarning.h"
#include "tests/support/ImageFixtures.h"

#include <gtest/gtest.h>

using namespace imagefix;

namespace {

const Rgb BLACK{0, 0, 0}, RED{255, 0, 0}, GREEN{0, 255, 0}, WHITE{255, 255, 255}, BLUE{0, 0, 255}, YELLOW{255, 255, 0};

// Destroy drops the picture of an earlier call, so one image can serve for several frames in turn.
// The frame number has to be set before Decode, which has no parameter for it. The result is false
// for a frame the file does not have, and the truncation test uses that to end its loop.
bool DecodeFrame(CxImage& image, const Bytes& file, long frame) {
    image.Destroy();
    image.SetFrame(frame);
    return image.Decode(file.data(), static_cast<DWORD>(file.size()), CXIMAGE_FORMAT_GIF);
}

// The outer vector holds the rows, so the result is indexed [y][x], although width comes first in
// the parameters.
std::vector<std::vector<uint8_t>> Fill(int width, int height, uint8_t value) {
    return std::vector<std::vector<uint8_t>>(height, std::vector<uint8_t>(width, value));
}

// The picture of a decoded frame as colours, top row first.
std::vector<std::vector<Rgb>> Picture(CxImage& image) {
    // Colours are collected rather than indices, so two pictures compare equal even if their
    // palettes are arranged differently.
    std::vector<std::vector<Rgb>> rows(image.GetHeight());
    for (DWORD y = 0; y < image.GetHeight(); ++y)
        for (DWORD x = 0; x < image.GetWidth(); ++x)
            rows[y].push_back(ColourAt(image, x, y));
    return rows;
}

TEST(GifDecoder, SingleFrameKeepsIndicesPaletteAndTransparentIndex) {
    GifImage gif;
    gif.width = 5;
    gif.height = 3;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame frame;
    frame.transIndex = 2;
    frame.rows = {{0, 1, 2, 3, 0}, {1, 2, 3, 0, 1}, {2, 3, 0, 1, 2}};
    gif.frames = {frame};
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(1, image.GetNumFrames());
    EXPECT_EQ(4, image.GetBpp());
    EXPECT_EQ(4u, image.GetNumColors());
    EXPECT_EQ(2, image.GetTransIndex());
    EXPECT_EQ(96, image.GetXDPI());
    EXPECT_EQ(96, image.GetYDPI());
    for (DWORD y = 0; y < 3; ++y)
        for (DWORD x = 0; x < 5; ++x)
            EXPECT_EQ(frame.rows[y][x], IndexAt(image, x, y));
}

TEST(GifDecoder, DepthFollowsTheColourTableSize) {
    struct Case {
        size_t entries;
        WORD bpp;
    } cases[] = {{2, 1}, {4, 4}, {8, 4}, {16, 4}, {32, 8}, {256, 8}};
    for (const Case& c : cases) {
        GifImage gif;
        gif.width = 9;
        gif.height = 2;
        for (size_t i = 0; i < c.entries; ++i)
            gif.globalPalette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
        GifFrame frame;
        frame.rows = {{0, 1, 0, 1, 1, 1, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 0}};
        frame.rows[1][8] = static_cast<uint8_t>(c.entries - 1);
        gif.frames = {frame};
        CxImage image;
        ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0)) << c.entries;
        EXPECT_EQ(c.bpp, image.GetBpp()) << c.entries;
        EXPECT_EQ(c.entries, image.GetNumColors());
        EXPECT_EQ(c.entries - 1, IndexAt(image, 8, 1));
        EXPECT_EQ(1u, IndexAt(image, 3, 0));
    }
}

TEST(GifDecoder, InterlacedRowsLandInPictureOrder) {
    GifImage gif;
    gif.width = 3;
    gif.height = 11;
    for (uint8_t i = 0; i < 16; ++i)
        gif.globalPalette.push_back(Rgb{i, uint8_t(i * 16), 7});
    GifFrame frame;
    frame.interlaced = true;
    for (uint8_t y = 0; y < 11; ++y)
        frame.rows.push_back({y, uint8_t(15 - y), y});
    gif.frames = {frame};
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    for (DWORD y = 0; y < 11; ++y) {
        EXPECT_EQ(y, IndexAt(image, 0, y));
        EXPECT_EQ(15 - y, IndexAt(image, 1, y));
    }
}

// Screen 4 x 4: frame 0 all red; frame 1 a green 2 x 2 square at (1, 1); frame 2 a white pixel
// at (0, 0). What frame 2 shows depends on how frame 1 is disposed.
GifImage ThreeFrames(int disposalOfSecond) {
    GifImage gif;
    gif.width = 4;
    gif.height = 4;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame first, second, third;
    first.rows = Fill(4, 4, 1);
    second.left = second.top = 1;
    second.width = second.height = 2;
    second.rows = Fill(2, 2, 2);
    second.disposal = disposalOfSecond;
    third.width = third.height = 1;
    third.rows = Fill(1, 1, 3);
    gif.frames = {first, second, third};
    return gif;
}

TEST(GifDecoder, FramesAreComposedOnTheScreenAsAViewerShowsThem) {
    struct Case {
        int disposal;
        Rgb squareInThirdFrame;
    } cases[] = {{0, GREEN}, {1, GREEN}, {2, WHITE}, {3, RED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposal);
        Bytes file = MakeGif(ThreeFrames(c.disposal));
        CxImage image;
        ASSERT_TRUE(DecodeFrame(image, file, 0));
        EXPECT_EQ(3, image.GetNumFrames());
        EXPECT_EQ(4u, image.GetWidth());
        EXPECT_TRUE(ColourAt(image, 2, 2) == RED);
        ASSERT_TRUE(DecodeFrame(image, file, 1));
        EXPECT_EQ(4u, image.GetWidth());
        EXPECT_TRUE(ColourAt(image, 0, 0) == RED);
        EXPECT_TRUE(ColourAt(image, 1, 1) == GREEN);
        EXPECT_TRUE(ColourAt(image, 2, 2) == GREEN);
        EXPECT_TRUE(ColourAt(image, 3, 3) == RED);
        ASSERT_TRUE(DecodeFrame(image, file, 2));
        EXPECT_TRUE(ColourAt(image, 0, 0) == WHITE);
        EXPECT_TRUE(ColourAt(image, 1, 1) == c.squareInThirdFrame);
        EXPECT_TRUE(ColourAt(image, 3, 0) == RED);
        // The frames are numbered from 0, so 3 is one past the last and must be refused.
        EXPECT_FALSE(DecodeFrame(image, file, 3));

        // Asking for a frame directly gives the same picture as getting there frame by frame.
        CxImage direct, stepwise;
        // No call for frames 0 and 1 comes before this one, so their drawing and disposal must
        // take place within it.
        ASSERT_TRUE(DecodeFrame(direct, file, 2));
        DecodeFrame(stepwise, file, 0);
        DecodeFrame(stepwise, file, 1);
        DecodeFrame(stepwise, file, 2);
        EXPECT_EQ(Picture(stepwise), Picture(direct));
    }
}

TEST(GifDecoder, TransparentPixelsShowWhatLiesBeneath) {
    GifImage gif;
    gif.width = 3;
    gif.height = 1;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame first, second;
    first.rows = {{1, 2, 3}};
    second.transIndex = 0;
    second.rows = {{0, 3, 0}};
    gif.frames = {first, second};
    Bytes file = MakeGif(gif);
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, file, 0));
    ASSERT_TRUE(DecodeFrame(image, file, 1));
    EXPECT_EQ(0, image.GetTransIndex());
    EXPECT_TRUE(ColourAt(image, 0, 0) == RED);
    EXPECT_TRUE(ColourAt(image, 1, 0) == WHITE);
    EXPECT_TRUE(ColourAt(image, 2, 0) == WHITE);
}

TEST(GifDecoder, ScreenLeftUnpaintedIsTransparentOrWhite) {
    GifImage gif;
    gif.width = 3;
    gif.height = 2;
    gif.globalPalette = {BLACK, RED, GREEN, Rgb{250, 250, 240}};
    GifFrame small;
    small.width = small.height = 1;
    small.rows = {{1}};
    gif.frames = {small};
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(3u, image.GetWidth());
    EXPECT_EQ(2u, image.GetHeight());
    EXPECT_EQ(1u, IndexAt(image, 0, 0));
    EXPECT_EQ(5u, image.GetNumColors()); // white added to the table
    EXPECT_TRUE(ColourAt(image, 2, 1) == WHITE);

    gif.frames[0].transIndex = 2;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(4u, image.GetNumColors());
    EXPECT_EQ(2u, IndexAt(image, 2, 1));
}

TEST(GifDecoder, LocalColourTableGainsTheEarlierColours) {
    GifImage gif;
    gif.width = 3;
    gif.height = 1;
    gif.globalPalette = {BLACK, RED};
    GifFrame first, second;
    first.rows = {{1, 1, 1}};
    second.width = 1;
    second.localPalette = {BLUE, YELLOW};
    second.transIndex = 2; // beyond the table: the added colour must not take it
    second.rows = {{0}};
    gif.frames = {first, second};
    Bytes file = MakeGif(gif);
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, file, 0));
    ASSERT_TRUE(DecodeFrame(image, file, 1));
    EXPECT_EQ(4, image.GetBpp());
    EXPECT_EQ(2, image.GetTransIndex());
    EXPECT_TRUE(ColourAt(image, 0, 0) == BLUE);
    EXPECT_EQ(3u, IndexAt(image, 1, 0));
    EXPECT_TRUE(ColourAt(image, 2, 0) == RED);
}

// Screen 3 x 2 painted by a first frame in the global table's colours; a second frame, 1 x 1 at
// the top left, brings a full local table of other colours. The frame's table leaves no room for
// the colours beneath, so the picture takes a palette of its own colours, or true colour.
GifImage FullLocalTableOverScreen(size_t screenColours) {
    GifImage gif;
    gif.width = 3;
    gif.height = 2;
    for (size_t i = 0; i < 256; ++i)
        gif.globalPalette.push_back(Rgb{uint8_t(i), 10, 20});
    GifFrame first, second;
    first.rows = {{0, 1, 2}, {3, 4, 5}};
    for (size_t i = 0; i < 6; ++i)
        first.rows[i / 3][i % 3] = static_cast<uint8_t>(i < screenColours ? i : 0);
    second.width = second.height = 1;
    for (int i = 0; i < 256; ++i)
        second.localPalette.push_back(Rgb{uint8_t(i), 200, 100});
    second.rows = {{255}};
    gif.frames = {first, second};
    return gif;
}

// Frame 1 covers one pixel with entry 255 of its local table and leaves five of the first frame's
// colours in view. Together they are 6, so a new palette of just these fits in 4 bits, though the
// two tables hold 512 colours.
TEST(GifDecoder, ScreenBeyondTheFramesTableKeepsEveryColourExact) {
    Bytes file = MakeGif(FullLocalTableOverScreen(6));
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, file, 0));
    ASSERT_TRUE(DecodeFrame(image, file, 1));
    EXPECT_EQ(4, image.GetBpp()); // 6 colours shown
    EXPECT_EQ(6u, image.GetNumColors());
    EXPECT_EQ(-1, image.GetTransIndex());
    EXPECT_TRUE(ColourAt(image, 0, 0) == (Rgb{255, 200, 100}));
    EXPECT_TRUE(ColourAt(image, 1, 0) == (Rgb{1, 10, 20}));
    EXPECT_TRUE(ColourAt(image, 2, 1) == (Rgb{5, 10, 20}));
}

TEST(GifDecoder, ScreenOfMoreThan256ColoursComesInTrueColour) {
    // 300 x 1: a first frame of 256 colours, a second of 256 others over its right part.
    GifImage gif;
    gif.width = 300;
    gif.height = 1;
    for (int i = 0; i < 256; ++i)
        gif.globalPalette.push_back(Rgb{uint8_t(i), 0, 0});
    GifFrame first, second;
    first.rows = {std::vector<uint8_t>(300)};
    for (int x = 0; x < 300; ++x)
        first.rows[0][x] = static_cast<uint8_t>(x % 256);
    second.left = 150;
    second.width = 150;
    second.transIndex = 7; // shows the first frame through
    for (int i = 0; i < 256; ++i)
        second.localPalette.push_back(Rgb{0, uint8_t(i), 50});
    second.rows = {std::vector<uint8_t>(150)};
    for (int x = 0; x < 150; ++x)
        second.rows[0][x] = static_cast<uint8_t>(x == 20 ? 7 : x);
    gif.frames = {first, second};
    Bytes file = MakeGif(gif);
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, file, 0));
    EXPECT_EQ(8, image.GetBpp());
    ASSERT_TRUE(DecodeFrame(image, file, 1));
    ASSERT_EQ(24, image.GetBpp());
    EXPECT_EQ(-1, image.GetTransIndex());
    for (DWORD x = 0; x < 300; ++x) {
        const bool beneath = x < 150 || second.rows[0][x - 150] == 7;
        Rgb expected = beneath ? Rgb{uint8_t(x % 256), 0, 0} : Rgb{0, uint8_t(x - 150), 50};
        EXPECT_TRUE(ColourAt(image, x, 0) == expected) << x;
    }
}

TEST(GifDecoder, FramesAreClippedToTheScreen) {
    GifImage gif;
    gif.width = 2;
    gif.height = 2;
    gif.globalPalette = {BLACK, RED};
    GifFrame frame;
    frame.left = 1;
    frame.width = 3;
    frame.height = 3;
    frame.rows = Fill(3, 3, 1);
    frame.rows[0][0] = 0;
    gif.frames = {frame};
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(2u, image.GetWidth());
    EXPECT_EQ(2u, image.GetHeight());
    EXPECT_TRUE(ColourAt(image, 0, 0) == WHITE); // left of the frame: unpainted
    EXPECT_TRUE(ColourAt(image, 1, 0) == BLACK);
    EXPECT_TRUE(ColourAt(image, 1, 1) == RED);
}

TEST(GifDecoder, StringsRunningPastTheRightEdgeAreClipped) {
    // Screen 5 x 3; the frame starts at column 3 and is 6 wide, so most of each row lies beyond
    // the screen. A uniform frame is coded as ever longer strings, which cross the edge; clipped,
    // nothing spills into the next row's left columns, nor past the screen on the bottom row.
    GifImage gif;
    gif.width = 5;
    gif.height = 3;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame frame;
    frame.left = 3;
    frame.width = 6;
    frame.height = 3;
    frame.rows = Fill(6, 3, 1);
    gif.frames = {frame};
    Bytes file = MakeGif(gif);
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, file, 0));
    for (DWORD y = 0; y < 3; ++y) {
        for (DWORD x = 0; x < 5; ++x)
            EXPECT_TRUE(ColourAt(image, x, y) == (x >= 3 ? RED : WHITE)) << x << "," << y;
    }
}

TEST(GifDecoder, MinimumCodeSizesAbove8AreDecoded) {
    for (int minCodeSize : {9, 10, 11}) {
        SCOPED_TRACE(minCodeSize);
        GifImage gif;
        gif.width = 40;
        gif.height = 30;
        for (int i = 0; i < 256; ++i)
            gif.globalPalette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        GifFrame frame;
        frame.minCodeSize = minCodeSize;
        for (uint32_t y = 0; y < 30; ++y) {
            frame.rows.emplace_back();
            for (uint32_t x = 0; x < 40; ++x)
                frame.rows.back().push_back(y < 10 ? 7 : Pattern(x / 3, y / 4));
        }
        gif.frames = {frame};
        ResetImageWarning();
        CxImage image;
        ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
        EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
        EXPECT_EQ(8, image.GetBpp());
        for (DWORD y = 0; y < 30; ++y)
            for (DWORD x = 0; x < 40; ++x)
                ASSERT_EQ(frame.rows[y][x], IndexAt(image, x, y)) << x << "," << y;
    }
}

TEST(GifDecoder, ValuesBeyondTheColourTableShowBlack) {
    GifImage gif;
    gif.width = 3;
    gif.height = 1;
    gif.globalPalette = {RED, GREEN, BLUE, WHITE};
    GifFrame frame;
    frame.minCodeSize = 10;
    frame.codes = {1, 256, 1000};
    gif.frames = {frame};
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_TRUE(ColourAt(image, 0, 0) == GREEN);
    EXPECT_TRUE(ColourAt(image, 1, 0) == BLACK);
    EXPECT_TRUE(ColourAt(image, 2, 0) == BLACK);
}

TEST(GifDecoder, MinimumCodeSizeThatNoCodeCanCarryIsDamage) {
    for (int minCodeSize : {0, 12, 255}) {
        SCOPED_TRACE(minCodeSize);
        GifImage gif;
        gif.width = 3;
        gif.height = 1;
        gif.globalPalette = {BLACK, RED, GREEN, WHITE};
        GifFrame frame;
        frame.rows = {{1, 1, 1}};
        gif.frames = {frame};
        Bytes file = MakeGif(gif);
        // The minimum code size byte follows the 13-byte header, the table and the descriptor.
        ASSERT_EQ(2, file[13 + 12 + 10]);
        file[13 + 12 + 10] = static_cast<uint8_t>(minCodeSize);
        ResetImageWarning();
        CxImage image;
        ASSERT_TRUE(DecodeFrame(image, file, 0));
        EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
        EXPECT_TRUE(ColourAt(image, 1, 0) == WHITE); // nothing drawn
    }
}

TEST(GifDecoder, ScreenOfSizeZeroTakesTheFirstFrame) {
    GifImage gif;
    gif.width = 0;
    gif.height = 0;
    gif.globalPalette = {BLACK, RED};
    GifFrame frame;
    frame.width = 3;
    frame.height = 2;
    frame.rows = Fill(3, 2, 1);
    gif.frames = {frame};
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(3u, image.GetWidth());
    EXPECT_EQ(2u, image.GetHeight());
    EXPECT_TRUE(ColourAt(image, 2, 1) == RED);
}

TEST(GifDecoder, CodeEqualToTheNextSlotIsOrdinaryData) {
    GifImage gif;
    gif.width = 3;
    gif.height = 1;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame frame;
    frame.codes = {1, 6}; // 6 is the slot being defined: "1 1", so the row is 1 1 1
    gif.frames = {frame};
    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
    for (DWORD x = 0; x < 3; ++x)
        EXPECT_EQ(1u, IndexAt(image, x, 0));
}

TEST(GifDecoder, CodeBeyondTheTableIsDamageReportedWithFrameZero) {
    GifImage gif;
    gif.width = 4;
    gif.height = 2;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame first, second;
    first.rows = Fill(4, 2, 1);
    second.rows = Fill(4, 2, 2);
    second.damageAfter = 3; // the code must fit the code width: next slot 8, width 4, code 9
    gif.frames = {first, second};
    Bytes file = MakeGif(gif);

    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, file, 0));
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
    EXPECT_EQ(2, image.GetNumFrames());
    ASSERT_TRUE(DecodeFrame(image, file, 1));
    // The pixels before the bad code are drawn; the rest shows the first frame.
    EXPECT_TRUE(ColourAt(image, 0, 0) == GREEN);
    EXPECT_TRUE(ColourAt(image, 2, 0) == GREEN);
    EXPECT_TRUE(ColourAt(image, 3, 0) == RED);
    EXPECT_TRUE(ColourAt(image, 3, 1) == RED);
}

TEST(GifDecoder, DamagedFirstFrameKeepsWhatWasDecoded) {
    GifImage gif;
    gif.width = 3;
    gif.height = 2;
    gif.globalPalette = {BLACK, RED, GREEN, WHITE};
    GifFrame frame;
    frame.transIndex = 0;
    frame.rows = Fill(3, 2, 2);
    frame.damageAfter = 4;
    gif.frames = {frame};
    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
    EXPECT_EQ(2u, IndexAt(image, 0, 1));
    EXPECT_EQ(0u, IndexAt(image, 1, 1)); // never drawn: the transparent index
}

TEST(GifDecoder, DamageInRowsBelowTheScreenIsReportedToo) {
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        GifImage gif;
        gif.width = 3;
        gif.height = 2;
        gif.globalPalette = {BLACK, RED, GREEN, WHITE};
        GifFrame frame;
        frame.height = 5;
        frame.interlaced = interlaced;
        frame.rows = Fill(3, 5, 1);
        frame.damageAfter = 13; // the last pixels come after every row on the screen
        gif.frames = {frame};
        ResetImageWarning();
        CxImage image;
        ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
        EXPECT_EQ(IMAGE_WARNING_DAMAGED_DATA, GetImageWarning());
        EXPECT_EQ(2u, image.GetHeight());
        EXPECT_TRUE(ColourAt(image, 2, 1) == RED);
    }
}

TEST(GifDecoder, RefusesWhatHoldsNoPicture) {
    GifImage noFrames;
    noFrames.globalPalette = {BLACK, WHITE};
    GifImage huge;
    huge.width = huge.height = 65535;
    huge.globalPalette = {BLACK, WHITE};
    GifFrame tiny;
    tiny.width = tiny.height = 1;
    tiny.rows = {{1}};
    huge.frames = {tiny};
    GifImage zeroScreenHugeFrame = huge;
    zeroScreenHugeFrame.width = zeroScreenHugeFrame.height = 0;
    zeroScreenHugeFrame.frames[0].left = zeroScreenHugeFrame.frames[0].top = 65000;
    zeroScreenHugeFrame.frames[0].width = zeroScreenHugeFrame.frames[0].height = 60000;
    for (const GifImage& gif : {noFrames, huge, zeroScreenHugeFrame}) {
        CxImage image;
        EXPECT_FALSE(DecodeFrame(image, MakeGif(gif), 0));
        EXPECT_FALSE(image.IsValid());
    }
    CxImage image;
    Bytes text = {'G', 'I', 'F', ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(DecodeFrame(image, text, 0));
}

TEST(GifDecoder, TruncatedOrScrambledFilesAreHandledSafely) {
    GifImage gif = ThreeFrames(3);
    gif.frames[1].interlaced = true;
    gif.frames[2].localPalette = {BLUE, YELLOW, RED, WHITE};
    Bytes whole = MakeGif(gif);
    ASSERT_EQ(0x2C, whole[25]); // the first image descriptor
    for (size_t n = 0; n < whole.size(); ++n) {
        Bytes part(whole.begin(), whole.begin() + n);
        CxImage image;
        for (long f = 0; f < 3 && DecodeFrame(image, part, f); ++f)
            EXPECT_EQ(4u, image.GetWidth());
    }
    uint32_t state = 12345;
    for (int round = 0; round < 300; ++round) {
        Bytes bad = whole;
        for (int k = 0; k < 4; ++k) {
            state = state * 1103515245u + 12345u;
            bad[(state >> 8) % bad.size()] = static_cast<uint8_t>(state >> 24);
        }
        // The screen's size and the first frame's, which set the picture's size, stay as they
        // were: scrambled, they make pictures of hundreds of millions of pixels, legal but slow.
        const size_t sizeBytes[] = {6, 7, 8, 9, 30, 31, 32, 33};
        for (size_t at : sizeBytes)
            bad[at] = whole[at];
        // The screen's size is kept, so every frame that decodes has it, and no more frames turn up
        // than the file had.
        CxImage image;
        for (long f = 0; f < 3 && DecodeFrame(image, bad, f); ++f) {
            EXPECT_EQ(4u, image.GetWidth()) << "round " << round;
            EXPECT_EQ(gif.height, image.GetHeight()) << "round " << round;
            EXPECT_LE(image.GetNumFrames(), 3) << "round " << round;
        }
    }
}

// A file that ends early, in a frame's data or between its blocks, gives the frames it holds, drawn
// as far as their data goes, and reports the damage: frames after the cut may be lost.
TEST(GifDecoder, CutFilesReportDamage) {
    GifImage gif = ThreeFrames(0);
    gif.width = gif.height = 40;
    gif.frames[0].rows.clear();
    for (uint32_t y = 0; y < 40; ++y) {
        gif.frames[0].rows.emplace_back();
        for (uint32_t x = 0; x < 40; ++x)
            gif.frames[0].rows.back().push_back(Pattern(x, y) % 4);
    }
    const Bytes whole = MakeGif(gif);
    GifImage firstOnly = gif;
    firstOnly.frames.resize(1);
    const size_t secondAt = MakeGif(firstOnly).size() - 1; // where the trailer of a one-frame file is
    const size_t firstDataAt = 13 + 12 + 10;
    struct Case {
        const char* name;
        size_t size;
        long frames;
        int warning;
    } cases[] = {
        {"whole", whole.size(), 3, IMAGE_WARNING_NONE},
        {"without its trailer", whole.size() - 1, 3, IMAGE_WARNING_DAMAGED_DATA},
        {"in the first frame's data", (firstDataAt + secondAt) / 2, 1, IMAGE_WARNING_DAMAGED_DATA},
        {"after the first frame", secondAt, 1, IMAGE_WARNING_DAMAGED_DATA},
        {"in the second frame's descriptor", secondAt + 5, 1, IMAGE_WARNING_DAMAGED_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes part(whole.begin(), whole.begin() + c.size);
        ResetImageWarning();
        CxImage image;
        ASSERT_TRUE(DecodeFrame(image, part, 0));
        EXPECT_EQ(c.warning, GetImageWarning());
        EXPECT_EQ(c.frames, image.GetNumFrames());
        EXPECT_EQ(40u, image.GetWidth());
        EXPECT_EQ(40u, image.GetHeight());
        EXPECT_EQ(gif.frames[0].rows[0][1], IndexAt(image, 1, 0));
    }
    // Past the cut, the first frame's rows show the unpainted screen (white).
    const Bytes half(whole.begin(), whole.begin() + (firstDataAt + secondAt) / 2);
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, half, 0));
    EXPECT_TRUE(ColourAt(image, 39, 39) == WHITE);
}

// The screen is described by its header alone: a small frame on a large screen is a valid picture,
// taken as long as its decoded size is within the unbounded size.
TEST(GifDecoder, SmallFrameOnALargeScreenDecodes) {
    GifImage gif;
    gif.width = gif.height = 3000;
    gif.globalPalette = {BLACK, RED};
    GifFrame frame;
    frame.left = frame.top = 10;
    frame.width = frame.height = 2;
    frame.rows = Fill(2, 2, 1);
    gif.frames = {frame};
    ResetImageWarning();
    CxImage image;
    ASSERT_TRUE(DecodeFrame(image, MakeGif(gif), 0));
    EXPECT_EQ(IMAGE_WARNING_NONE, GetImageWarning());
    EXPECT_EQ(3000u, image.GetWidth());
    EXPECT_EQ(3000u, image.GetHeight());
    EXPECT_TRUE(ColourAt(image, 11, 11) == RED);
    EXPECT_TRUE(ColourAt(image, 12, 12) == WHITE);
}

} // namespace
