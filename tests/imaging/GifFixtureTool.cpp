// GIF files for tests/scripts/reader_fidelity.sh, which merges them and checks every page against
// ImageMagick's own decoding: files that few writers make (minimum code sizes above 8, frames
// running past the screen's right edge in long strings, animations whose pictures show more than
// 256 colours). Runs only when that script asks for it.
#include "tests/support/ImageFixtures.h"
#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace imagefix;

namespace {

std::vector<Rgb> Ramp(uint8_t green, uint8_t blue) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 256; ++i)
        palette.push_back(Rgb{uint8_t(i), green, uint8_t(blue ^ i)});
    return palette;
}

// Bands of one value as wide as a few strings, then a pattern that repeats less.
GifFrame Banded(uint16_t width, uint16_t height, uint32_t seed) {
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    for (uint32_t y = 0; y < height; ++y) {
        frame.rows.emplace_back();
        for (uint32_t x = 0; x < width; ++x)
            frame.rows.back().push_back(y < height / 2 ? static_cast<uint8_t>(x / 9 + seed)
                                                       : Pattern(x / 2, y / 3, seed));
    }
    return frame;
}

GifImage LargeCodeSize(int minCodeSize) {
    GifImage gif;
    gif.width = 64;
    gif.height = 48;
    gif.globalPalette = Ramp(90, 30);
    gif.frames = {Banded(64, 48, 3)};
    gif.frames[0].minCodeSize = minCodeSize;
    return gif;
}

// Frames that start near the right edge and run far past it, over every row, the bottom one too.
GifImage Overhang() {
    GifImage gif;
    gif.width = 40;
    gif.height = 30;
    gif.globalPalette = Ramp(200, 0);
    GifFrame background = Banded(40, 30, 1);
    GifFrame wide;
    wide.left = 33;
    wide.top = 4;
    wide.width = 60;
    wide.height = 26;
    wide.rows.assign(26, std::vector<uint8_t>(60, 250));
    gif.frames = {background, wide};
    return gif;
}

// A picture of 200 colours, then a frame in 256 other colours over part of it (more than 256
// together), then, on the screen put back as it was, a small frame in a third table of 256 entries
// (within 256 colours together, though not beside the table), then a frame whose table has room.
GifImage ManyColours() {
    GifImage gif;
    gif.width = 96;
    gif.height = 64;
    gif.globalPalette = Ramp(0, 0);
    GifFrame first;
    first.rows.resize(64);
    for (uint32_t y = 0; y < 64; ++y)
        for (uint32_t x = 0; x < 96; ++x)
            first.rows[y].push_back(static_cast<uint8_t>((x + 96 * y) % 200));
    GifFrame second = Banded(48, 40, 5);
    second.left = 40;
    second.top = 10;
    second.localPalette = Ramp(255, 128);
    second.transIndex = 17;
    second.disposal = 3;
    GifFrame third;
    third.left = third.top = 2;
    third.width = third.height = 4;
    third.rows.assign(4, std::vector<uint8_t>{1, 2, 3, 4});
    third.localPalette = Ramp(60, 60);
    third.disposal = 1;
    GifFrame fourth;
    fourth.width = fourth.height = 1;
    fourth.rows = {{9}};
    fourth.localPalette = {Rgb{1, 2, 3}, Rgb{4, 5, 6}};
    fourth.transIndex = 0;
    gif.frames = {first, second, third, fourth};
    return gif;
}

TEST(DISABLED_GifFixtureTool, WritesGifsForTheReaderComparison) {
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VARNOLT_GIF_FIXTURE_DIR", folder, MAX_PATH))
        GTEST_SKIP();
    const std::wstring out = std::wstring(folder) + L"\\";
    for (int size : {9, 10, 11})
        ASSERT_TRUE(fixtures::WriteFileBytes(out + L"codesize" + std::to_wstring(size) + L".gif",
                                             MakeGif(LargeCodeSize(size))));
    ASSERT_TRUE(fixtures::WriteFileBytes(out + L"overhang.gif", MakeGif(Overhang())));
    ASSERT_TRUE(fixtures::WriteFileBytes(out + L"many_colours.gif", MakeGif(ManyColours())));
}

} // namespace
