/*
 * Writes TIFF files with JPEG pages into temporary folders, takes a page out of them as one
 * standalone JPEG stream through ExtractJpegStream, and compares that stream with the stored
 * bytes, an expected marker layout or the pixels libtiff decodes. Ordinary pages are written
 * through libtiff, while odd or damaged ones are laid out tag by tag with RawTiffBuilder. Other
 * tests call the memory output, the pass-through and AppendJpegStrip directly, with buffers and
 * offsets they manage themselves. Streams and memory buffers come back as malloc'd memory that the
 * tests free. Two disabled tests at the end write files for scripts instead of checking results.
 */
#include "engine/JpegPassThrough.h"
#include "engine/JpegStreamExtract.h"
#include "engine/PageParameters.h"
#include "engine/TiffOpenW.h"

#include "tests/engine/OjpegTestFiles.h"
#include "tests/support/TiffFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

using fixtures::RawTiffBuilder;
using fixtures::TempFolder;
using ojpeg::Input;

namespace {

typedef std::vector<uint8_t> Bytes;

// JPEG (7) pages written with libtiff's JPEG codec from the smooth test pattern.
struct JpegPage {
    // With these defaults 176 rows in strips of 16 make 11 strips, enough for the eight restart
    // marker codes to wrap round, and 128 pixels make 8 coding units across at 2 x 2 sampling.
    uint32_t width = 128;
    uint32_t height = 176;
    int components = 3; // 3: YCbCr, 1: grey
    // Chroma subsampling across and down; used when the page is written as YCbCr and ignored for
    // grey.
    uint16_t h = 2, v = 2;
    uint32_t rowsPerStrip = 16; // 0: one strip
    bool tables = true;         // JPEGTables; without it every strip carries its own tables
    // Any value but 0 makes a page of square tiles, and rowsPerStrip is then not used.
    uint32_t tileSize = 0;
    uint16_t photometric = 0; // 0: YCbCr or min-is-black by components
};

// Writes one page and returns true only when every strip or tile and the directory were written.
// The handle is closed after a failed write too, so the caller has nothing to release. The "l" in
// the mode asks libtiff for little-endian files whatever the machine.
bool WriteJpegTiff(const std::wstring& path, const JpegPage& page) {
    TIFF* tif = fixtures::OpenWithLibtiff(path, "wl");
    if (!tif)
        return false;
    const uint16_t photometric = page.photometric       ? page.photometric
                                 : page.components == 3 ? PHOTOMETRIC_YCBCR
                                                        : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, page.components);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The compression has to be set before the JPEG quality, colour mode and tables mode: libtiff
    // knows those pseudo-tags only once the JPEG codec is in place.
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 80);
    if (photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, page.h, page.v);
        // Lets the codec take interleaved RGB and do the conversion to YCbCr and the subsampling
        // itself. Without it libtiff would expect the strips as already subsampled YCbCr blocks,
        // and the byte counts passed below would not fit.
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!page.tables)
        TIFFSetField(tif, TIFFTAG_JPEGTABLESMODE, 0);
    const Bytes pixels = ojpeg::GradientPixels(page.width, page.height, page.components);
    const size_t stride = static_cast<size_t>(page.width) * page.components;
    bool ok = true;
    if (page.tileSize) {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, page.tileSize);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, page.tileSize);
        // Every tile has the full tile size, also where it reaches over the page's edge, and gets
        // the same flat value in place of the gradient.
        Bytes tile(static_cast<size_t>(page.tileSize) * page.tileSize * page.components, 0x80);
        for (uint32_t t = 0; ok && t < TIFFNumberOfTiles(tif); ++t)
            ok = TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size())) >= 0;
    } else {
        const uint32_t rows = page.rowsPerStrip ? page.rowsPerStrip : page.height;
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
        for (uint32_t first = 0, strip = 0; ok && first < page.height; first += rows, ++strip) {
            // The last strip holds what is left: 100 rows in strips of 16 give six full strips and
            // one of 4 rows starting at row 96.
            const uint32_t count = std::min(rows, page.height - first);
            ok = TIFFWriteEncodedStrip(tif, strip, const_cast<uint8_t*>(pixels.data() + first * stride),
                                       static_cast<tmsize_t>(count * stride)) >= 0;
        }
    }
    ok = ok && TIFFWriteDirectory(tif);
    TIFFClose(tif);
    return ok;
}

// The page's pixels as libtiff decodes them: RGB for YCbCr pages, grey for grey ones.
Bytes DecodeWithLibtiff(const std::wstring& path) {
    TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
    if (!tif)
        return {};
    uint16_t photometric = 0, compression = 0;
    uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    Bytes pixels;
    // Grey JPEG pages are read as stored samples. The others, old-style grey pages among them,
    // take libtiff's RGBA route, which also turns YCbCr into RGB.
    if (photometric == PHOTOMETRIC_MINISBLACK && compression == COMPRESSION_JPEG) {
        pixels = fixtures::DecodePage(tif);
    } else {
        std::vector<uint32_t> rgba(static_cast<size_t>(width) * height);
        // Top-left orientation puts the first row first; the plain RGBA call would start with the
        // bottom row. When the read fails the pixels stay empty, which LargestDifference reports
        // as a mismatch.
        if (TIFFReadRGBAImageOriented(tif, width, height, rgba.data(), ORIENTATION_TOPLEFT, 0)) {
            const bool grey = photometric == PHOTOMETRIC_MINISBLACK;
            for (uint32_t p : rgba) {
                // For grey pages the three channels are equal, so red alone stands for the sample
                // and the result has one byte per pixel, as a decoded grey JPEG does.
                pixels.push_back(static_cast<uint8_t>(TIFFGetR(p)));
                if (!grey) {
                    pixels.push_back(static_cast<uint8_t>(TIFFGetG(p)));
                    pixels.push_back(static_cast<uint8_t>(TIFFGetB(p)));
                }
            }
        }
    }
    TIFFClose(tif);
    return pixels;
}

// Returns the largest difference between samples at the same position. Different sizes or empty
// input give 256, one more than two bytes can differ by, so two failed decodes never pass as
// equal.
int LargestDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size() || a.empty())
        return 256;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// The stream that ExtractJpegStream gives for a page of a file, after the page's set-up.
Bytes Extract(const std::wstring& path, int page = 0) {
    Input input(path);
    // A file that does not open or has too few pages gives the same empty result as a page without
    // a stream. Tests that expect no stream therefore rely on their file being well enough formed
    // to open.
    if (!input.Opened() || input.pageCount <= page)
        return {};
    // The pages before the wanted one are set up as well, on the same Input, so whatever their
    // set-up leaves in the shared state is present when the wanted page is extracted.
    for (int i = 0; i <= page; ++i)
        input.SetUpPage(i);
    // Start values that no proper result has: a call that gives no stream must itself store null
    // and 0 for the checks below to hold.
    BYTE* stream = reinterpret_cast<BYTE*>(1);
    int length = -1;
    ExtractJpegStream(input.tif, &stream, &length, input.t2p);
    Bytes result;
    if (stream) {
        EXPECT_GT(length, 0);
        // Copied before the buffer is released; the stream belongs to the caller and is given back
        // with free.
        result.assign(stream, stream + length);
        free(stream);
    } else {
        EXPECT_EQ(length, 0);
    }
    return result;
}

// libtiff's handle of a file written here, or null with a failure recorded.
TIFF* OpenWritten(const std::wstring& path) {
    TIFF* tif = fixtures::OpenWithLibtiff(path, "r");
    EXPECT_NE(tif, nullptr) << "libtiff cannot open the file written here";
    return tif;
}

// Returns the strip's bytes as stored, still compressed. The buffer is sized from the directory's
// byte count and then cut to what was read, so a failed read, which libtiff reports as -1, gives
// an empty result.
Bytes RawStrip(const std::wstring& path, uint32_t strip) {
    TIFF* tif = OpenWritten(path);
    if (tif == nullptr)
        return {};
    Bytes bytes(static_cast<size_t>(TIFFGetStrileByteCount(tif, strip)));
    tmsize_t got = TIFFReadRawStrip(tif, strip, bytes.data(), static_cast<tmsize_t>(bytes.size()));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    TIFFClose(tif);
    return bytes;
}

// Returns the JPEGTables tag, or nothing when the page has none. The pointer libtiff hands out
// belongs to its handle, so the bytes are copied before the file is closed.
Bytes JpegTablesOf(const std::wstring& path) {
    TIFF* tif = OpenWritten(path);
    if (tif == nullptr)
        return {};
    uint32_t count = 0;
    const void* data = nullptr;
    Bytes tables;
    if (TIFFGetField(tif, TIFFTAG_JPEGTABLES, &count, &data))
        tables.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
    TIFFClose(tif);
    return tables;
}

