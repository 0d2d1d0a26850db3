#include "engine/MergeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <zlib.h>

#include "engine/TiffOpenW.h"
#include "services/ImageWarning.h"
#include "tests/engine/MergeSplitTestFiles.h"
#include "tests/engine/OjpegTestFiles.h"
#include "tests/support/ImageFixtures.h"
#include "tests/support/MemoryTiff.h"

using fixtures::TempFolder;
using fixtures::TiffPage;
using mergesplit::LogInFolder;
using mergesplit::TiffReader;

namespace {

class MergeTest : public ::testing::Test {
protected:
    MergeTest() : m_log(m_folder), m_output(m_folder.Path(L"merged.tif")) {}

    std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        std::wstring path = m_folder.Path(name);
        fixtures::WriteFileBytes(path, bytes);
        return path;
    }
    std::wstring WriteTiff(const std::wstring& name, const std::vector<TiffPage>& pages, const char* mode = "wl") {
        std::wstring path = m_folder.Path(name);
        EXPECT_TRUE(fixtures::WriteTiff(path, pages, mode));
        return path;
    }
    // Merges the files into m_output; the results of MergeAddFile in order.
    std::vector<BOOL> Merge(const std::vector<std::wstring>& inputs) {
        std::vector<BOOL> results;
        TiffOutput out;
        EXPECT_TRUE(OpenMergeOutput(out, m_output.c_str()));
        if (!out.IsOpen())
            return results;
        for (const std::wstring& input : inputs)
            results.push_back(MergeAddFile(out, input.c_str()));
        out.Close();
        return results;
    }

    // Members are constructed in the order of declaration, and both m_log and m_output are built
    // from m_folder, so the folder has to stay first. It is also destroyed last, after the log.
    TempFolder m_folder;
    LogInFolder m_log;
    std::wstring m_output;
};

// MergeAddFile, with a fatal JPEG library error (which ends the page's action) counted as FALSE.
BOOL AddStoppingAtJpegErrors(TiffOutput& out, const std::wstring& path) {
    try {
        return MergeAddFile(out, path.c_str());
    } catch (CException* e) {
        e->Delete();
        return FALSE;
    }
}

// The length is passed explicitly because several inputs contain zero bytes, at which a length
// taken from the C string would stop.
std::vector<uint8_t> Bytes(const char* text, size_t length) {
    return std::vector<uint8_t>(text, text + length);
}

// Pins down how much of the first four bytes decides. Two bytes are enough for "II", "MM" and FF
// D8, whatever follows. For PNG the first byte is not looked at, so "xPNG" is accepted, while
// "PNG\0" fails because its letters sit one place too early.
TEST(MergeSignatureTest, FirstBytesChooseTheAdder) {
    // The array has five places because each literal brings its own terminator after the four
    // signature bytes.
    struct Case {
        const char head[5];
        MergeAdder adder;
    } cases[] = {
        {"II*\0", MergeTiffFile},
        {"MM\0*", MergeTiffFile},
        {"IIxx", MergeTiffFile},
        {"\xFF\xD8\xFF\xE0", MergeAddJpegFile},
        {"\xFF\xD8\0\0", MergeAddJpegFile},
        {"BM6\0", MergeAddImageFile},
        {"GIF8", MergeAddImageFile},
        {"\x89PNG", MergeAddImageFile},
        {"xPNG", MergeAddImageFile},
        {"\xFF\xD9\xFF\xE0", nullptr},
        {"GI9a", nullptr},
        {"RIFF", nullptr},
        {"PNG\0", nullptr},
        {"MIxx", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindMergeAdder(reinterpret_cast<const BYTE*>(c.head)), c.adder) << c.head;
}

// Every input here fails, and what differs is who reports it. Where no log text is given the
// engine must return FALSE silently, which covers an empty file, one shorter than four bytes, a
// GIF signature without a GIF behind it and a missing file.
TEST_F(MergeTest, InputsTheEngineCannotTellApartAreLeftToThePage) {
    struct Case {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
        const wchar_t* logged; // the engine's entry, or null for none
    } cases[] = {
        {L"empty.tif", {}, nullptr},
        {L"three.tif", Bytes("II*", 3), nullptr},
        {L"fake.gif", Bytes("GIF89a not really", 17), nullptr},
        {L"notes.txt", Bytes("Notes about the scans", 21), L"文件类型无法识别"},
        {L"II.txt", Bytes("II is not a TIFF file at all", 28), L"读取失败"},
        {L"MM.txt", Bytes("MM text file", 12), L"读取失败"},
    };
    for (const Case& c : cases) {
        // Each case expects a count that starts at 0 and a log holding just its own line, so
        // whatever the previous case logged has to be gone.
        ResetErrorLog();
        std::wstring path = Write(c.name, c.bytes);
        EXPECT_EQ(Merge({path}), std::vector<BOOL>{FALSE}) << c.name;
        // A log line is the full path, a tab, the message and CR LF. The whole text is compared,
        // so a second line or a different message fails as well.
        if (c.logged) {
            EXPECT_EQ(GetErrorLogCount(), 1) << c.name;
            EXPECT_EQ(m_log.Text(), path + L"\t" + c.logged + L"\r\n");
        } else {
            EXPECT_EQ(GetErrorLogCount(), 0) << c.name;
        }
    }
    ResetErrorLog();
    EXPECT_EQ(Merge({m_folder.Path(L"missing.tif")}), std::vector<BOOL>{FALSE});
    EXPECT_EQ(GetErrorLogCount(), 0);
}

// Merges three differently stored pages from a little-endian and a big-endian file. All must
// arrive as unchanged stored bytes, with the tags needed to decode them.
TEST_F(MergeTest, TiffPagesAreCopiedRawIntoALittleEndianFile) {
    TiffPage grey;
    grey.compression = COMPRESSION_LZW;
    grey.rowsPerStrip = 8;
    grey.extraTags = [](TIFF* tif) {
        // This marks the page as number 0 of 2. That would be false in the merged file, which
        // holds three pages, and the end of the test checks that the tag was dropped.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, 0, 2);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    };
    TiffPage bilevel;
    bilevel.bitsPerSample = 1;
    bilevel.photometric = PHOTOMETRIC_MINISWHITE;
    bilevel.compression = COMPRESSION_CCITTFAX4;
    bilevel.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PAGENUMBER, 1, 2); };
    TiffPage tiledRgb;
    tiledRgb.width = 70;
    tiledRgb.length = 40;
    tiledRgb.samplesPerPixel = 3;
    tiledRgb.photometric = PHOTOMETRIC_RGB;
    // Tiles of 32 by 16 over 70 by 40 pixels make 3 across and 3 down, so 9 tiles, with those at
    // the right and bottom edges reaching past the image.
    tiledRgb.tileWidth = 32;
    tiledRgb.tileLength = 16;
    std::wstring first = WriteTiff(L"a.tif", {grey, bilevel});
    std::wstring second = WriteTiff(L"b.tif", {tiledRgb}, "wb");

    EXPECT_EQ(Merge({first, second}), (std::vector<BOOL>{TRUE, TRUE}));
    EXPECT_EQ(GetErrorLogCount(), 0);
    // "II" is the little-endian mark. The output keeps it although the second input is a
    // big-endian file.
    EXPECT_EQ(mergesplit::FirstBytes(m_output, 2), Bytes("II", 2));

    TiffReader merged(m_output);
    ASSERT_EQ(merged.PageCount(), 3);
    // Maps each merged page to its source file and the page within it: the pages of the first
    // input come first, in their own order, then those of the second.
    const std::pair<std::wstring, int> sources[] = {{first, 0}, {first, 1}, {second, 0}};
    for (int page = 0; page < 3; ++page) {
        TiffReader source(sources[page].first);
        ASSERT_TRUE(source.Page(sources[page].second));
        ASSERT_TRUE(merged.Page(page));
        for (ttag_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP, TIFFTAG_TILEWIDTH})
            EXPECT_EQ(merged.U32(tag), source.U32(tag)) << "page " << page << " tag " << tag;
        for (ttag_t tag : {TIFFTAG_COMPRESSION, TIFFTAG_PHOTOMETRIC, TIFFTAG_BITSPERSAMPLE})
            EXPECT_EQ(merged.U16(tag), source.U16(tag)) << "page " << page << " tag " << tag;
        // Equal stored bytes prove that nothing was recompressed. Equal decoded bytes add that the
        // tags steering the decoder arrived too, because the same bytes under a wrong tag would
        // decode differently.
        EXPECT_EQ(fixtures::RawPageBytes(merged.Get()), fixtures::RawPageBytes(source.Get())) << "page " << page;
        EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(source.Get())) << "page " << page;
    }
    ASSERT_TRUE(merged.Page(0));
    uint16_t number = 0, total = 0;
    // TIFFGetField returns 0 for a tag that the directory does not hold, so this checks that the
    // page number is absent, not that it has some value.
    EXPECT_FALSE(TIFFGetField(merged.Get(), TIFFTAG_PAGENUMBER, &number, &total));
    EXPECT_TRUE(merged.HasFloat(TIFFTAG_XRESOLUTION));
}

// A raw copy from a big-endian file would keep the source's byte order inside samples wider than a
// byte; those pages are re-encoded, the others stay byte-for-byte copies.
TEST_F(MergeTest, BigEndianWideSamplesKeepTheirValues) {
    // The cases vary sample width, codec, predictor and layout. Samples of 16 bits and more expect
    // a re-encoded page, while 8-bit and 1-bit samples have no byte order and expect a raw copy,
    // even with a predictor.
    struct Case {
        const char* name;
        uint16_t bits;
        uint16_t samples;
        uint16_t compression;
        uint16_t predictor;
        uint16_t sampleFormat;
        bool tiled;
        bool rawCopy; // expected to stay the source's stored bytes
    } cases[] = {
        {"16-bit grey, none", 16, 1, COMPRESSION_NONE, 1, SAMPLEFORMAT_UINT, false, false},
        {"16-bit grey, LZW, predictor", 16, 1, COMPRESSION_LZW, 2, SAMPLEFORMAT_UINT, false, false},
        {"16-bit RGB, Deflate, tiled", 16, 3, COMPRESSION_ADOBE_DEFLATE, 1, SAMPLEFORMAT_UINT, true, false},
        {"16-bit grey, PackBits", 16, 1, COMPRESSION_PACKBITS, 1, SAMPLEFORMAT_UINT, false, false},
        {"32-bit float, none", 32, 1, COMPRESSION_NONE, 1, SAMPLEFORMAT_IEEEFP, false, false},
        {"64-bit float, LZW", 64, 1, COMPRESSION_LZW, 1, SAMPLEFORMAT_IEEEFP, false, false},
        {"8-bit RGB, LZW", 8, 3, COMPRESSION_LZW, 2, SAMPLEFORMAT_UINT, false, true},
        {"1-bit, Group 4", 1, 1, COMPRESSION_CCITTFAX4, 1, SAMPLEFORMAT_UINT, false, true},
    };
    for (const Case& c : cases) {
        TiffPage page;
        page.width = 48;
        page.length = 20;
        page.bitsPerSample = c.bits;
        page.samplesPerPixel = c.samples;
        page.photometric = c.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
        page.compression = c.compression;
        // 20 rows in strips of 7 give strips of 7, 7 and 6 rows, so the shorter last strip is
        // exercised too.
        page.rowsPerStrip = 7;
        // For the tiled case, 48 by 20 pixels in 16 by 16 tiles make 3 across and 2 down, and the
        // lower row of tiles is mostly padding.
        if (c.tiled)
            page.tileWidth = page.tileLength = 16;
        // The case is captured by value, so the stored function does not depend on the loop's
        // reference.
        page.extraTags = [c](TIFF* tif) {
            // libtiff knows the predictor tag only while a codec that supports it, such as LZW or
            // Deflate, is selected. The value 1 means no predictor, so those cases leave the tag
            // alone.
            if (c.predictor != 1)
                TIFFSetField(tif, TIFFTAG_PREDICTOR, c.predictor);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.sampleFormat);
        };
        std::wstring source = WriteTiff(L"big.tif", {page}, "wb");
        ASSERT_EQ(Merge({source}), std::vector<BOOL>{TRUE}) << c.name;

        TiffReader in(source), out(m_output);
        ASSERT_TRUE(in.Page(0) && out.Page(0)) << c.name;
        EXPECT_FALSE(TIFFIsBigEndian(out.Get())) << c.name;
        std::vector<uint8_t> pixels = fixtures::DecodePage(in.Get());
        // Two empty results would compare equal and prove nothing, so the source has to decode to
        // something first.
        ASSERT_FALSE(pixels.empty()) << c.name;
        // libtiff hands out decoded samples in the machine's byte order whatever the file's order,
        // so equal buffers mean equal sample values.
        EXPECT_EQ(fixtures::DecodePage(out.Get()), pixels) << c.name;
        EXPECT_EQ(out.U16(TIFFTAG_COMPRESSION), c.compression) << c.name;
        EXPECT_EQ(out.U16(TIFFTAG_SAMPLEFORMAT), c.sampleFormat) << c.name;
        EXPECT_EQ(out.U32(TIFFTAG_ROWSPERSTRIP), in.U32(TIFFTAG_ROWSPERSTRIP)) << c.name;
        // This works in both directions: a raw copy must match the stored bytes, and a re-encoded
        // page must differ from them. Wide samples that came through byte for byte would fail
        // here.
        EXPECT_EQ(fixtures::RawPageBytes(out.Get()) == fixtures::RawPageBytes(in.Get()), c.rawCopy) << c.name;
    }
}

// Bytes of a little-endian classic TIFF that neither the header, a directory with its values, nor
// a strip or tile accounts for (libtiff pads some blocks to even offsets, a byte each).
uint64_t UnreferencedBytes(const std::wstring& path) {
    // Adds up everything the file's structure points to and subtracts that from the file size. The
    // directories are parsed by hand because the sizes of the entries and their outside values are
    // needed, while strip and tile sizes come from libtiff.
    std::vector<uint8_t> file = fixtures::ReadFileBytes(path);
    // Builds the value from its low byte upwards, so the bytes 34 12 give 0x1234. This is why the
    // function suits little-endian files alone, which the merged output is.
    auto get16 = [&](size_t at) -> uint32_t { return file[at] | (file[at + 1] << 8); };
    auto get32 = [&](size_t at) -> uint32_t { return get16(at) | (get16(at + 2) << 16); };
    // Gives the bytes per value for a directory entry's type. The default of 1 serves the byte,
    // ASCII and undefined types.
    auto typeSize = [](uint32_t type) -> uint64_t {
        switch (type) {
        case TIFF_SHORT:
        case TIFF_SSHORT:
            return 2;
        case TIFF_LONG:
        case TIFF_SLONG:
        case TIFF_FLOAT:
        case TIFF_IFD:
            return 4;
        case TIFF_RATIONAL:
        case TIFF_SRATIONAL:
        case TIFF_DOUBLE:
            return 8;
        default:
            return 1;
        }
    };
    // Starts with the classic header: 2 bytes of byte order, 2 of version and 4 for the offset of
    // the first directory.
    uint64_t referenced = 8;
    // Follows the chain of directories from the offset at byte 4. It ends at offset 0, or where
    // not even an empty directory of 6 bytes would fit into the file.
    for (uint32_t offset = get32(4); offset != 0 && offset + 6 <= file.size();) {
        uint32_t entries = get16(offset);
        // A directory is a 2-byte entry count, 12 bytes per entry and a 4-byte link to the next
        // one. With 10 entries that makes 126 bytes.
        referenced += 2 + 12ull * entries + 4;
        for (uint32_t e = 0; e < entries; ++e) {
            size_t at = offset + 2 + 12 * e;
            // Within an entry the tag takes bytes 0 and 1, the type bytes 2 and 3, and the number
            // of values bytes 4 to 7.
            uint64_t size = typeSize(get16(at + 2)) * get32(at + 4);
            // Values of up to 4 bytes sit inside the entry and are already counted. Three SHORTs
            // take 6 bytes and lie elsewhere in the file, while two SHORTs take 4 and do not.
            if (size > 4)
                referenced += size;
        }
        offset = get32(offset + 2 + 12 * entries);
    }
    TiffReader tif(path);
    for (int page = 0; tif.Page(page); ++page) {
        // For separate planes libtiff's numbers cover the strips or tiles of all planes, so none
        // is left out of the sum.
        uint32_t units = TIFFIsTiled(tif.Get()) ? TIFFNumberOfTiles(tif.Get()) : TIFFNumberOfStrips(tif.Get());
        for (uint32_t i = 0; i < units; ++i)
            referenced += TIFFGetStrileByteCount(tif.Get(), i);
    }
    // The cap avoids an unsigned wrap. Data shared by two pages is counted twice and could push
    // the sum above the file size, in which case the result is 0.
    return file.size() - std::min<uint64_t>(referenced, file.size());
}