// Marker codes of a stream's segments up to its scan, then the restart markers in the
// entropy-coded data, then the closing code.
struct StreamLayout {
    std::vector<uint8_t> segments;
    std::vector<uint8_t> restarts;
    std::vector<uint8_t> markersInScan; // restart markers, and whatever else stands in the scan
    bool endsWithEoi = false;
    // Offsets of the 0xFF that opens the segment. 0 means not found, which cannot be mistaken for
    // a position because the start marker occupies offset 0.
    size_t frameAt = 0, restartIntervalAt = 0;
};

// Walks the header segment by segment from behind the start marker, then scans the coded data byte
// by byte. The walk trusts the length fields and does not check that each segment opens with 0xFF,
// so it suits streams whose header is built of whole segments.
StreamLayout LayoutOf(const Bytes& s) {
    StreamLayout layout;
    size_t k = 2;
    // Marker and length, four bytes in all, must be there before they are read; a shorter rest
    // ends the walk, as does an empty stream.
    while (k + 4 <= s.size()) {
        const uint8_t code = s[k + 1];
        layout.segments.push_back(code);
        if (code == 0xC0 || code == 0xC1)
            layout.frameAt = k;
        if (code == 0xDD)
            layout.restartIntervalAt = k;
        // The length counts itself but not the marker: a restart interval segment with length 4
        // moves k on by 6. For 0xDA this lands on the first byte of coded data, so the break has
        // to come after the step.
        k += (s[k + 2] << 8 | s[k + 3]) + 2u;
        if (code == 0xDA)
            break;
    }
    // In coded data 0xFF 0x00 stands for a plain 0xFF byte and a run of 0xFF is filling, so
    // neither counts as a marker. The end marker is left out too, since endsWithEoi covers it.
    for (; k + 1 < s.size(); ++k)
        if (s[k] == 0xFF && s[k + 1] != 0x00 && s[k + 1] != 0xFF && s[k + 1] != 0xD9)
            layout.markersInScan.push_back(s[k + 1]);
    for (uint8_t code : layout.markersInScan)
        if (code >= 0xD0 && code <= 0xD7)
            layout.restarts.push_back(code);
    layout.endsWithEoi = s.size() >= 2 && s[s.size() - 2] == 0xFF && s.back() == 0xD9;
    return layout;
}

// JPEG stores its numbers high byte first: 0x0D, 0xB4 gives 3508. Both bytes must lie inside the
// vector.
uint32_t Be16(const Bytes& s, size_t at) {
    return s[at] << 8 | s[at + 1];
}

// Adds a grey JPEG (7) directory over strips already added to the builder.
void AddGreyJpegDirectory(RawTiffBuilder& builder, uint32_t width, uint32_t height, uint32_t rowsPerStrip,
                          const std::vector<uint32_t>& offsets, const std::vector<uint32_t>& counts) {
    // SamplesPerPixel is left out, so TIFF's default of 1 applies. Callers may add further tags to
    // this directory until they call Build.
    builder.AddDirectory();
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {width});
    builder.AddLong(TIFFTAG_IMAGELENGTH, {height});
    builder.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
    builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_JPEG});
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
    builder.AddLong(TIFFTAG_STRIPOFFSETS, offsets);
    builder.AddLong(TIFFTAG_ROWSPERSTRIP, {rowsPerStrip});
    builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, counts);
}

// Memory stream -------------------------------------------------------------------

TEST(MemTiffStream, HoldsLibtiffsHeaderThenExactlyWhatIsWritten) {
    MemTiffClient client;
    TIFF* output = OpenMemoryOutput(&client);
    ASSERT_NE(output, nullptr);
    EXPECT_STREQ(TIFFFileName(output), "(FakeOutput)");
    ASSERT_EQ(client.buffer.size, 8u);
    // Little-endian byte order mark, the number 42 and a first directory offset of 0, as no
    // directory has been written.
    EXPECT_EQ(Bytes(client.buffer.data, client.buffer.data + 8), (Bytes{0x49, 0x49, 0x2A, 0, 0, 0, 0, 0}));
    TIFFClose(output);

    // The buffer belongs to the client and outlives the closed TIFF handle, so the stream
    // functions can go on using it until the test frees it.
    MemTiffBuffer& stream = client.buffer;
    Bytes hundred(100, 0x5A);
    EXPECT_EQ(MemTiffSeekProc(&stream, 0, SEEK_SET), 0u);
    EXPECT_EQ(MemTiffWriteProc(&stream, hundred.data(), 100), 100);
    // Seeking to 0 first makes the write cover libtiff's 8 header bytes, so the size is 100 and
    // not 108.
    EXPECT_EQ(stream.size, 100u);
    free(stream.data);

    MemTiffBuffer small{};
    Bytes eight(8, 1), ten(10, 2);
    MemTiffWriteProc(&small, eight.data(), 8);
    EXPECT_EQ(MemTiffSeekProc(&small, 5, SEEK_SET), 5u);
    MemTiffWriteProc(&small, ten.data(), 10);
    // Writing 10 bytes from position 5 replaces three of the old 8 and adds seven: 5 + 10 = 15.
    EXPECT_EQ(small.size, 15u);
    EXPECT_EQ(MemTiffSeekProc(&small, 0, SEEK_END), 15u);
    // A position past the end is held at the end, so a seek cannot open a gap in the stream. From
    // SEEK_END the offset counts backwards: 15 - 3 = 12.
    EXPECT_EQ(MemTiffSeekProc(&small, 1000, SEEK_SET), 15u);
    EXPECT_EQ(MemTiffSeekProc(&small, 3, SEEK_END), 12u);
    MemTiffSeekProc(&small, 12, SEEK_SET);
    Bytes into(10);
    // Three bytes are left between position 12 and the end at 15. A read returns what there is,
    // and at the end it returns 0 and not an error.
    EXPECT_EQ(MemTiffReadProc(&small, into.data(), 10), 3);
    EXPECT_EQ(MemTiffReadProc(&small, into.data(), 10), 0);
    EXPECT_EQ(MemTiffSizeProc(&small), 15u);
    void* base = nullptr;
    toff_t size = 0;
    EXPECT_EQ(MemTiffMapProc(&small, &base, &size), 1);
    // Mapping hands out the buffer itself and not a copy, so there is one block to free.
    EXPECT_EQ(base, small.data);
    EXPECT_EQ(size, 15u);
    free(small.data);

    // A zeroed buffer is a valid empty stream. With no buffer at all reads and writes move
    // nothing, while the Null procedures pretend success by returning the size or offset they were
    // given.
    MemTiffBuffer empty{};
    EXPECT_EQ(MemTiffReadProc(&empty, into.data(), 10), 0);
    EXPECT_EQ(MemTiffReadProc(nullptr, into.data(), 10), 0);
    EXPECT_EQ(MemTiffWriteProc(nullptr, into.data(), 10), 0);
    EXPECT_EQ(NullIoProc(nullptr, nullptr, 42), 42);
    EXPECT_EQ(NullSeekProc(nullptr, 77, SEEK_SET), 77u);
}

TEST(MemTiffStream, FailedGrowthLeavesTheStreamEmptyForGood) {
    MemTiffBuffer stream{};
    Bytes bytes(16, 3);
    MemTiffWriteProc(&stream, bytes.data(), 16);
    MemTiffSeekProc(&stream, 16, SEEK_SET);
    // A stream beyond what an int length can hand out cannot grow.
    stream.position = 0x80000000ull;
    // Size and position are set by hand to 2147483648, one more than the largest int, so the limit
    // is reached without allocating 2 GB. Only 16 bytes are really held, which means the write
    // must be refused before anything is copied to that position.
    stream.size = 0x80000000ull;
    EXPECT_EQ(MemTiffWriteProc(&stream, bytes.data(), 16), 0);
    EXPECT_TRUE(stream.failed);
    // The failure also gives up the data, so the test has nothing to free. The failed flag then
    // keeps the next write at 0, though the size is back to 0 and 16 bytes would fit.
    EXPECT_EQ(stream.data, nullptr);
    EXPECT_EQ(stream.size, 0u);
    EXPECT_EQ(MemTiffWriteProc(&stream, bytes.data(), 16), 0);
}

// Routes 1 and 2 -------------------------------------------------------------------