// Re-encoded units are written once: none is left behind as a raw copy that a larger re-encoded
// unit had to be appended after.
TEST_F(MergeTest, ReencodedBigEndianPageLeavesNoDeadBytes) {
    // Both layouts come to 12 units: 48 rows in strips of 4, or 4 by 3 tiles of 16 by 16. Either
    // way a unit holds 512 bytes before compression.
    for (bool tiled : {false, true}) {
        TiffPage page;
        page.width = 64;
        page.length = 48;
        page.bitsPerSample = 16;
        page.compression = COMPRESSION_LZW;
        page.rowsPerStrip = 4;
        if (tiled)
            page.tileWidth = page.tileLength = 16;
        // Random samples hardly compress, and their LZW size changes with the byte order, so a
        // re-encoded unit can come out larger than the stored one. That is the situation in which
        // a unit could not be rewritten in place.
        page.randomData = true;
        std::wstring source = WriteTiff(L"big.tif", {page}, "wb");
        ASSERT_EQ(Merge({source}), std::vector<BOOL>{TRUE}) << tiled;

        TiffReader in(source), out(m_output);
        ASSERT_TRUE(in.Page(0) && out.Page(0)) << tiled;
        EXPECT_EQ(fixtures::DecodePage(out.Get()), fixtures::DecodePage(in.Get())) << tiled;
        // 16 bytes leave room for a padding byte after some of the blocks. A single abandoned unit
        // would be hundreds of bytes and break the limit at once.
        EXPECT_LE(UnreferencedBytes(m_output), 16u) << tiled;
    }
}

// Describes one PixarLog fixture. The cases below fill it by position, so changing the order of
// the fields would silently change what they mean.
struct PixarLogPage {
    uint16_t bits = 8;
    uint16_t samples = 3;
    uint16_t planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
    bool bigEndianWords = true; // the order a big-endian machine's libtiff stores the code words in
    int damagedStrip = -1;      // this strip holds bytes that are no zlib stream
};

// A PixarLog page of 32 by 20 pixels with chosen 11-bit codes, its words (each row's first pixel as
// it is, then differences to the pixel before) deflated as the codec does. libtiff on this
// little-endian machine would store them in its own order whatever the file's order, so the words
// are laid out here in the order given.
bool WritePixarLogPage(const std::wstring& path, const char* mode, const PixarLogPage& page) {
    const uint32_t width = 32, length = 20, rowsPerStrip = 7, tileSize = 16;
    TIFF* tif = fixtures::OpenWithLibtiff(path, mode);
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, page.planar);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_PIXARLOG);
    if (page.tiled) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tileSize);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tileSize);
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    }
    const bool tiled = page.tiled;
    const uint32_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    const uint32_t unitsPerPlane = page.planar == PLANARCONFIG_CONTIG ? units : units / page.samples;
    const uint32_t stride = page.planar == PLANARCONFIG_CONTIG ? page.samples : 1;
    bool ok = true;
    for (uint32_t unit = 0; unit < units && ok; ++unit) {
        const uint32_t unitWidth = tiled ? tileSize : width;
        const uint32_t firstRow = tiled ? 0 : (unit % unitsPerPlane) * rowsPerStrip;
        const uint32_t rows = tiled ? tileSize : std::min(rowsPerStrip, length - firstRow);
        std::vector<uint8_t> words;
        for (uint32_t y = 0; y < rows; ++y) {
            std::vector<int> codes;
            for (uint32_t x = 0; x < unitWidth * stride; ++x) {
                const uint32_t code = (firstRow + y) * 29 + x * 13 + unit * 300 + (x % stride) * 600;
                codes.push_back(static_cast<int>(code % 2048));
            }
            for (size_t i = 0; i < codes.size(); ++i) {
                uint16_t word = static_cast<uint16_t>(i < stride ? codes[i] : (codes[i] - codes[i - stride]) & 0x7ff);
                uint8_t high = static_cast<uint8_t>(word >> 8), low = static_cast<uint8_t>(word);
                words.push_back(page.bigEndianWords ? high : low);
                words.push_back(page.bigEndianWords ? low : high);
            }
        }
        std::vector<uint8_t> packed(compressBound(static_cast<uLong>(words.size())));
        uLongf packedSize = static_cast<uLongf>(packed.size());
        ok = compress(packed.data(), &packedSize, words.data(), static_cast<uLong>(words.size())) == Z_OK;
        packed.resize(packedSize);
        if (static_cast<int>(unit) == page.damagedStrip)
            std::fill(packed.begin(), packed.end(), 0x5A);
        tmsize_t written = tiled ? TIFFWriteRawTile(tif, unit, packed.data(), static_cast<tmsize_t>(packed.size()))
                                 : TIFFWriteRawStrip(tif, unit, packed.data(), static_cast<tmsize_t>(packed.size()));
        ok = ok && written == static_cast<tmsize_t>(packed.size());
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// PixarLog keeps its 16-bit code words in the file's byte order at every bit depth, so a raw copy
// from a big-endian file would change every pixel. A little-endian source stays a raw copy.
TEST_F(MergeTest, BigEndianPixarLogPagesKeepTheirPixels) {
    struct Case {
        const char* name;
        PixarLogPage page;
        bool rawCopy;
    } cases[] = {
        {"8-bit RGB in strips", {8, 3}, false},
        {"8-bit grey in strips", {8, 1}, false},
        {"16-bit grey in strips", {16, 1}, false},
        {"8-bit RGB in separate planes", {8, 3, PLANARCONFIG_SEPARATE}, false},
        {"8-bit RGB in tiles", {8, 3, PLANARCONFIG_CONTIG, true}, false},
        {"little-endian 8-bit RGB", {8, 3, PLANARCONFIG_CONTIG, false, false}, true},
    };
    for (const Case& c : cases) {
        std::wstring source = m_folder.Path(L"pixarlog.tif");
        ASSERT_TRUE(WritePixarLogPage(source, c.page.bigEndianWords ? "wb" : "wl", c.page)) << c.name;
        ASSERT_EQ(Merge({source}), std::vector<BOOL>{TRUE}) << c.name;

        TiffReader in(source), out(m_output);
        ASSERT_TRUE(in.Page(0) && out.Page(0)) << c.name;
        std::vector<uint8_t> pixels = fixtures::DecodePage(in.Get());
        ASSERT_FALSE(pixels.empty()) << c.name;
        if (c.page.bigEndianWords) {
            // The fixture is what a big-endian machine writes: libtiff reads the twin that holds
            // the same words in little-endian order, in a little-endian file, as the same pixels.
            PixarLogPage twin = c.page;
            twin.bigEndianWords = false;
            std::wstring twinPath = m_folder.Path(L"twin.tif");
            ASSERT_TRUE(WritePixarLogPage(twinPath, "wl", twin)) << c.name;
            TiffReader twinReader(twinPath);
            ASSERT_TRUE(twinReader.Page(0)) << c.name;
            ASSERT_EQ(fixtures::DecodePage(twinReader.Get()), pixels) << c.name;
        }
        EXPECT_EQ(fixtures::DecodePage(out.Get()), pixels) << c.name;
        EXPECT_EQ(out.U16(TIFFTAG_COMPRESSION), COMPRESSION_PIXARLOG) << c.name;
        EXPECT_EQ(out.U16(TIFFTAG_BITSPERSAMPLE), c.page.bits) << c.name;
        EXPECT_EQ(TIFFIsTiled(out.Get()) != 0, c.page.tiled) << c.name;
        EXPECT_EQ(fixtures::RawPageBytes(out.Get()) == fixtures::RawPageBytes(in.Get()), c.rawCopy) << c.name;
        EXPECT_LE(UnreferencedBytes(m_output), 16u) << c.name;
    }
}

// A strip that is no zlib stream cannot be re-encoded: the page is not added, and nothing of it stays
// in the output, which, left without a page, is removed.
TEST_F(MergeTest, BigEndianPixarLogPageWithADamagedStrip) {
    PixarLogPage page;
    page.damagedStrip = 1;
    std::wstring source = m_folder.Path(L"damaged.tif");
    ASSERT_TRUE(WritePixarLogPage(source, "wb", page));
    EXPECT_EQ(Merge({source}), std::vector<BOOL>{FALSE});
    EXPECT_FALSE(fixtures::FileExists(m_output));
}

// Directories marked as reduced images do not count as pages, so a file with two of them is
// reported as empty.
TEST_F(MergeTest, TiffWithoutPagesIsLoggedEmptyAndReleased) {
    TiffPage reduced;
    reduced.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE); };
    std::wstring path = WriteTiff(L"thumbs.tif", {reduced, reduced});

    EXPECT_EQ(Merge({path}), std::vector<BOOL>{FALSE});
    EXPECT_EQ(m_log.Text(), path + L"\t是空文件\r\n");
    // Windows refuses to delete a file that someone holds open without sharing deletion, so a
    // successful delete shows that the merge closed its input on this path too.
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST_F(MergeTest, OutputCollectedAsItsOwnInputCannotBeRead) {
    TiffOutput out;
    ASSERT_TRUE(OpenMergeOutput(out, m_output.c_str()));
    EXPECT_FALSE(MergeAddFile(out, m_output.c_str()));
    out.Close();
    EXPECT_EQ(m_log.Text(), m_output + L"\t读取失败\r\n");
}