TEST(JpegExtract, PageWithoutTablesInOneStripIsThatStrip) {
    TempFolder temp;
    std::wstring path = temp.Path(L"one.tif");
    JpegPage page;
    page.tables = false;
    page.rowsPerStrip = 0;
    ASSERT_TRUE(WriteJpegTiff(path, page));
    // Confirms that libtiff wrote no JPEGTables tag. With one, the strip would lack its tables and
    // could not stand alone as a stream.
    ASSERT_TRUE(JpegTablesOf(path).empty());
    Bytes stream = Extract(path);
    ASSERT_GT(stream.size(), 2u);
    EXPECT_EQ(stream, RawStrip(path, 0));
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0xD8);
}

// A JPEG (7) page without JPEGTables in strips, laid out by hand around strips that
// libtiff wrote, with interchange-format fields pointing at a complete stream.
Bytes StripsWithInterchangeStream(const std::wstring& stripsFile, const Bytes& complete, bool withLength,
                                  uint32_t* streamOffset) {
    TIFF* tif = OpenWritten(stripsFile);
    if (tif == nullptr)
        return {};
    // Size and strip height are taken from the libtiff-written file, so the new directory
    // describes the copied strips correctly.
    uint32_t width = 0, height = 0, rows = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    const uint32_t strips = TIFFNumberOfStrips(tif);
    TIFFClose(tif);
    RawTiffBuilder builder;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < strips; ++i) {
        Bytes strip = RawStrip(stripsFile, i);
        offsets.push_back(builder.AddData(strip));
        counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    *streamOffset = builder.AddData(complete);
    // The builder has to know the data first, because the directory needs its offsets. The
    // complete stream lies behind the strips, so the interchange offset points at bytes that no
    // strip covers.
    AddGreyJpegDirectory(builder, width, height, rows, offsets, counts);
    builder.AddLong(TIFFTAG_JPEGIFOFFSET, {*streamOffset});
    // Leaving the length tag out makes a page whose interchange stream has a start but no known
    // extent.
    if (withLength)
        builder.AddLong(TIFFTAG_JPEGIFBYTECOUNT, {static_cast<uint32_t>(complete.size())});
    return builder.Build();
}

TEST(JpegExtract, PageWithoutTablesInStripsTakesItsInterchangeStream) {
    TempFolder temp;
    std::wstring strips = temp.Path(L"strips.tif");
    JpegPage page;
    page.components = 1;
    page.tables = false;
    ASSERT_TRUE(WriteJpegTiff(strips, page));
    // Encoded apart from the strips, so an equal result can only be the interchange stream and not
    // something joined from the strips.
    Bytes complete = fixtures::MakeJpegStream(page.width, page.height, 1);
    uint32_t offset = 0;
    std::wstring path = temp.Path(L"interchange.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, StripsWithInterchangeStream(strips, complete, true, &offset)));

    TIFF* tif = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t at = 0, length = 0;
    // libtiff 4 drops these tags on JPEG (7) pages; they come from the directory itself.
    uint32_t count = 0;
    const void* values = nullptr;
    EXPECT_EQ(TIFFGetField(tif, TIFFTAG_JPEGIFOFFSET, &count, &values), 0);
    EXPECT_EQ(GetJpegInterchangeFields(tif, &at, &length), 1);
    EXPECT_EQ(at, offset);
    EXPECT_EQ(length, complete.size());
    TIFFClose(tif);
    EXPECT_EQ(Extract(path), complete);

    // Without the length the pass-through tries to join the strips, whose tables
    // (optimised by libtiff for each strip) differ: no stream.
    std::wstring noLength = temp.Path(L"nolength.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(noLength, StripsWithInterchangeStream(strips, complete, false, &offset)));
    EXPECT_TRUE(Extract(noLength).empty());
}

TEST(JpegExtract, OneStripPageIsNeverTakenFromItsInterchangeFields) {
    // A grey page in one strip that is a complete stream, with interchange fields that
    // point at the same stream. When the strip's byte count runs past the end of the
    // file the strip cannot be had, and the page goes to the pass-through, which cannot
    // read it either: no stream, although the interchange fields point at good bytes.
    const Bytes complete = fixtures::MakeJpegStream(64, 32, 1);
    const uint32_t n = static_cast<uint32_t>(complete.size());
    TempFolder temp;
    for (uint32_t byteCount : {n, n + 100000}) {
        RawTiffBuilder builder;
        const uint32_t offset = builder.AddData(complete);
        // 32 rows with 32 rows per strip make one strip, whose offset is also the interchange
        // offset; only the strip's byte count changes between the two rounds.
        AddGreyJpegDirectory(builder, 64, 32, 32, {offset}, {byteCount});
        builder.AddLong(TIFFTAG_JPEGIFOFFSET, {offset});
        builder.AddLong(TIFFTAG_JPEGIFBYTECOUNT, {n});
        std::wstring path = temp.Path(L"onestrip.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, builder.Build()));
        EXPECT_EQ(Extract(path), byteCount == n ? complete : Bytes()) << byteCount;
    }
}

// The pass-through of JPEG (7) pages -----------------------------------------------

TEST(JpegExtract, YCbCrStripsWithTablesBecomeOneStreamWithRestartIntervals) {
    struct Case {
        uint16_t h, v;
        uint32_t interval;
    };
    // The interval is the number of coding units in one strip of 128 x 16 pixels. At 2 x 2 a unit
    // is 16 x 16, giving 8 x 1 = 8; at 2 x 1 it is 16 x 8, giving 8 x 2 = 16.
    for (const Case& c : {Case{2, 2, 8}, Case{2, 1, 16}}) {
        TempFolder temp;
        std::wstring path = temp.Path(L"ycbcr.tif");
        JpegPage page;
        page.h = c.h;
        page.v = c.v;
        ASSERT_TRUE(WriteJpegTiff(path, page));
        const Bytes tables = JpegTablesOf(path);
        // More than a bare start and end marker, which take 4 bytes together; the comparison below
        // also needs the last two to leave off.
        ASSERT_GT(tables.size(), 4u);
        Bytes stream = Extract(path);
        ASSERT_FALSE(stream.empty());

        // The tables' start of image and tables, their closing marker overwritten.
        EXPECT_TRUE(std::equal(tables.begin(), tables.end() - 2, stream.begin()));
        StreamLayout layout = LayoutOf(stream);
        ASSERT_NE(layout.frameAt, 0u);
        // Height and width stand 5 and 7 bytes into the frame segment, behind marker, length and
        // precision. The height has to be the page's 176, since the strips' own headers say 16.
        EXPECT_EQ(Be16(stream, layout.frameAt + 5), page.height);
        EXPECT_EQ(Be16(stream, layout.frameAt + 7), page.width);
        ASSERT_NE(layout.restartIntervalAt, 0u);
        // The restart interval follows the frame directly: its place is the frame's offset plus 2
        // marker bytes plus the frame's stored length.
        EXPECT_EQ(layout.restartIntervalAt, layout.frameAt + 2 + Be16(stream, layout.frameAt + 2));
        EXPECT_EQ(Be16(stream, layout.restartIntervalAt + 4), c.interval);
        // 11 strips: restart markers D0 to D7, then D0 and D1 again.
        EXPECT_EQ(layout.restarts, (std::vector<uint8_t>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0, 0xD1}));
        EXPECT_TRUE(layout.endsWithEoi);

        ojpeg::Decoded decoded = ojpeg::Decode(stream);
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, page.width);
        EXPECT_EQ(decoded.height, page.height);
        // One step of difference per sample is accepted here, because the two decodes need not
        // take the same route from YCbCr to RGB.
        EXPECT_LE(LargestDifference(decoded.pixels, DecodeWithLibtiff(path)), 1) << c.h << "x" << c.v;
    }
}

TEST(JpegExtract, GreyStripsDecodeToTheSamePixels) {
    TempFolder temp;
    std::wstring path = temp.Path(L"grey.tif");
    JpegPage page;
    page.components = 1;
    page.height = 100; // a short last strip
    ASSERT_TRUE(WriteJpegTiff(path, page));
    Bytes stream = Extract(path);
    ojpeg::Decoded decoded = ojpeg::Decode(stream);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.height, 100u);
    // 100 rows leave a last strip of 4, which holds one row of coding units where the others hold
    // two. A short interval is allowed at the end of a scan, so the pixels must still match
    // exactly.
    EXPECT_EQ(decoded.pixels, DecodeWithLibtiff(path));
}