// Pages whose strips lie beyond the end of the file: the page is not added and ends its file, so the
// output holds the page before it and reads to its end, and a later file's pages follow.
TEST_F(MergeTest, UnreadableStripsOfAMiddlePage) {
    TiffPage later;
    later.seed = 9;
    std::wstring good = WriteTiff(L"good.tif", {later});
    // The damaged page is tried once uncompressed and once as JPEG, because both kinds must end in
    // the same way.
    for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_JPEG}) {
        fixtures::RawTiffBuilder builder;
        // 16 by 4 RGB pixels take 192 bytes. Pages 0 and 2 both point at this one block.
        uint32_t data = builder.AddData(std::vector<uint8_t>(16 * 4 * 3, 0x80));
        for (int page = 0; page < 3; ++page) {
            int dir = builder.AddDirectory();
            builder.AddLong(TIFFTAG_IMAGEWIDTH, {16});
            builder.AddLong(TIFFTAG_IMAGELENGTH, {4});
            builder.AddShort(TIFFTAG_BITSPERSAMPLE, {8, 8, 8});
            builder.AddShort(TIFFTAG_COMPRESSION, {page == 1 ? compression : uint16_t(COMPRESSION_NONE)});
            builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_RGB});
            // Page 1 points far beyond the end of the small file, while its directory remains
            // readable. The failure therefore shows up when the strip is read and not when the
            // page is opened.
            builder.AddLong(TIFFTAG_STRIPOFFSETS, {page == 1 ? 5000000u : data});
            builder.AddShort(TIFFTAG_SAMPLESPERPIXEL, {3});
            builder.AddLong(TIFFTAG_ROWSPERSTRIP, {4});
            builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {16 * 4 * 3});
            // Each later directory is chained to the one before it, since libtiff reaches pages by
            // following these links.
            if (dir > 0)
                builder.LinkDirectory(dir - 1, dir);
        }
        std::wstring path = Write(L"cut.tif", builder.Build());
        // The file counts as failed although its first page was added: FALSE means that it did not
        // go in whole, not that nothing of it is in the output.
        EXPECT_EQ(Merge({path, good}), (std::vector<BOOL>{FALSE, TRUE})) << compression;
        EXPECT_EQ(GetErrorLogCount(), 0);

        TiffReader merged(m_output), source(path), after(good);
        // Page 2 of the damaged file is intact, yet it must not appear after the failure of page
        // 1. The two pages are its page 0 and the page of good.tif.
        ASSERT_EQ(merged.PageCount(), 2) << compression;
        ASSERT_TRUE(merged.Page(0) && source.Page(0)) << compression;
        EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(source.Get())) << compression;
        ASSERT_TRUE(merged.Page(1) && after.Page(0)) << compression;
        EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(after.Get())) << compression;
        EXPECT_LE(UnreferencedBytes(m_output), 16u) << compression;
    }
}

// A G4 page of 64 by 16 pixels, the good neighbour of damaged pages.
TiffPage Group4Page(uint8_t seed) {
    TiffPage page;
    page.width = 64;
    page.length = 16;
    page.bitsPerSample = 1;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX4;
    page.seed = seed;
    return page;
}

// One directory of a page whose data cannot be copied, laid out by hand.
std::vector<uint8_t> BrokenPageFile(const std::function<void(fixtures::RawTiffBuilder&, uint32_t data)>& addPage) {
    fixtures::RawTiffBuilder builder;
    // 512 bytes for the cases to point their strips at. The callback receives their offset and
    // adds the tags of the single directory.
    uint32_t data = builder.AddData(std::vector<uint8_t>(512, 0x5A));
    builder.AddDirectory();
    addPage(builder, data);
    return builder.Build();
}