// A grey JPEG (7) page without JPEGTables whose strips are complete JPEG streams made
// one by one with libjpeg's standard tables, so that every strip holds the same tables;
// restartRows not 0 gives each strip restart intervals of its own.
Bytes StripsOfTheirOwn(uint32_t width, uint32_t height, uint32_t rowsPerStrip, int restartRows = 0) {
    const Bytes pixels = ojpeg::GradientPixels(width, height, 1);
    RawTiffBuilder builder;
    std::vector<uint32_t> offsets, counts;
    for (uint32_t first = 0; first < height; first += rowsPerStrip) {
        const uint32_t rows = std::min(rowsPerStrip, height - first);
        // Grey pixels take one byte each, so a row starts at its number times the width, and the
        // strip's part can be cut out as one range.
        Bytes part(pixels.begin() + first * width, pixels.begin() + (first + rows) * width);
        // Each strip is encoded with its own row count: 40 rows in strips of 16 give streams of
        // 16, 16 and 8 rows.
        Bytes strip = ojpeg::Encode(ojpeg::EncodeSettings{width, rows, 1, 1, 1, restartRows, 80}, part);
        offsets.push_back(builder.AddData(strip));
        counts.push_back(static_cast<uint32_t>(strip.size()));
    }
    AddGreyJpegDirectory(builder, width, height, rowsPerStrip, offsets, counts);
    return builder.Build();
}

TEST(JpegExtract, StripsWithTheirOwnEqualTablesJoinIntoOneScan) {
    TempFolder temp;
    std::wstring path = temp.Path(L"own.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, StripsOfTheirOwn(128, 40, 16)));
    Bytes stream = Extract(path);
    ASSERT_FALSE(stream.empty());
    EXPECT_EQ(stream[0], 0xFF);
    EXPECT_EQ(stream[1], 0xD8);
    EXPECT_EQ(stream[3], 0xDB); // strip 0's own quantisation table comes first
    // Tables may not stand inside the scan: the later strips' tables, the same as
    // strip 0's, are left out.
    const Bytes strip1 = RawStrip(path, 1);
    // The first segment behind the strip's start marker, including its own marker: from offset 2
    // it runs for 2 bytes plus the length stored at offset 4.
    const Bytes quantisation(strip1.begin() + 2, strip1.begin() + 4 + Be16(strip1, 4));
    size_t copies = 0;
    // The search resumes one byte behind the last match, so every copy in the stream is counted,
    // wherever it stands.
    for (auto at = stream.begin();
         (at = std::search(at, stream.end(), quantisation.begin(), quantisation.end())) != stream.end(); ++at)
        ++copies;
    EXPECT_EQ(copies, 1u);
    // Three strips need two separators. Comparing all markers in the scan, and not just the
    // restart markers, also shows that no table or frame segment slipped in between.
    EXPECT_EQ(LayoutOf(stream).markersInScan, (std::vector<uint8_t>{0xD0, 0xD1}));
    ojpeg::Decoded decoded = ojpeg::Decode(stream);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.height, 40u);
    EXPECT_EQ(decoded.pixels, DecodeWithLibtiff(path));
}

TEST(JpegExtract, StripsWithRestartIntervalsOfTheirOwnGiveNoStream) {
    // Their restart markers and those put between the strips would not count up as one
    // sequence, and the image would decode with its rows out of place.
    TempFolder temp;
    std::wstring path = temp.Path(L"restarts.tif");
    // A strip's own restart markers begin at D0, the same code that is put between the first two
    // strips, so the joined scan would repeat codes.
    ASSERT_TRUE(fixtures::WriteFileBytes(path, StripsOfTheirOwn(128, 40, 16, 1)));
    EXPECT_TRUE(Extract(path).empty());
}

TEST(JpegExtract, StripsWithTablesOfTheirOwnThatDifferGiveNoStream) {
    // libtiff's codec optimises each strip's Huffman tables when JPEGTables does not
    // hold them, and one scan cannot change tables between restart intervals.
    TempFolder temp;
    std::wstring path = temp.Path(L"optimised.tif");
    JpegPage page;
    page.tables = false;
    // Three strips of 16 rows. With a single strip there would be nothing to join and the page's
    // stream would be the strip itself.
    page.height = 48;
    ASSERT_TRUE(WriteJpegTiff(path, page));
    EXPECT_TRUE(Extract(path).empty());
}

TEST(JpegExtract, PageWithTablesInOneStripGoesThroughThePassThrough) {
    TempFolder temp;
    std::wstring path = temp.Path(L"tables.tif");
    JpegPage page;
    page.components = 1;
    page.rowsPerStrip = 0;
    ASSERT_TRUE(WriteJpegTiff(path, page));
    Bytes stream = Extract(path);
    const Bytes tables = JpegTablesOf(path);
    ASSERT_GT(tables.size(), 4u);
    // The stored strip relies on JPEGTables and cannot be decoded alone, so the result must be a
    // different stream that opens with those tables.
    EXPECT_NE(stream, RawStrip(path, 0));
    EXPECT_TRUE(std::equal(tables.begin(), tables.end() - 2, stream.begin()));
    // One strip is one interval, so there is no place for a separator.
    EXPECT_TRUE(LayoutOf(stream).restarts.empty());
    EXPECT_EQ(ojpeg::Decode(stream).pixels, DecodeWithLibtiff(path));
}

TEST(JpegExtract, SmallPagesWhoseStreamOutweighsTheirPixelsStillGetOne) {
    // The tables and headers of a 16 by 16 page take more bytes than its decoded pixels.
    for (int components : {1, 3}) {
        TempFolder temp;
        std::wstring path = temp.Path(L"small.tif");
        JpegPage page;
        // The page decodes to 256 bytes in grey and 768 in RGB, so an output buffer measured by
        // the pixels alone would be too small for the stream.
        page.width = 16;
        page.height = 16;
        page.components = components;
        page.rowsPerStrip = 16;
        ASSERT_TRUE(WriteJpegTiff(path, page));
        ojpeg::Decoded decoded = ojpeg::Decode(Extract(path));
        ASSERT_TRUE(decoded.ok) << components;
        EXPECT_EQ(decoded.height, 16u);
        EXPECT_LE(LargestDifference(decoded.pixels, DecodeWithLibtiff(path)), 1) << components;
    }
}

TEST(JpegExtract, ColourPageWithSeparatePlanesGivesNoStream) {
    // Each plane's strips are one-component streams: joined they would make a grey image
    // of the first plane, the colour lost. Such a page is copied raw instead.
    TempFolder temp;
    std::wstring path = temp.Path(L"planes.tif");
    fixtures::TiffPage page;
    page.width = 64;
    page.length = 48;
    page.compression = COMPRESSION_JPEG;
    page.photometric = PHOTOMETRIC_YCBCR;
    page.samplesPerPixel = 3;
    page.planar = PLANARCONFIG_SEPARATE;
    page.rowsPerStrip = 16;
    // TIFF's default for YCbCr is 2 x 2, which would make the chroma planes smaller than the first
    // one. At 1 x 1 each of the three planes has the full 64 x 48 pixels in three strips.
    page.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_YCBCRSUBSAMPLING, 1, 1); };
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    EXPECT_TRUE(Extract(path).empty());
}

// A "JPEG" page of one bit and one sample goes the Group 4 way: strip 0 as stored, its bits
// reversed when FillOrder is 2. It is a stream only when that gives one (an SOI marker first).
TEST(JpegExtract, PageClaimingOneBitGivesStripZeroAsStored) {
    // Reversing each byte's bits turns 0x1B (00011011) into 0xD8 (11011000), so the first strip
    // becomes FF D8 01 0F and passes as a stream. The second becomes 80 40 01 0F, has no start
    // marker and gives none.
    struct Case {
        Bytes strip;
        Bytes stream; // empty: none
    } cases[] = {
        {{0xFF, 0x1B, 0x80, 0xF0}, {0xFF, 0xD8, 0x01, 0x0F}},
        {{0x01, 0x02, 0x80, 0xF0}, {}},
    };
    for (const Case& c : cases) {
        RawTiffBuilder builder;
        // The second strip has other bytes and another length, so any use of it would show in the
        // compared result.
        uint32_t first = builder.AddData(c.strip), second = builder.AddData({0x11, 0x22});
        builder.AddDirectory();
        builder.AddLong(TIFFTAG_IMAGEWIDTH, {16});
        builder.AddLong(TIFFTAG_IMAGELENGTH, {4});
        builder.AddShort(TIFFTAG_BITSPERSAMPLE, {1});
        builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_JPEG});
        builder.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
        builder.AddShort(TIFFTAG_FILLORDER, {FILLORDER_LSB2MSB});
        builder.AddLong(TIFFTAG_STRIPOFFSETS, {first, second});
        builder.AddLong(TIFFTAG_ROWSPERSTRIP, {2});
        builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {4, 2});
        TempFolder temp;
        std::wstring path = temp.Path(L"onebit.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, builder.Build()));
        Input input(path);
        ASSERT_TRUE(input.Opened());
        input.SetUpPage(0);
        // The page says JPEG, but with one bit per pixel the set-up picks Group 4, which is what
        // sends the extraction down this way.
        EXPECT_EQ(input.t2p->out_compression, static_cast<uint32_t>(OUTPUT_GROUP4));
        BYTE* stream = nullptr;
        int length = 0;
        ExtractJpegStream(input.tif, &stream, &length, input.t2p);
        EXPECT_EQ(stream ? Bytes(stream, stream + length) : Bytes(), c.stream);
        // Both cases may end here, as free accepts the null left when there is no stream.
        free(stream);
    }
}

TEST(JpegExtract, ThePassThroughClosesTheMemoryOutputsDirectoryCleanly) {
    TempFolder temp;
    std::wstring path = temp.Path(L"clean.tif");
    ASSERT_TRUE(WriteJpegTiff(path, JpegPage{}));
    Input input(path);
    ASSERT_TRUE(input.Opened());
    input.SetUpPage(0);
    // The pass-through reports trouble through the same error flag, so it must be 0 beforehand for
    // the check after the call to mean anything.
    ASSERT_EQ(input.t2p->error_flag, 0);
    MemTiffClient client;
    TIFF* output = OpenMemoryOutput(&client);
    ASSERT_NE(output, nullptr);
    const int count = RunJpegPassthrough(input.tif, output, input.t2p);
    EXPECT_GT(count, 0);
    EXPECT_EQ(input.t2p->error_flag, 0);
    // The stream was written once, over libtiff's header, and nothing came after it.
    EXPECT_EQ(client.buffer.size, static_cast<uint64_t>(count));
    // The original write procedure is kept in saved_write_proc, here the memory stream's own one.
    EXPECT_EQ(input.t2p->saved_write_proc, &MemTiffWriteProc);
    TIFFClose(output);
    // Closing a libtiff output can write a pending directory. The size is compared once more
    // afterwards, since such bytes would land behind the finished JPEG stream.
    EXPECT_EQ(client.buffer.size, static_cast<uint64_t>(count));
    free(client.buffer.data);
}

TEST(JpegExtract, NoStreamForOtherPagesTiledPagesAndStripsWithoutScan) {
    TempFolder temp;
    std::wstring lzw = temp.Path(L"lzw.tif");
    fixtures::TiffPage lzwPage;
    lzwPage.compression = COMPRESSION_LZW;
    ASSERT_TRUE(fixtures::WriteTiff(lzw, {lzwPage}));
    EXPECT_TRUE(Extract(lzw).empty());

    std::wstring tiled = temp.Path(L"tiled.tif");
    JpegPage page;
    page.tileSize = 64;
    // Tiles of 64 on a page of 128 x 176 make two across and three down, so no single tile covers
    // the page.
    ASSERT_TRUE(WriteJpegTiff(tiled, page));
    EXPECT_TRUE(Extract(tiled).empty());

    // A strip holding tables but no scan.
    Bytes noScan = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    // The table's length of 0x43 is 67: two for itself, one for the table id and 64 entries, which
    // are added here. The segment is therefore well formed and the missing scan is the strip's one
    // flaw.
    noScan.resize(noScan.size() + 64, 1);
    noScan.insert(noScan.end(), {0xFF, 0xD9});
    RawTiffBuilder builder;
    uint32_t first = builder.AddData(noScan), second = builder.AddData(noScan);
    const uint32_t count = static_cast<uint32_t>(noScan.size());
    AddGreyJpegDirectory(builder, 16, 16, 8, {first, second}, {count, count});
    std::wstring path = temp.Path(L"noscan.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, builder.Build()));
    EXPECT_TRUE(Extract(path).empty());
}

// AppendJpegStrip --------------------------------------------------------------------

Bytes Segment(uint8_t code, Bytes body) {
    // The stored length covers itself and the body, so a body of 65 bytes is written as 67. It has
    // 16 bits, which limits a body to 65533 bytes.
    Bytes s = {0xFF, code, static_cast<uint8_t>((body.size() + 2) >> 8), static_cast<uint8_t>(body.size() + 2)};
    s.insert(s.end(), body.begin(), body.end());
    return s;
}

Bytes GreyFrame(uint32_t width, uint32_t height) {
    // A baseline frame of 8-bit samples with a single component: id 0, sampling 1 x 1,
    // quantisation table 0. Its segment takes 13 bytes, with the height in front of the width.
    return Segment(0xC0, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 0, 0x11, 0});
}

Bytes Strip(std::initializer_list<Bytes> pieces) {
    // Only the start marker is put in; the end marker comes with kData, which lets a test build a
    // strip without one.
    Bytes s = {0xFF, 0xD8};
    for (const Bytes& p : pieces)
        s.insert(s.end(), p.begin(), p.end());
    return s;
}

// Names component 0, as GreyFrame does, with tables 0 and the full range of coefficients, 0 to 63.
const Bytes kScan = Segment(0xDA, {1, 0, 0, 0, 0x3F, 0});
// The 0xFF 0x00 pair in the middle is escaped data and must be copied through, while the end
// marker in the last two bytes must not be. The expected results therefore stop two bytes short of
// the end.
const Bytes kData = {0x12, 0x34, 0x56, 0xFF, 0x00, 0x78, 0xFF, 0xD9};

TEST(AppendJpegStrip, FirstStripBringsFrameWithPageHeightAndRestartInterval) {
    // The length of 418 is 0x01A2, which fills both length bytes, so a reader that drops the high
    // one would lose its place. The table's contents are plain filler.
    Bytes huffman = Segment(0xC4, Bytes(416, 0x07));
    ASSERT_EQ(Be16(huffman, 2), 418u);
    Bytes strip =
        Strip({Segment(0xE0, Bytes(14, 0)), Segment(0xDB, Bytes(65, 2)), GreyFrame(2480, 8), huffman, kScan, kData});
    Bytes buffer(2000, 0);
    uint32_t offset = 0;
    ASSERT_EQ(AppendJpegStrip(strip.data(), static_cast<uint32_t>(strip.size()), buffer.data(), 2000, &offset, 0, 3508),
              1);
    buffer.resize(offset);
    // Neither the strip's start marker nor its E0 segment is expected in the output. The frame
    // returns with the page's 3508 rows in place of the strip's 8, and the restart interval goes
    // straight behind it, ahead of the Huffman table.
    Bytes expected = Segment(0xDB, Bytes(65, 2));
    Bytes frame = GreyFrame(2480, 3508);
    expected.insert(expected.end(), frame.begin(), frame.end());
    expected.insert(expected.end(), {0xFF, 0xDD, 0x00, 0x04, 0x01, 0x36}); // 310 across, one row of 8
    expected.insert(expected.end(), huffman.begin(), huffman.end());
    expected.insert(expected.end(), kScan.begin(), kScan.end());
    expected.insert(expected.end(), kData.begin(), kData.end() - 2);
    EXPECT_EQ(buffer, expected);
}

TEST(AppendJpegStrip, LaterStripsBringOnlyARestartMarkerAndTheirData) {
    const Bytes tables = Segment(0xDB, Bytes(65, 2));
    const Bytes strip = Strip({tables, GreyFrame(64, 16), kScan, kData});
    Bytes buffer(400, 0);
    buffer[0] = 0xFF;
    buffer[1] = 0xD8;
    // Here the caller has put the start marker in place, and offset says where to append. Strip 0
    // goes in first, because the tables of later strips are compared with what the buffer already
    // holds.
    uint32_t offset = 2;
    ASSERT_EQ(AppendJpegStrip(strip.data(), static_cast<uint32_t>(strip.size()), buffer.data(), 400, &offset, 0, 64),
              1);
    for (uint32_t index : {1u, 8u, 9u}) {
        const uint32_t before = offset;
        ASSERT_EQ(
            AppendJpegStrip(strip.data(), static_cast<uint32_t>(strip.size()), buffer.data(), 400, &offset, index, 64),
            1);
        // The marker belongs to the gap in front of the strip: index 1 gives D0, index 8 gives D7
        // and index 9 starts over at D0.
        Bytes expected = {0xFF, static_cast<uint8_t>(0xD0 + (index - 1) % 8)};
        expected.insert(expected.end(), kData.begin(), kData.end() - 2);
        EXPECT_EQ(Bytes(buffer.begin() + before, buffer.begin() + offset), expected) << index;
    }
    // Other tables cannot change in the middle of the scan.
    const Bytes other = Strip({Segment(0xDB, Bytes(65, 3)), GreyFrame(64, 16), kScan, kData});
    const uint32_t before = offset;
    EXPECT_EQ(AppendJpegStrip(other.data(), static_cast<uint32_t>(other.size()), buffer.data(), 400, &offset, 1, 64),
              0);
    // A refused strip leaves the offset where it was, so the stream built up to then is still
    // described correctly.
    EXPECT_EQ(offset, before);
}