// good + damaged + good: the damaged file is not added, nothing of it stays in the output, and both
// good pages read back whole, the second one without a tag of the page that failed before it.
TEST_F(MergeTest, PageWhoseDataCannotBeCopiedLeavesNothingBehind) {
    using Builder = fixtures::RawTiffBuilder;
    struct Case {
        const char* name;
        std::function<void(Builder&, uint32_t)> addPage;
    } cases[] = {
        {"G4 strips past the end of the file",
         [](Builder& b, uint32_t) {
             b.AddLong(TIFFTAG_IMAGEWIDTH, {64});
             b.AddLong(TIFFTAG_IMAGELENGTH, {16});
             b.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_CCITTFAX4});
             b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISWHITE});
             // The offset lies far beyond the end of a file of this size, so the directory can be
             // read but the strip cannot.
             b.AddLong(TIFFTAG_STRIPOFFSETS, {900000});
             b.AddLong(TIFFTAG_ROWSPERSTRIP, {16});
             b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {120});
         }},
        {"RGB page whose rows per strip call for more strips than it holds",
         [](Builder& b, uint32_t data) {
             b.AddLong(TIFFTAG_IMAGEWIDTH, {16});
             b.AddLong(TIFFTAG_IMAGELENGTH, {8});
             b.AddShort(TIFFTAG_BITSPERSAMPLE, {8, 8, 8});
             b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_RGB});
             b.AddLong(TIFFTAG_STRIPOFFSETS, {data});
             b.AddShort(TIFFTAG_SAMPLESPERPIXEL, {3});
             // 8 rows at 2 per strip call for 4 strips, but the tables list one. Its 384 bytes are
             // the whole image, 16 * 8 * 3.
             b.AddLong(TIFFTAG_ROWSPERSTRIP, {2});
             b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {384});
         }},
        {"big-endian float page with its strip cut off",
         [](Builder& b, uint32_t data) {
             b.AddLong(TIFFTAG_IMAGEWIDTH, {16});
             b.AddLong(TIFFTAG_IMAGELENGTH, {8});
             b.AddShort(TIFFTAG_BITSPERSAMPLE, {32});
             b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
             // Half of the 512 data bytes lie before this offset, so 256 remain for a strip that
             // claims 512.
             b.AddLong(TIFFTAG_STRIPOFFSETS, {data + 256});
             b.AddLong(TIFFTAG_ROWSPERSTRIP, {8});
             b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {512});
             b.AddShort(TIFFTAG_SAMPLEFORMAT, {SAMPLEFORMAT_IEEEFP});
         }},
        {"RGBA page whose tiles lie past the end",
         [](Builder& b, uint32_t) {
             b.AddLong(TIFFTAG_IMAGEWIDTH, {32});
             b.AddLong(TIFFTAG_IMAGELENGTH, {16});
             b.AddShort(TIFFTAG_BITSPERSAMPLE, {8, 8, 8, 8});
             b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_RGB});
             b.AddShort(TIFFTAG_SAMPLESPERPIXEL, {4});
             b.AddShort(TIFFTAG_EXTRASAMPLES, {EXTRASAMPLE_UNASSALPHA});
             b.AddShort(TIFFTAG_TILEWIDTH, {16});
             b.AddShort(TIFFTAG_TILELENGTH, {16});
             // 32 by 16 pixels take two tiles of 16 by 16, each 16 * 16 * 4 = 1024 bytes, and
             // neither lies within the file.
             b.AddLong(TIFFTAG_TILEOFFSETS, {800000, 900000});
             b.AddLong(TIFFTAG_TILEBYTECOUNTS, {1024, 1024});
         }},
        {"tiled page whose tile tables are empty",
         [](Builder& b, uint32_t) {
             b.AddLong(TIFFTAG_IMAGEWIDTH, {16});
             b.AddLong(TIFFTAG_IMAGELENGTH, {16});
             b.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
             b.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_LZW});
             b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
             b.AddShort(TIFFTAG_TILEWIDTH, {16});
             b.AddShort(TIFFTAG_TILELENGTH, {16});
             // The image needs one tile, but the offset and byte count tables hold no entry at
             // all.
             b.AddLong(TIFFTAG_TILEOFFSETS, {});
             b.AddLong(TIFFTAG_TILEBYTECOUNTS, {});
         }},
    };
    std::wstring first = WriteTiff(L"first.tif", {Group4Page(1)});
    std::wstring last = WriteTiff(L"last.tif", {Group4Page(2)}, "wb");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring damaged = Write(L"damaged.tif", BrokenPageFile(c.addPage));
        // The damaged file stands between two good ones, so the last page is written right after a
        // failure and would show any tag or data left over from it.
        std::vector<BOOL> results = Merge({first, damaged, last});
        EXPECT_EQ(results, (std::vector<BOOL>{TRUE, FALSE, TRUE}));

        TiffReader merged(m_output);
        ASSERT_EQ(merged.PageCount(), 2);
        const std::wstring sources[] = {first, last};
        for (int page = 0; page < 2; ++page) {
            TiffReader source(sources[page]);
            ASSERT_TRUE(merged.Page(page) && source.Page(0));
            // Each check matches something a failed page could leave behind: several strips, 3 or
            // 4 samples per pixel, floating-point samples or a tiled layout.
            EXPECT_EQ(TIFFNumberOfStrips(merged.Get()), 1u) << page;
            EXPECT_EQ(merged.U16(TIFFTAG_SAMPLESPERPIXEL), 1u) << page;
            uint16_t sampleFormat = 0;
            // The defaulted getter reports unsigned integers when the tag is absent, so the check
            // passes whether the page omits the tag or states that value.
            TIFFGetFieldDefaulted(merged.Get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
            EXPECT_EQ(sampleFormat, SAMPLEFORMAT_UINT) << page;
            EXPECT_FALSE(TIFFIsTiled(merged.Get())) << page;
            std::vector<uint8_t> pixels = fixtures::DecodePage(source.Get());
            ASSERT_FALSE(pixels.empty());
            EXPECT_EQ(fixtures::DecodePage(merged.Get()), pixels) << page;
        }
        EXPECT_LE(UnreferencedBytes(m_output), 16u);
    }
}

// Strips that are intact are copied whatever the page's declared size: the copy reads only their
// stored bytes.
TEST_F(MergeTest, AbsurdWidthWithIntactStripsIsCopied) {
    // Arbitrary bytes rather than real Group 4 data, so the test compares stored bytes and does
    // not decode this page.
    std::vector<uint8_t> strip(300, 0xA5);
    fixtures::RawTiffBuilder builder;
    uint32_t data = builder.AddData(strip);
    builder.AddDirectory();
    // At one bit per pixel a row of this width decodes to 250,000,000 bytes, and the 16 rows to
    // about 4 GB. The copy needs just the 300 bytes of the strip.
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {2000000000});
    builder.AddLong(TIFFTAG_IMAGELENGTH, {16});
    builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_CCITTFAX4});
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISWHITE});
    builder.AddLong(TIFFTAG_STRIPOFFSETS, {data});
    builder.AddLong(TIFFTAG_ROWSPERSTRIP, {16});
    builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {300});
    std::wstring wide = Write(L"wide.tif", builder.Build());
    std::wstring last = WriteTiff(L"last.tif", {Group4Page(3)});
    EXPECT_EQ(Merge({wide, last}), (std::vector<BOOL>{TRUE, TRUE}));

    TiffReader merged(m_output), after(last);
    ASSERT_EQ(merged.PageCount(), 2);
    ASSERT_TRUE(merged.Page(0));
    EXPECT_EQ(merged.U32(TIFFTAG_IMAGEWIDTH), 2000000000u);
    EXPECT_EQ(fixtures::RawPageBytes(merged.Get()), strip);
    ASSERT_TRUE(merged.Page(1) && after.Page(0));
    EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(after.Get()));
}

// The output file is made to end a little below 4 GiB (a sparse file): a page that would pass the
// limit is not written and its file fails, the output stays readable, and a small page still fits.
TEST_F(MergeTest, PageThatWouldPassFourGigabytesIsNotWritten) {
    TiffPage big;
    big.width = 2048;
    big.length = 1024;
    big.randomData = true; // 2 MB in one strip
    std::wstring bigTiff = WriteTiff(L"big.tif", {big});
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(1200, 1200, 3);
    stream.insert(stream.end() - 2, 2 * 1024 * 1024, 0); // padding inside the scan data
    std::wstring bigJpeg = Write(L"big.jpg", stream);
    std::wstring small = WriteTiff(L"small.tif", {Group4Page(4)});

    TiffOutput out;
    ASSERT_TRUE(OpenMergeOutput(out, m_output.c_str()));
    EXPECT_TRUE(MergeAddFile(out, small.c_str()));
    ASSERT_TRUE(SetTiffFileLength(out.Tiff(), 0xFFFFFFFFull - 3 * 1024 * 1024));
    EXPECT_FALSE(MergeAddFile(out, bigTiff.c_str()));
    EXPECT_FALSE(MergeAddFile(out, bigJpeg.c_str()));
    EXPECT_TRUE(MergeAddFile(out, small.c_str()));
    out.Close();

    TiffReader merged(m_output), source(small);
    ASSERT_EQ(merged.PageCount(), 2);
    ASSERT_TRUE(source.Page(0));
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(merged.Page(page));
        EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(source.Get())) << page;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(GetFileAttributesExW(m_output.c_str(), GetFileExInfoStandard, &attributes));
    EXPECT_LT(static_cast<uint64_t>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow, 0xFFFFFFFFull);
    DeleteFileW(m_output.c_str());
}

// A JPEG page whose tags declare 46,000 by 46,000 pixels over a strip of a few hundred bytes: the
// stream is assembled in a buffer the size of what the strip holds, not of the declared image.
TEST_F(MergeTest, JpegPageStreamIsSizedByItsStripNotItsDeclaredSize) {
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(16, 16, 1);
    fixtures::RawTiffBuilder builder;
    uint32_t data = builder.AddData(stream);
    builder.AddDirectory();
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {46000});
    // 46,000 by 46,000 grey pixels are 2,116,000,000 bytes, so a buffer of the declared size would
    // go far beyond the 64 MiB allowed below.
    builder.AddLong(TIFFTAG_IMAGELENGTH, {46000});
    builder.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_JPEG});
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    builder.AddLong(TIFFTAG_STRIPOFFSETS, {data});
    builder.AddLong(TIFFTAG_ROWSPERSTRIP, {46000});
    builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {static_cast<uint32_t>(stream.size())});
    // The tables entry holds a start and an end marker with nothing between them. It is a valid
    // but empty table stream, so the tables must come from the strip itself.
    builder.AddEntry(TIFFTAG_JPEGTABLES, TIFF_UNDEFINED, 4, {0xFF, 0xD8, 0xFF, 0xD9});
    std::wstring path = Write(L"huge.tif", builder.Build());
    ASSERT_LT(stream.size(), 1000u);
    // The peak of a process does not fall, so the difference afterwards is what the merge added on
    // top of everything before it.
    const SIZE_T before = fixtures::PeakWorkingSet();
    // The results are not checked: the test limits memory and leaves open whether such a page is
    // accepted.
    Merge({path});
    EXPECT_LT(fixtures::PeakWorkingSet(), before + 64 * 1024 * 1024);
}

// An old-style JPEG page that gives no stream is not copied as stored: without its JPEG tags no
// reader could decode it.
TEST_F(MergeTest, OldStyleJpegPageWithoutAStreamIsNotAdded) {
    std::wstring path = Write(L"ojpeg.tif", ojpeg::TablelessGreyPageFile());
    std::wstring last = WriteTiff(L"last.tif", {Group4Page(5)});
    EXPECT_EQ(Merge({path, last}), (std::vector<BOOL>{FALSE, TRUE}));
    // The single page is the one from last.tif, so the refused page added nothing and did not stop
    // the next file.
    EXPECT_EQ(TiffReader(m_output).PageCount(), 1);
}

// Returns a 40 by 24 JPEG stream whose header states the given density. With 0 the header stays as
// the encoder wrote it.
std::vector<uint8_t> JfifWithDensity(uint16_t dpi) {
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(40, 24, 3);
    // libjpeg's JFIF segment: FF D8 FF E0 00 10 "JFIF\0" 01 01, unit, x density, y density.
    EXPECT_EQ(memcmp(stream.data() + 6, "JFIF", 4), 0);
    if (dpi) {
        // Unit 1 means dots per inch, which is also the unit that the expected resolution of 300
        // is in.
        stream[13] = 1;
        // Densities are 16-bit values with the high byte first, so 300 is stored as 01 2C, the
        // same for x and y.
        stream[14] = stream[16] = static_cast<uint8_t>(dpi >> 8);
        stream[15] = stream[17] = static_cast<uint8_t>(dpi & 0xFF);
    }
    return stream;
}