TEST(AppendJpegStrip, RestartIntervalOfOneStripBySampling) {
    struct Case {
        // Sampling of the first component, across in the high half and down in the low half. 0x21
        // gives units of 16 x 8: 155 across and two rows in a 16-row strip, 310 in all.
        uint8_t factors;
        uint32_t interval;
    };
    // 2480 pixels across, 16 rows: 155 units across, one or two rows of units.
    for (const Case& c : {Case{0x22, 155}, Case{0x21, 310}, Case{0x11, 620}}) {
        // The width is 0x09B0, which is 2480. The second and third components stay at 1 x 1, so
        // the first one's factors decide the size of a unit.
        const Bytes frame = Segment(0xC0, {8, 0, 16, 0x09, 0xB0, 3, 1, c.factors, 0, 2, 0x11, 1, 3, 0x11, 1});
        const Bytes strip = Strip({frame, Segment(0xDA, {3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3F, 0}), kData});
        Bytes buffer(100, 0);
        uint32_t offset = 0;
        ASSERT_EQ(
            AppendJpegStrip(strip.data(), static_cast<uint32_t>(strip.size()), buffer.data(), 100, &offset, 0, 3508),
            1);
        // The buffer starts without a start marker here, so the frame stands at offset 0 and its
        // height at 5. The restart interval's marker follows right behind the frame.
        EXPECT_EQ(Be16(buffer, 5), 3508u); // 0D B4
        EXPECT_EQ(Be16(buffer, frame.size()), 0xFFDDu);
        EXPECT_EQ(Be16(buffer, frame.size() + 4), c.interval) << int(c.factors);
    }
}

TEST(AppendJpegStrip, NoRestartIntervalBeyondSixteenBits) {
    // 2500 units across times 2500 down are 6250000, far beyond the 65535 the field can hold. The
    // segment is left out and the strip is still accepted.
    Bytes strip = Strip({GreyFrame(20000, 20000), kScan, kData});
    Bytes buffer(200, 0);
    uint32_t offset = 0;
    ASSERT_EQ(AppendJpegStrip(strip.data(), static_cast<uint32_t>(strip.size()), buffer.data(), 200, &offset, 0, 20000),
              1);
    buffer.resize(offset);
    Bytes expected = GreyFrame(20000, 20000);
    expected.insert(expected.end(), kScan.begin(), kScan.end());
    expected.insert(expected.end(), kData.begin(), kData.end() - 2);
    EXPECT_EQ(buffer, expected);
}

TEST(AppendJpegStrip, RefusesWhatRunsPastTheStripOrTheBuffer) {
    const Bytes good = Strip({GreyFrame(64, 16), kScan, kData});
    struct Case {
        const char* name;
        Bytes strip;
        uint32_t capacity;
    };
    Bytes pastEnd = Strip({GreyFrame(64, 16)});
    // Claims a segment of 418 bytes with three bytes behind the length field.
    pastEnd.insert(pastEnd.end(), {0xFF, 0xC4, 0x01, 0xA2, 1, 2, 3});
    Bytes lengthCut = Strip({GreyFrame(64, 16)});
    // Ends after the first of the two length bytes, so even reading the length would run past the
    // strip.
    lengthCut.insert(lengthCut.end(), {0xFF, 0xDB, 0x00});
    // The frame's body ends with the height, so width and components are missing.
    Bytes shortFrame = Strip({Segment(0xC0, {8, 0, 16}), kScan, kData});
    const Case cases[] = {
        {"segment past the end", pastEnd, 1000},
        {"length cut off", lengthCut, 1000},
        {"frame too short", shortFrame, 1000},
        {"no scan", Strip({GreyFrame(64, 16)}), 1000},
        {"no frame", Strip({Segment(0xDB, Bytes(65, 2)), kScan, kData}), 1000},
        {"restart marker in the data", Strip({GreyFrame(64, 16), kScan, Bytes{0x12, 0xFF, 0xD3, 0x34, 0xFF, 0xD9}}),
         1000},
        {"progressive frame", Strip({Segment(0xC2, {8, 0, 16, 0, 64, 1, 0, 0x11, 0}), kScan, kData}), 1000},
        {"empty", Bytes(), 1000},
        {"one byte", Bytes{0xFF}, 1000},
        {"buffer too small", good, 20},
    };
    for (const Case& c : cases) {
        // Sixteen bytes of 0xEE lie beyond the capacity that is passed on; any change to them
        // shows a write past the buffer's stated end. For the last case 16 bytes are free, while
        // frame, restart interval, scan header and data need 35.
        Bytes buffer(c.capacity + 16, 0xEE);
        uint32_t offset = 4;
        EXPECT_EQ(AppendJpegStrip(c.strip.data(), static_cast<uint32_t>(c.strip.size()), buffer.data(), c.capacity,
                                  &offset, 0, 16),
                  0)
            << c.name;
        // The offset must be untouched after a refusal. What lies in the buffer between the offset
        // and the capacity is not checked, so it may have been written to.
        EXPECT_EQ(offset, 4u) << c.name;
        EXPECT_TRUE(std::all_of(buffer.begin() + c.capacity, buffer.end(), [](uint8_t b) { return b == 0xEE; }))
            << c.name;
    }
}

// Old-style JPEG pages -----------------------------------------------------------------

struct OjpegFile {
    // Held as a member so that the folder lasts as long as the path into it is used.
    TempFolder temp;
    std::wstring path;
    // What AddPage returned for each layout, in page order; the tests take the source stream and
    // the strips' intervals from here.
    std::vector<ojpeg::Page> pages;
    explicit OjpegFile(const std::vector<ojpeg::PageLayout>& layouts) {
        RawTiffBuilder builder;
        for (const auto& layout : layouts)
            pages.push_back(ojpeg::AddPage(builder, layout));
        path = temp.Path(L"ojpeg.tif");
        fixtures::WriteFileBytes(path, builder.Build());
    }
};

// The one factor h is used both across and down, and rowsPerStrip 0 puts the page into a single
// strip. The 192 rows make 12 strips of 16.
ojpeg::PageLayout OjpegLayout(int components, uint32_t rowsPerStrip, ojpeg::Interchange interchange, int h = 2) {
    ojpeg::PageLayout layout;
    // Large enough for the strips to outweigh a short interchange stream's header.
    layout.jpeg.width = 320;
    layout.jpeg.height = 192;
    layout.jpeg.components = components;
    layout.jpeg.h = h;
    layout.jpeg.v = h;
    layout.rowsPerStrip = rowsPerStrip;
    layout.interchange = interchange;
    return layout;
}

TEST(OjpegExtract, InterchangeStreamCoveringTheStripsIsTakenWhole) {
    OjpegFile file({OjpegLayout(3, 16, ojpeg::Interchange::Whole)});
    // Byte for byte the source stream: with a whole interchange stream nothing is rebuilt from the
    // strips.
    EXPECT_EQ(Extract(file.path), file.pages[0].stream);
}

TEST(OjpegExtract, StreamsBuiltFromTablesOrAShortInterchangeHeaderDecodeAsTheSource) {
    using ojpeg::Interchange;
    struct Case {
        const char* name;
        ojpeg::PageLayout layout;
    };
    ojpeg::PageLayout withEoi = OjpegLayout(3, 16, Interchange::None);
    withEoi.eoiInLastStrip = true;
    const Case cases[] = {
        {"tables, one strip", OjpegLayout(3, 0, Interchange::None)},
        {"tables, strips", OjpegLayout(3, 16, Interchange::None)},
        {"tables, strips ending with EOI", withEoi},
        {"grey tables, strips", OjpegLayout(1, 8, Interchange::None)},
        {"short interchange, strips", OjpegLayout(3, 16, Interchange::HeaderOnly)},
        {"grey short interchange, strips", OjpegLayout(1, 8, Interchange::HeaderOnly)},
    };
    for (const Case& c : cases) {
        OjpegFile file({c.layout});
        Bytes stream = Extract(file.path);
        ASSERT_FALSE(stream.empty()) << c.name;
        EXPECT_EQ(stream[0], 0xFF) << c.name;
        EXPECT_EQ(stream[1], 0xD8) << c.name;
        const size_t strips = file.pages[0].parts.intervals.size();
        // Each strip is one restart interval and markers stand between intervals, so 12 strips
        // have 11 and a single strip has none.
        EXPECT_EQ(LayoutOf(stream).restarts.size(), strips - 1) << c.name;
        ASSERT_TRUE(LayoutOf(stream).endsWithEoi) << c.name;
        // With the end marker written twice the last four bytes would be FF D9 FF D9, and the 0xFF
        // would stand at this place.
        EXPECT_NE(stream[stream.size() - 4], 0xFF) << c.name << ": closing marker doubled";
        ojpeg::Decoded expected = ojpeg::Decode(file.pages[0].stream);
        ojpeg::Decoded decoded = ojpeg::Decode(stream);
        ASSERT_TRUE(decoded.ok) << c.name;
        // Both sides hold the same coded data and go through the same decoder, so the pixels have
        // to be equal without any tolerance.
        EXPECT_EQ(decoded.pixels, expected.pixels) << c.name;
    }
}