TEST_F(MergeTest, JpegFileBecomesOnePageHoldingTheWholeFile) {
    std::vector<uint8_t> dense = JfifWithDensity(300), plain = JfifWithDensity(0);
    std::wstring densePath = Write(L"dense.jpg", dense), plainPath = Write(L"plain.jpg", plain);
    EXPECT_EQ(Merge({densePath, plainPath}), (std::vector<BOOL>{TRUE, TRUE}));

    TiffReader merged(m_output);
    ASSERT_EQ(merged.PageCount(), 2);
    ASSERT_TRUE(merged.Page(0));
    EXPECT_EQ(merged.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    EXPECT_EQ(merged.U32(TIFFTAG_IMAGEWIDTH), 40u);
    // The strip is the file byte for byte, including its JFIF header, so the image is neither
    // re-encoded nor stripped of its segments.
    EXPECT_EQ(fixtures::RawPageBytes(merged.Get()), dense);
    float x = 0;
    ASSERT_TRUE(TIFFGetField(merged.Get(), TIFFTAG_XRESOLUTION, &x));
    EXPECT_FLOAT_EQ(x, 300.0f);
    ASSERT_TRUE(merged.Page(1));
    EXPECT_EQ(fixtures::RawPageBytes(merged.Get()), plain);
    // Without a stated density the page must carry no resolution tags at all, rather than an
    // invented default.
    EXPECT_FALSE(merged.HasFloat(TIFFTAG_XRESOLUTION));
    EXPECT_FALSE(merged.HasFloat(TIFFTAG_YRESOLUTION));
}

TEST_F(MergeTest, JpegFileWithoutImageSizeAddsNothing) {
    std::wstring path = Write(L"short.jpg", Bytes("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
    TiffOutput out;
    ASSERT_TRUE(OpenMergeOutput(out, m_output.c_str()));
    EXPECT_FALSE(AddStoppingAtJpegErrors(out, path));
    out.Close();
    EXPECT_EQ(GetErrorLogCount(), 0);
    EXPECT_EQ(TiffReader(m_output).PageCount(), 0);
}

// Tells the two treatments apart by their traces. A page turned into one stream has a single strip
// starting with FF D8 and no separate tables, while the RGB page keeps its four strips, its bytes
// and its tables.
TEST_F(MergeTest, GreyAndYCbCrJpegPagesBecomeOneStreamOthersKeepTheirStrips) {
    std::wstring path = WriteTiff(L"jpeg.tif", {mergesplit::JpegPage(PHOTOMETRIC_YCBCR, 16),
                                                mergesplit::JpegPage(PHOTOMETRIC_MINISBLACK, 8),
                                                mergesplit::JpegPage(PHOTOMETRIC_RGB, 16)});
    EXPECT_EQ(Merge({path}), std::vector<BOOL>{TRUE});

    TiffReader source(path), merged(m_output);
    ASSERT_EQ(merged.PageCount(), 3);
    for (int page = 0; page < 2; ++page) {
        ASSERT_TRUE(merged.Page(page) && source.Page(page));
        EXPECT_EQ(TIFFNumberOfStrips(merged.Get()), 1u) << page;
        EXPECT_EQ(merged.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
        EXPECT_EQ(merged.U16(TIFFTAG_PHOTOMETRIC), page == 0 ? PHOTOMETRIC_YCBCR : PHOTOMETRIC_MINISBLACK);
        std::vector<uint8_t> strip = fixtures::RawPageBytes(merged.Get());
        ASSERT_GE(strip.size(), 4u);
        EXPECT_EQ(strip[0], 0xFF);
        EXPECT_EQ(strip[1], 0xD8);
        uint32_t count = 0;
        void* tables = nullptr;
        // The rebuilt strip has to bring its own tables, so a tables tag with content would be a
        // leftover from the source page.
        EXPECT_FALSE(TIFFGetField(merged.Get(), TIFFTAG_JPEGTABLES, &count, &tables) && count > 0);
        // Just the number of pixels is compared here, which shows that the merged page can be
        // rendered at the source's size.
        EXPECT_EQ(fixtures::ReadRgba(merged.Get()).size(), fixtures::ReadRgba(source.Get()).size());
    }
    ASSERT_TRUE(merged.Page(2) && source.Page(2));
    EXPECT_EQ(TIFFNumberOfStrips(merged.Get()), 4u);
    EXPECT_EQ(merged.U16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
    EXPECT_EQ(fixtures::RawPageBytes(merged.Get()), fixtures::RawPageBytes(source.Get()));
    uint32_t count = 0;
    void* tables = nullptr;
    // The copied strips still depend on the shared tables, and without this tag they could not be
    // decoded.
    EXPECT_TRUE(TIFFGetField(merged.Get(), TIFFTAG_JPEGTABLES, &count, &tables) && count > 0);
}

TEST_F(MergeTest, GreyOldStyleJpegPageArrivesAsANewStyleJpegPage) {
    fixtures::RawTiffBuilder builder;
    ojpeg::PageLayout layout;
    layout.jpeg.components = 1;
    layout.rowsPerStrip = 16;
    ojpeg::AddPage(builder, layout);
    std::wstring path = Write(L"ojpeg.tif", builder.Build());
    EXPECT_EQ(Merge({path}), std::vector<BOOL>{TRUE});

    TiffReader source(path), merged(m_output);
    ASSERT_EQ(merged.PageCount(), 1);
    ASSERT_TRUE(source.Page(0) && merged.Page(0));
    EXPECT_EQ(merged.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    EXPECT_EQ(merged.U16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(TIFFNumberOfStrips(merged.Get()), 1u);
    std::vector<uint8_t> strip = fixtures::RawPageBytes(merged.Get());
    ASSERT_GE(strip.size(), 2u);
    EXPECT_EQ(strip[0], 0xFF);
    EXPECT_EQ(strip[1], 0xD8);
    std::vector<uint32_t> pixels = fixtures::ReadRgba(source.Get());
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(fixtures::ReadRgba(merged.Get()), pixels);
}

// Old-style JPEG pages of Photometric RGB whose components are coded as R, G and B. libtiff takes
// every such page for YCbCr; a page whose own stream says RGB (the Adobe marker's transform 0, in its
// interchange stream or header) keeps its colours, one built from the table tags alone is shown as
// libtiff shows its source.
TEST_F(MergeTest, RgbOldStyleJpegPagesShowTheColoursTheirStreamsSay) {
    struct Case {
        const char* name;
        ojpeg::Interchange interchange;
        std::vector<uint16_t> subsampling; // empty: no YCbCrSubsampling tag
        uint16_t photometric;              // of the merged page
    } cases[] = {
        {"whole interchange stream", ojpeg::Interchange::Whole, {}, PHOTOMETRIC_RGB},
        {"interchange header before the strips", ojpeg::Interchange::HeaderOnly, {}, PHOTOMETRIC_RGB},
        {"interchange header, subsampling 1 by 1", ojpeg::Interchange::HeaderOnly, {1, 1}, PHOTOMETRIC_RGB},
        {"table tags, subsampling 1 by 1", ojpeg::Interchange::None, {1, 1}, PHOTOMETRIC_YCBCR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::RawTiffBuilder builder;
        ojpeg::PageLayout layout;
        layout.jpeg.width = 160;
        layout.jpeg.height = 64;
        layout.jpeg.rgb = true;
        layout.jpeg.h = layout.jpeg.v = 1;
        layout.rowsPerStrip = 16;
        layout.interchange = c.interchange;
        layout.subsampling = c.subsampling;
        const ojpeg::Page page = ojpeg::AddPage(builder, layout);
        std::wstring path = Write(L"ojpeg_rgb.tif", builder.Build());
        EXPECT_EQ(Merge({path}), std::vector<BOOL>{TRUE});

        TiffReader source(path), merged(m_output);
        ASSERT_TRUE(source.Page(0) && merged.Page(0));
        EXPECT_EQ(merged.U16(TIFFTAG_PHOTOMETRIC), c.photometric);
        if (c.photometric == PHOTOMETRIC_RGB)
            EXPECT_EQ(fixtures::DecodePage(merged.Get()), ojpeg::Decode(page.stream).pixels);
        else
            EXPECT_EQ(fixtures::ReadRgba(merged.Get()), fixtures::ReadRgba(source.Get()));
    }
}

// Damaged and hostile files: whatever they give, the merge goes on and the output stays readable.
TEST_F(MergeTest, DamagedInputsNeitherCrashNorSpoilTheOutput) {
    TiffPage wide;
    wide.bitsPerSample = 16;
    wide.compression = COMPRESSION_LZW;
    wide.rowsPerStrip = 5;
    TiffPage jpeg = mergesplit::JpegPage(PHOTOMETRIC_YCBCR, 16);
    std::wstring good = WriteTiff(L"good.tif", {wide, jpeg, wide}, "wb");
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(good);

    std::vector<std::wstring> inputs;
    for (const std::vector<uint8_t>& copy : mergesplit::DamagedCopies(bytes, 23, 8))
        inputs.push_back(Write(L"damaged" + std::to_wstring(inputs.size()) + L".tif", copy));
    fixtures::RawTiffBuilder absurd(true);
    absurd.AddDirectory();
    absurd.AddLong(TIFFTAG_IMAGEWIDTH, {0x7FFFFFFF});
    absurd.AddLong(TIFFTAG_IMAGELENGTH, {0x7FFFFFFF});
    absurd.AddShort(TIFFTAG_BITSPERSAMPLE, {16});
    absurd.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_LZW});
    absurd.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    absurd.AddLong(TIFFTAG_STRIPOFFSETS, {8});
    absurd.AddLong(TIFFTAG_ROWSPERSTRIP, {0x7FFFFFFF});
    absurd.AddLong(TIFFTAG_STRIPBYTECOUNTS, {0xFFFFFFF0});
    inputs.push_back(Write(L"absurd.tif", absurd.Build()));
    inputs.push_back(Write(L"header.jpg", Bytes("\xFF\xD8\xFF\xC0\0\x11\x08\xFF\xFF\xFF\xFF\x03", 12)));
    inputs.push_back(good);

    TiffOutput out;
    ASSERT_TRUE(OpenMergeOutput(out, m_output.c_str()));
    BOOL last = FALSE;
    for (const std::wstring& input : inputs)
        last = AddStoppingAtJpegErrors(out, input);
    out.Close();
    EXPECT_TRUE(last);
    TiffReader merged(m_output);
    ASSERT_GE(merged.PageCount(), 3);
    ASSERT_TRUE(merged.Page(merged.PageCount() - 1));
    TiffReader source(good);
    ASSERT_TRUE(source.Page(2));
    EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(source.Get()));
}

} // namespace

namespace {

// A page of 32 by 16 grey pixels whose first strip or tile is stored with padding after its data,
// so that it holds `firstUnitBytes`; its units come from a page that libtiff wrote.
std::vector<uint8_t> PaddedUnitPage(uint16_t compression, bool tiled, uint32_t firstUnitBytes) {
    TiffPage page;
    page.width = 32;
    page.length = 16;
    page.compression = compression;
    page.rowsPerStrip = 8;
    if (tiled)
        page.tileWidth = page.tileLength = 16;
    TempFolder folder;
    const std::wstring plain = folder.Path(L"plain.tif");
    EXPECT_TRUE(fixtures::WriteTiff(plain, {page}));
    TiffReader reader(plain);
    fixtures::RawTiffBuilder builder;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; reader.Get() && i < 2; ++i) {
        std::vector<uint8_t> unit(static_cast<size_t>(TIFFGetStrileByteCount(reader.Get(), i)));
        EXPECT_GT(tiled ? TIFFReadRawTile(reader.Get(), i, unit.data(), static_cast<tmsize_t>(unit.size()))
                        : TIFFReadRawStrip(reader.Get(), i, unit.data(), static_cast<tmsize_t>(unit.size())),
                  0);
        if (i == 0)
            unit.resize(firstUnitBytes, 0x5A);
        offsets.push_back(builder.AddData(unit));
        counts.push_back(static_cast<uint32_t>(unit.size()));
    }
    builder.AddDirectory();
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {32});
    builder.AddLong(TIFFTAG_IMAGELENGTH, {16});
    builder.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    builder.AddShort(TIFFTAG_COMPRESSION, {compression});
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    if (tiled) {
        builder.AddShort(TIFFTAG_TILEWIDTH, {16});
        builder.AddShort(TIFFTAG_TILELENGTH, {16});
        builder.AddLong(TIFFTAG_TILEOFFSETS, offsets);
        builder.AddLong(TIFFTAG_TILEBYTECOUNTS, counts);
    } else {
        builder.AddLong(TIFFTAG_STRIPOFFSETS, offsets);
        builder.AddLong(TIFFTAG_ROWSPERSTRIP, {8});
        builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, counts);
    }
    return builder.Build();
}

// A page whose strips or tiles are intact but one holds 64 KB or more, far more than its rows need:
// libtiff reads it without complaint, so it is copied as stored, and the files after it are added.
TEST_F(MergeTest, UnitHoldingMoreBytesThanItsRowsNeedIsCopied) {
    struct Case {
        const char* name;
        uint16_t compression;
        bool tiled;
        uint32_t firstUnitBytes;
    } cases[] = {
        {"uncompressed strips, 65,535 bytes", COMPRESSION_NONE, false, 65535},
        {"uncompressed strips, 65,536 bytes", COMPRESSION_NONE, false, 65536},
        {"LZW strips, 70,000 bytes", COMPRESSION_LZW, false, 70000},
        {"Deflate tiles, 65,536 bytes", COMPRESSION_ADOBE_DEFLATE, true, 65536},
        {"uncompressed tiles, 200,000 bytes", COMPRESSION_NONE, true, 200000},
    };
    std::wstring first = WriteTiff(L"first.tif", {Group4Page(1)});
    std::wstring last = WriteTiff(L"last.tif", {Group4Page(2)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring padded = Write(L"padded.tif", PaddedUnitPage(c.compression, c.tiled, c.firstUnitBytes));
        EXPECT_EQ(Merge({first, padded, last, first}), (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE}));

        TiffReader merged(m_output);
        ASSERT_EQ(merged.PageCount(), 4);
        const std::wstring sources[] = {first, padded, last, first};
        for (int page = 0; page < 4; ++page) {
            TiffReader source(sources[page]);
            ASSERT_TRUE(merged.Page(page) && source.Page(0)) << page;
            EXPECT_EQ(fixtures::RawPageBytes(merged.Get()), fixtures::RawPageBytes(source.Get())) << page;
            std::vector<uint8_t> pixels = fixtures::DecodePage(source.Get());
            ASSERT_FALSE(pixels.empty()) << page;
            EXPECT_EQ(fixtures::DecodePage(merged.Get()), pixels) << page;
        }
        ASSERT_TRUE(merged.Page(1));
        EXPECT_EQ(TIFFGetStrileByteCount(merged.Get(), 0), c.firstUnitBytes);
        EXPECT_LE(UnreferencedBytes(m_output), 16u);
    }
}

// The offset of each directory of a TIFF file, read with libtiff.
std::vector<uint64_t> DirectoryOffsets(const std::wstring& path) {
    std::vector<uint64_t> offsets;
    TiffReader reader(path);
    for (int d = 0; d < reader.PageCount() && reader.Page(d); ++d)
        offsets.push_back(TIFFCurrentDirOffset(reader.Get()));
    return offsets;
}

// A multi-page file cut so that its chain breaks: the pages before the break are added and the file
// is reported damaged, as a cut image file is. A chain that ends, or loops back, is no damage.
TEST_F(MergeTest, ChainThatBreaksAddsThePagesBeforeItAsDamaged) {
    std::wstring whole = WriteTiff(L"whole.tif", {Group4Page(1), Group4Page(2), Group4Page(3)});
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(whole);
    std::vector<uint64_t> dirs = DirectoryOffsets(whole);
    ASSERT_EQ(dirs.size(), 3u);
    fixtures::RawTiffBuilder loop;
    uint32_t data = loop.AddData(std::vector<uint8_t>(64, 0x10));
    for (int d = 0; d < 3; ++d)
        loop.AddGreyDirectory(data);
    loop.LinkDirectory(2, 0);
    // The second directory's link cut in half: libtiff reads the chain as one directory long, and
    // that one links to a directory it cannot read.
    const size_t secondLink = dirs[1] + 2 + 12 * (bytes[dirs[1]] | bytes[dirs[1] + 1] << 8);
    auto cut = [&](size_t length) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + length); };
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int pages;
        bool damaged;
    } cases[] = {
        {"whole", bytes, 3, false},
        {"cut before the third directory", cut(dirs[2]), 2, true},
        {"cut inside the third directory", cut(dirs[2] + 20), 2, true},
        {"cut inside the second directory's link", cut(secondLink + 2), 1, true},
        {"looping back to the first directory", loop.Build(), 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring path = Write(L"input.tif", c.file);
        TiffOutput out;
        ASSERT_TRUE(OpenMergeOutput(out, m_output.c_str()));
        ResetImageWarning();
        EXPECT_TRUE(MergeAddFile(out, path.c_str()));
        EXPECT_EQ(GetImageWarning() == IMAGE_WARNING_DAMAGED_DATA, c.damaged);
        out.Close();
        EXPECT_EQ(GetErrorLogCount(), 0);
        TiffReader merged(m_output), source(path);
        ASSERT_EQ(merged.PageCount(), c.pages);
        for (int page = 0; page < c.pages; ++page) {
            ASSERT_TRUE(merged.Page(page) && source.Page(page)) << page;
            EXPECT_EQ(fixtures::DecodePage(merged.Get()), fixtures::DecodePage(source.Get())) << page;
        }
    }
}

} // namespace