TEST(OjpegExtract, PixelsMatchLibtiffsDecoding) {
    for (const ojpeg::PageLayout& layout :
         {OjpegLayout(3, 16, ojpeg::Interchange::None, 1), OjpegLayout(1, 16, ojpeg::Interchange::None)}) {
        OjpegFile file({layout});
        ojpeg::Decoded decoded = ojpeg::Decode(Extract(file.path));
        ASSERT_TRUE(decoded.ok);
        // The colour page has 1 x 1 sampling, so no chroma has to be scaled up and the comparison
        // does not depend on how a decoder does that.
        EXPECT_LE(LargestDifference(decoded.pixels, DecodeWithLibtiff(file.path)), 1) << layout.jpeg.components;
    }
}

// A page stored as a single tile: the picture has the page's size, and the tile around it may be
// larger.
ojpeg::PageLayout OneTileLayout(int components, uint32_t width, uint32_t height, uint32_t tileWidth,
                                uint32_t tileLength, int h) {
    ojpeg::PageLayout layout = OjpegLayout(components, 0, ojpeg::Interchange::None, h);
    layout.jpeg.width = width;
    layout.jpeg.height = height;
    layout.tileWidth = tileWidth;
    layout.tileLength = tileLength;
    return layout;
}

TEST(OjpegExtract, PageOfOneTileGivesOneStreamOfThePagesSize) {
    struct Case {
        const char* name;
        ojpeg::PageLayout layout;
    };
    // In each case page and tile need the same number of coding units, so a header with the page's
    // size fits the tile's data. For 120 x 90 in 128 x 96 with units of 16 both come to 8 x 6; for
    // 105 x 64 in 112 x 64 with units of 8 both come to 14 x 8.
    const Case cases[] = {
        {"YCbCr 2 x 2", OneTileLayout(3, 120, 90, 128, 96, 2)},
        {"YCbCr 1 x 1", OneTileLayout(3, 123, 60, 128, 64, 1)},
        {"grey", OneTileLayout(1, 105, 64, 112, 64, 1)},
    };
    for (const Case& c : cases) {
        OjpegFile file({c.layout});
        Bytes stream = Extract(file.path);
        ASSERT_FALSE(stream.empty()) << c.name;
        ojpeg::Decoded decoded = ojpeg::Decode(stream);
        ASSERT_TRUE(decoded.ok) << c.name;
        EXPECT_EQ(c.layout.jpeg.width, decoded.width) << c.name;
        EXPECT_EQ(c.layout.jpeg.height, decoded.height) << c.name;
        EXPECT_LE(LargestDifference(decoded.pixels, DecodeWithLibtiff(file.path)), 1) << c.name;
    }
}

// The coded data has a unit for every part of the tile, and a header with the page's size would
// count fewer. The first page is 13 units wide in a tile of 16; the second is 3 units high in a
// tile of 6.
TEST(OjpegExtract, NoStreamForATileOfMoreCodingUnitsThanThePage) {
    for (const ojpeg::PageLayout& layout :
         {OneTileLayout(1, 100, 64, 128, 64, 1), OneTileLayout(3, 128, 40, 128, 96, 2)}) {
        OjpegFile file({layout});
        EXPECT_TRUE(Extract(file.path).empty()) << layout.jpeg.width << " x " << layout.jpeg.height;
    }
}

TEST(OjpegExtract, InterchangeStreamWithoutItsLengthIsTakenToItsEndMarker) {
    ojpeg::PageLayout noLength = OjpegLayout(3, 16, ojpeg::Interchange::Whole);
    // The page keeps the offset of its interchange stream but does not say how long it is.
    noLength.interchangeLength = false;
    OjpegFile whole({noLength});
    EXPECT_EQ(whole.pages[0].stream, Extract(whole.path));
    // A header without its image has no end marker to take it to.
    noLength.interchange = ojpeg::Interchange::HeaderOnly;
    OjpegFile header({noLength});
    EXPECT_TRUE(Extract(header.path).empty());
}

TEST(OjpegExtract, NoStreamWithZeroInterchangeLengthOrUnusableTables) {
    // A length of 0 is no length: taken for a stream covering the strips it would give
    // the first bytes at the interchange offset, cut off at the strips' size. (On YCbCr
    // pages libtiff reports such a length as the rest of the file; on grey ones as stored.)
    for (ojpeg::Interchange interchange : {ojpeg::Interchange::Whole, ojpeg::Interchange::HeaderOnly}) {
        ojpeg::PageLayout zeroLength = OjpegLayout(1, 16, interchange);
        zeroLength.interchangeLengthValue = 0;
        OjpegFile zero({zeroLength});
        EXPECT_TRUE(Extract(zero.path).empty()) << static_cast<int>(interchange);
    }

    // The second page cannot have a header; the first page's must not stand in for it.
    ojpeg::PageLayout good = OjpegLayout(3, 16, ojpeg::Interchange::None);
    ojpeg::PageLayout noProc = good;
    noProc.jpegProc = false;
    // Another seed, so the second page does not simply repeat the first one's picture.
    noProc.seed = 3;
    OjpegFile second({good, noProc});
    EXPECT_FALSE(Extract(second.path, 0).empty());
    // Extract sets up page 0 before page 1 on the same Input, so a header left behind by the first
    // page would turn up here as a stream.
    EXPECT_TRUE(Extract(second.path, 1).empty());
}

// Damaged input ------------------------------------------------------------------------

// A grey JPEG (7) page of two strips whose bytes and byte counts are given.
Bytes DamagedJpegFile(const Bytes& strip, uint32_t firstCount, uint32_t secondCount, bool interchange = false,
                      uint32_t interchangeLength = 0) {
    RawTiffBuilder builder;
    // Both strips hold the same bytes; the counts are written as given and need not match them,
    // which is how a case lies about a strip's size.
    uint32_t first = builder.AddData(strip), second = builder.AddData(strip);
    AddGreyJpegDirectory(builder, 64, 32, 16, {first, second}, {firstCount, secondCount});
    if (interchange) {
        // Points at the first strip, so the offset is good and only the length can make the
        // interchange stream unusable.
        builder.AddLong(TIFFTAG_JPEGIFOFFSET, {first});
        builder.AddLong(TIFFTAG_JPEGIFBYTECOUNT, {interchangeLength});
    }
    return builder.Build();
}

TEST(JpegExtract, DamagedPagesGiveNoStreamAndNeverCrash) {
    Bytes garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 97 + 13);
    // The first byte looks like the start of a marker, but the second is 0x6E, so there is no
    // start of image.
    garbage[0] = 0xFF;
    // The segment's length claims 32767 bytes in a strip of 7.
    Bytes pastEnd = {0xFF, 0xD8, 0xFF, 0xC4, 0x7F, 0xFF, 0x00};
    const Bytes good = Strip({GreyFrame(64, 16), kScan, kData});
    const uint32_t n = static_cast<uint32_t>(good.size());
    struct Case {
        const char* name;
        Bytes file;
        bool stream; // whether the strips still make a stream
    };
    const Case cases[] = {
        {"garbage strips", DamagedJpegFile(garbage, 300, 300), false},
        {"segment past the strip's end", DamagedJpegFile(pastEnd, 7, 7), false},
        {"zero byte counts", DamagedJpegFile(good, 0, 0), false},
        {"huge byte counts", DamagedJpegFile(good, 0xFFFFFFF0u, 0xFFFFFFF0u), false},
        {"byte count past the file's end", DamagedJpegFile(good, n, n + 100000), false},
        // The interchange stream cannot be had, so the strips are joined instead.
        {"huge interchange length", DamagedJpegFile(good, n, n, true, 0xFFFFFFF0u), true},
    };
    for (const Case& c : cases) {
        TempFolder temp;
        std::wstring path = temp.Path(L"damaged.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, c.file));
        Bytes stream = Extract(path);
        EXPECT_EQ(!stream.empty(), c.stream) << c.name;
        // The intact strip has 33 bytes, so even the joined stream stays far below this bound; a
        // result sized by one of the false counts would not.
        EXPECT_LT(stream.size(), 1000u) << c.name;
    }
}