namespace {

// Fails the write of a directory that libtiff has linked, as a full disk would, once armed: the
// write at the offset that the last link named (a write of 4 bytes, the header's or a directory's
// next-directory offset).
struct LinkedDirectoryFailure {
    bool armed = false;
    bool failed = false;
    uint32_t link = 0; // a little-endian output on a little-endian machine

    bool Refuses(size_t at, const void* bytes, size_t size) {
        if (size == 4) {
            std::memcpy(&link, bytes, 4);
            return false;
        }
        if (!armed || link == 0 || at != link)
            return false;
        armed = false;
        failed = true;
        return true;
    }
};

// A page whose directory fails to go out after libtiff linked it is taken back with its link: the
// output's chain holds only the pages that were added, whether the failed one was to be the first
// directory or a later one, and whatever kind of file it came from.
TEST_F(MergeTest, DirectoryThatFailsAfterItWasLinkedLeavesNoLink) {
    imagefix::PngImage png;
    png.width = 8;
    png.height = 2;
    png.rows = {imagefix::Bytes(8, 0x30), imagefix::Bytes(8, 0xC0)};
    const std::wstring inputs[] = {
        WriteTiff(L"a.tif", {Group4Page(1)}),
        WriteTiff(L"b.tif", {Group4Page(2), Group4Page(3)}),
        Write(L"c.jpg", fixtures::MakeJpegStream(16, 8, 3)),
        Write(L"d.png", imagefix::MakePng(png)),
    };
    const int pagesOf[] = {1, 2, 1, 1};
    for (int failing = 0; failing < 4; ++failing) {
        for (bool first : {true, false}) {
            SCOPED_TRACE(testing::Message() << "failing input " << failing << (first ? ", first" : ", later"));
            // The failing input comes first, or after the input before it in the list.
            std::vector<int> order = {failing};
            order.insert(first ? order.end() : order.begin(), (failing + 3) % 4);
            order.push_back((failing + 1) % 4);
            LinkedDirectoryFailure failure;
            fixtures::MemoryTiff memory({}, [&failure](size_t at, const void* bytes, size_t size) {
                return failure.Refuses(at, bytes, size);
            });
            TiffOutput out(memory.Open("w"));
            ASSERT_TRUE(out.IsOpen());
            std::vector<BOOL> results, expected;
            for (int input : order) {
                failure.armed = input == failing;
                results.push_back(MergeAddFile(out, inputs[input].c_str()));
                expected.push_back(input != failing);
            }
            out.Close();
            EXPECT_TRUE(failure.failed);
            EXPECT_EQ(results, expected);

            std::wstring merged = Write(L"memory.tif", memory.Bytes());
            std::vector<std::pair<int, int>> pages; // input, page of it
            for (int input : order)
                for (int page = 0; input != failing && page < pagesOf[input]; ++page)
                    pages.emplace_back(input, page);
            TiffReader reader(merged);
            ASSERT_EQ(reader.PageCount(), static_cast<int>(pages.size()));
            for (size_t i = 0; i < pages.size(); ++i) {
                ASSERT_TRUE(reader.Page(static_cast<int>(i))) << i;
                std::vector<uint8_t> pixels = fixtures::DecodePage(reader.Get());
                EXPECT_FALSE(pixels.empty()) << i;
                if (pages[i].first < 2) {
                    TiffReader source(inputs[pages[i].first]);
                    ASSERT_TRUE(source.Page(pages[i].second)) << i;
                    EXPECT_EQ(pixels, fixtures::DecodePage(source.Get())) << i;
                }
            }
            EXPECT_TRUE(TIFFLastDirectory(reader.Get()));
        }
    }
}

} // namespace

namespace {

// An output that no page reached is removed when it is closed, also after a fatal JPEG library error
// (a TIFF without directories opens in no reader); a file that stood under its name before is gone
// too. One page keeps it.
TEST_F(MergeTest, OutputLeftWithoutPagesIsRemovedOnClose) {
    const std::wstring bad = Write(L"bad.tif", Bytes("II*\0 is damaged", 16));
    const std::wstring fatal = Write(L"fatal.jpg", Bytes("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
    const std::wstring good = WriteTiff(L"good.tif", {Group4Page(1)});
    struct Case {
        const char* name;
        std::vector<std::wstring> inputs;
        int pages; // 0: no output is left
    } cases[] = {
        {"no input", {}, 0},
        {"inputs that fail", {bad, bad}, 0},
        {"a fatal JPEG library error first", {fatal}, 0},
        {"a failed input and a good one", {bad, good}, 1},
        {"a good input and a fatal JPEG library error", {good, fatal}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fixtures::WriteFileBytes(m_output, Bytes("an earlier file", 15)));
        TiffOutput out;
        ASSERT_TRUE(OpenMergeOutput(out, m_output.c_str()));
        for (const std::wstring& input : c.inputs)
            AddStoppingAtJpegErrors(out, input);
        out.Close();
        EXPECT_EQ(fixtures::FileExists(m_output), c.pages > 0);
        EXPECT_EQ(TiffReader(m_output).PageCount(), c.pages);
    }
}

} // namespace