TEST(OjpegExtract, DamagedOldStylePagesNeverCrash) {
    struct Case {
        const char* name;
        ojpeg::PageLayout layout;
    };
    ojpeg::PageLayout hugeTables = OjpegLayout(3, 16, ojpeg::Interchange::None);
    hugeTables.dcOverride = Bytes(16, 0xFF);
    // Sixteen counts of 255 announce 4080 values, and the values are really there. The table is
    // thus consistent in itself but far larger than a JPEG Huffman table can be.
    hugeTables.dcOverride.resize(16 + 4080, 1);
    ojpeg::PageLayout zeroFactor = OjpegLayout(3, 16, ojpeg::Interchange::HeaderOnly);
    // A factor of 0 would give coding units of no width or height, which must not end up as a
    // divisor.
    zeroFactor.subsampling = {0, 0};
    const Case cases[] = {
        {"huffman tables too long for the header", hugeTables},
        {"zero subsampling factor", zeroFactor},
    };
    for (const Case& c : cases) {
        RawTiffBuilder builder;
        ojpeg::AddPage(builder, c.layout);
        Bytes bytes = builder.Build();
        TempFolder temp;
        std::wstring path = temp.Path(L"damaged.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes));
        Bytes stream = Extract(path);
        // Either outcome is accepted for these pages: no stream, or one that decodes. A stream
        // that does not decode fails the test.
        if (!stream.empty()) {
            EXPECT_TRUE(ojpeg::Decode(stream).ok) << c.name;
        }
    }
}

// Old-style JPEG pages for tests/scripts/reader_fidelity.sh, which merges and splits them and
// compares every page with ImageMagick's decoding of its source: pages of one tile beside pages in
// strips. Runs only when that script asks for it.
TEST(DISABLED_OjpegFixtureTool, WritesOldStylePages) {
    wchar_t folder[MAX_PATH] = {};
    // The call returns 0 when the variable is not set, and the test is then skipped even if
    // disabled tests are being run. The variable names the folder that receives the files.
    if (!GetEnvironmentVariableW(L"VARNOLT_OJPEG_FIXTURE_DIR", folder, MAX_PATH))
        GTEST_SKIP();
    struct Fixture {
        const wchar_t* name;
        ojpeg::PageLayout layout;
    };
    using ojpeg::Interchange;
    for (const Fixture& f : {Fixture{L"ojpeg_tile_ycbcr22", OneTileLayout(3, 120, 90, 128, 96, 2)},
                             Fixture{L"ojpeg_tile_ycbcr11", OneTileLayout(3, 123, 60, 128, 64, 1)},
                             Fixture{L"ojpeg_tile_grey", OneTileLayout(1, 105, 64, 112, 64, 1)},
                             Fixture{L"ojpeg_strips_ycbcr11", OjpegLayout(3, 16, Interchange::None, 1)},
                             Fixture{L"ojpeg_strip_grey", OjpegLayout(1, 0, Interchange::None)}}) {
        RawTiffBuilder builder;
        ojpeg::AddPage(builder, f.layout);
        ASSERT_TRUE(fixtures::WriteFileBytes(std::wstring(folder) + L"\\" + f.name + L".tif", builder.Build()));
    }
}

// Streams and libtiff's pixels for tests/scripts/jpeg_extract.sh, which checks them with djpeg
// and ImageMagick. Runs only when that script asks for it.
void WritePnm(const std::wstring& path, const Bytes& pixels, uint32_t width, uint32_t height, bool grey) {
    char header[64];
    // P5 is raw grey and P6 raw RGB, with 255 as the largest sample, and the pixel bytes follow
    // the last line break directly. snprintf's result leaves out the closing zero, so that byte
    // does not get into the file.
    int n = snprintf(header, sizeof header, "P%c\n%u %u\n255\n", grey ? '5' : '6', width, height);
    Bytes bytes(header, header + n);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    fixtures::WriteFileBytes(path, bytes);
}

TEST(DISABLED_JpegExtractTool, WritesStreamsAndLibtiffPixels) {
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"VARNOLT_JPEG_EXTRACT_DIR", folder, MAX_PATH))
        GTEST_SKIP();
    const std::wstring out(folder);
    // Writes a pair with the same base name: the extracted stream, and the pixels libtiff decodes
    // from the given TIFF. The TIFF is a separate argument because the pixels may come from
    // another file than the stream.
    auto save = [&](const std::wstring& name, const std::wstring& tif, uint32_t width, uint32_t height, bool grey,
                    const Bytes& stream) {
        fixtures::WriteFileBytes(out + L"\\" + name + L".jpg", stream);
        WritePnm(out + L"\\" + name + (grey ? L".pgm" : L".ppm"), DecodeWithLibtiff(tif), width, height, grey);
    };
    TempFolder temp;
    struct Jpeg7 {
        const wchar_t* name;
        JpegPage page;
    };
    // Each page differs from the defaults in the fields set below. noTables keeps its strips, so
    // the tables differ and its stream is empty, while single has one strip and is passed on as
    // stored.
    JpegPage ycc22, ycc21, grey, noTables, single, small;
    ycc21.h = 2, ycc21.v = 1;
    small.width = small.height = small.rowsPerStrip = 16;
    grey.components = 1;
    noTables.tables = false;
    single.tables = false, single.rowsPerStrip = 0;
    for (const Jpeg7& j :
         {Jpeg7{L"ycbcr_2x2_strips", ycc22}, Jpeg7{L"ycbcr_2x1_strips", ycc21}, Jpeg7{L"grey_strips", grey},
          Jpeg7{L"nostream_ycbcr_strips_with_differing_own_tables", noTables},
          Jpeg7{L"ycbcr_one_strip_no_tables", single}, Jpeg7{L"ycbcr_16x16_with_tables", small}}) {
        std::wstring tif = temp.Path(std::wstring(j.name) + L".tif");
        ASSERT_TRUE(WriteJpegTiff(tif, j.page));
        save(j.name, tif, j.page.width, j.page.height, j.page.components == 1, Extract(tif));
    }
    {
        std::wstring tif = temp.Path(L"own.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(tif, StripsOfTheirOwn(128, 40, 16)));
        save(L"grey_strips_with_equal_own_tables", tif, 128, 40, true, Extract(tif));
    }
    {
        std::wstring strips = temp.Path(L"strips_for_interchange.tif");
        JpegPage page;
        page.components = 1;
        page.tables = false;
        ASSERT_TRUE(WriteJpegTiff(strips, page));
        uint32_t offset = 0;
        Bytes complete = ojpeg::Encode(ojpeg::EncodeSettings{page.width, page.height, 1, 1, 1, 0, 80},
                                       ojpeg::GradientPixels(page.width, page.height, 1));
        std::wstring tif = temp.Path(L"interchange.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(tif, StripsWithInterchangeStream(strips, complete, true, &offset)));
        // The interchange stream was made from the same pattern, so libtiff's pixels of the
        // strips stand for it.
        save(L"grey_interchange_fields", strips, page.width, page.height, true, Extract(tif));
    }
    struct Old {
        const wchar_t* name;
        ojpeg::PageLayout layout;
    };
    using ojpeg::Interchange;
    // The colour pages are written with 1 x 1 sampling; the first one has all its rows in one
    // strip.
    for (const Old& o : {Old{L"ojpeg_ycbcr_one_strip", OjpegLayout(3, 0, Interchange::None, 1)},
                         Old{L"ojpeg_ycbcr_strips", OjpegLayout(3, 16, Interchange::None, 1)},
                         Old{L"ojpeg_grey_strips", OjpegLayout(1, 16, Interchange::None)},
                         Old{L"ojpeg_ycbcr_interchange_whole", OjpegLayout(3, 16, Interchange::Whole, 1)},
                         Old{L"ojpeg_ycbcr_interchange_header", OjpegLayout(3, 16, Interchange::HeaderOnly, 1)},
                         Old{L"ojpeg_grey_interchange_header", OjpegLayout(1, 16, Interchange::HeaderOnly)}}) {
        OjpegFile file({o.layout});
        save(o.name, file.path, o.layout.jpeg.width, o.layout.jpeg.height, o.layout.jpeg.components == 1, Extract(file.path));
    }
}

} // namespace
