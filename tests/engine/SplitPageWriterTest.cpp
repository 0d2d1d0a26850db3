/*
 * Builds TIFF sources in a temporary folder, splits them with SplitWritePage and checks three
 * things: the value returned for a page, the files left on disk and the text of the error log.
 * Sources come either from libtiff or from hand-laid directories, which allow JPEG layouts and
 * broken offsets that a normal writer would not give. Most tests go through SplitAll and reopen
 * the result with TiffReader; those that expect an exception or an odd output name call
 * SplitWritePage directly. Outputs are named by page number, so runs within one test share names,
 * and a leftover file has to be deleted wherever a later check depends on which file exists. Tests
 * that read the log set up LogInFolder before they split.
 */
#include "engine/SplitPageWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "engine/JpegStreamExtract.h"
#include "engine/PageParameters.h"
#include "engine/TiffHandles.h"
#include "tests/engine/MergeSplitTestFiles.h"
#include "tests/engine/OjpegTestFiles.h"

using fixtures::TempFolder;
using fixtures::TiffPage;
using mergesplit::LogInFolder;
using mergesplit::TiffReader;

namespace {

// One-strip JPEG pages and table-less pages whose JPEGInterchangeFormat points at a whole stream.
struct JpegLayout {
    // False cuts the same stream into three strips of 8 rows instead of one of 24.
    bool oneStrip = true;
    // Adds JPEGInterchangeFormat and its length, which cover the whole stream whatever the strips
    // are.
    bool interchange = false;
    // Adds a JPEGTables tag, which is enough to make the page one with tables although the tag's
    // stream defines none.
    bool tables = false;
    // Written to the tag as given; the stream itself does not change, so tag and stream can be
    // made to differ.
    uint16_t photometric = PHOTOMETRIC_YCBCR;
};

// The stream is stored once, and both the strips and the interchange offset point into it. Width,
// height and sample count are fixed at 40, 24 and 3, so callers must pass a stream made with those
// values.
std::vector<uint8_t> BuildJpegPageFile(const std::vector<uint8_t>& stream, const JpegLayout& layout) {
    fixtures::RawTiffBuilder builder;
    uint32_t at = builder.AddData(stream);
    builder.AddDirectory();
    // Entries are added in ascending tag order, the order TIFF requires within a directory. Keep
    // it when adding a tag.
    builder.AddLong(TIFFTAG_IMAGEWIDTH, {40});
    builder.AddLong(TIFFTAG_IMAGELENGTH, {24});
    builder.AddShort(TIFFTAG_BITSPERSAMPLE, {8, 8, 8});
    builder.AddShort(TIFFTAG_COMPRESSION, {COMPRESSION_JPEG});
    builder.AddShort(TIFFTAG_PHOTOMETRIC, {layout.photometric});
    // Cuts by byte count, not at JPEG markers, so a strip is no JPEG stream of its own. The last
    // strip takes the remainder of the division: 1000 bytes give 333, 333 and 334.
    uint32_t third = static_cast<uint32_t>(stream.size() / 3);
    if (layout.oneStrip)
        builder.AddLong(TIFFTAG_STRIPOFFSETS, {at});
    else
        builder.AddLong(TIFFTAG_STRIPOFFSETS, {at, at + third, at + 2 * third});
    builder.AddShort(TIFFTAG_SAMPLESPERPIXEL, {3});
    // Must agree with the number of offsets: 24 rows at 8 per strip make the three strips listed
    // above.
    builder.AddLong(TIFFTAG_ROWSPERSTRIP, {layout.oneStrip ? 24u : 8u});
    if (layout.oneStrip)
        builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {static_cast<uint32_t>(stream.size())});
    else
        builder.AddLong(TIFFTAG_STRIPBYTECOUNTS, {third, third, static_cast<uint32_t>(stream.size()) - 2 * third});
    if (layout.tables) {
        // A start marker followed directly by an end marker: a well-formed but empty tables
        // stream. Its length is the count of 4 passed below.
        std::vector<uint8_t> tables = {0xFF, 0xD8, 0xFF, 0xD9};
        builder.AddEntry(TIFFTAG_JPEGTABLES, TIFF_UNDEFINED, 4, tables);
    }
    if (layout.interchange) {
        builder.AddLong(TIFFTAG_JPEGIFOFFSET, {at});
        builder.AddLong(TIFFTAG_JPEGIFBYTECOUNT, {static_cast<uint32_t>(stream.size())});
    }
    return builder.Build();
}

// GoogleTest makes a new fixture object for each test, so files are shared between the splits of
// one test but not between tests.
class SplitTest : public ::testing::Test {
protected:
    // Splits every page of the source the way the split page names them (1.tif, 2.tif, ...).
    void SplitAll(const std::wstring& source, int mode, std::vector<int>* results = nullptr) {
        TiffInput in;
        // A failed assertion here returns from SplitAll only, and the calling test goes on. The
        // results then stay empty, which the callers' comparisons catch.
        ASSERT_TRUE(in.Open(source.c_str()));
        for (int i = 0; i < in.PageCount(); ++i) {
            // Page indexes start at 0 and file names at 1, so index 0 goes to 1.tif. The name
            // passed always ends in .tif, also in the mode that may write a .jpg instead. A result
            // of 0 does not stop the loop, so later pages are still tried.
            int result = SplitWritePage(in, PagePath(i + 1, L".tif").c_str(), i, mode);
            if (results)
                results->push_back(result);
        }
    }
    // The extension includes its dot.
    std::wstring PagePath(int number, const wchar_t* extension) const {
        return m_folder.Path(std::to_wstring(number) + extension);
    }
    std::wstring Write(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        std::wstring path = m_folder.Path(name);
        fixtures::WriteFileBytes(path, bytes);
        return path;
    }

    TempFolder m_folder;
};

// Neither page is JPEG, so the three modes must give the same result: a raw copy. One page is LZW
// in strips, the other has 16-bit samples in tiles, where a wrong byte order would change the
// decoded values.
TEST_F(SplitTest, RawCopiesKeepTheSourceByteOrderAndPixels) {
    TiffPage lzw;
    lzw.compression = COMPRESSION_LZW;
    lzw.rowsPerStrip = 4;
    // Gives the source a page number, here 0 of 2, so that its absence from the output can be
    // checked below.
    lzw.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PAGENUMBER, 0, 2); };
    TiffPage wide;
    wide.bitsPerSample = 16;
    wide.samplesPerPixel = 3;
    wide.photometric = PHOTOMETRIC_RGB;
    wide.tileWidth = wide.tileLength = 16;
    wide.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_PAGENUMBER, 1, 2); };
    // libtiff's "l" and "b" force little-endian and big-endian files, whatever the machine's own
    // order.
    for (const char* mode : {"wl", "wb"}) {
        std::wstring source = m_folder.Path(L"source.tif");
        ASSERT_TRUE(fixtures::WriteTiff(source, {lzw, wide}, mode));
        for (int jpegMode : {SPLIT_JPEG_SINGLE_IMAGE, SPLIT_JPEG_TO_JPG, SPLIT_JPEG_KEEP}) {
            std::vector<int> results;
            SplitAll(source, jpegMode, &results);
            EXPECT_EQ(results, (std::vector<int>{1, 1})) << mode;
            for (int page = 0; page < 2; ++page) {
                std::wstring path = PagePath(page + 1, L".tif");
                // The first two bytes of a TIFF state its byte order: II for little-endian, MM for
                // big-endian.
                EXPECT_EQ(mergesplit::FirstBytes(path, 2),
                          mode[1] == 'b' ? (std::vector<uint8_t>{'M', 'M'}) : (std::vector<uint8_t>{'I', 'I'}));
                TiffReader in(source), out(path);
                ASSERT_TRUE(in.Page(page) && out.Page(0));
                EXPECT_EQ(out.PageCount(), 1);
                // Equal raw bytes show that the data was not recompressed; equal decoded bytes
                // show that the tags needed to read it came along.
                EXPECT_EQ(fixtures::RawPageBytes(out.Get()), fixtures::RawPageBytes(in.Get()));
                EXPECT_EQ(fixtures::DecodePage(out.Get()), fixtures::DecodePage(in.Get()));
                EXPECT_EQ(TIFFIsTiled(out.Get()), TIFFIsTiled(in.Get()));
                uint16_t number = 0, total = 0;
                // TIFFGetField returns 0 for a tag that is not set: a single-page file must not
                // keep its place in the old document.
                EXPECT_FALSE(TIFFGetField(out.Get(), TIFFTAG_PAGENUMBER, &number, &total));
            }
            // The .jpg mode must fall back to a TIFF for pages that hold no JPEG data.
            EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".jpg")));
        }
    }
}

// The old file is far larger than the page. A size below 100000 shows that it was truncated or
// replaced, not just overwritten from the start with old bytes left at the end.
TEST_F(SplitTest, APageFileThatExistsIsReplaced) {
    std::wstring source = m_folder.Path(L"source.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, {TiffPage()}));
    Write(L"1.tif", std::vector<uint8_t>(100000, 0x55));
    SplitAll(source, SPLIT_JPEG_TO_JPG);
    TiffReader out(PagePath(1, L".tif"));
    EXPECT_EQ(out.PageCount(), 1);
    EXPECT_LT(fixtures::ReadFileBytes(PagePath(1, L".tif")).size(), 100000u);
}

TEST_F(SplitTest, OutputNamingTheSourceLeavesItIntact) {
    TiffPage plain;
    std::vector<TiffPage> pages = {plain, mergesplit::JpegPage(PHOTOMETRIC_YCBCR, 64)};
    // The source takes the name that its own first page would get, and it stays open as input
    // while the split is asked to write there.
    std::wstring source = PagePath(1, L".tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, pages));
    std::vector<uint8_t> before = fixtures::ReadFileBytes(source);

    TiffInput in;
    ASSERT_TRUE(in.Open(source.c_str()));
    const int pageCount = in.PageCount();
    for (int mode : {SPLIT_JPEG_SINGLE_IMAGE, SPLIT_JPEG_KEEP})
        for (int page = 0; page < pageCount; ++page)
            EXPECT_EQ(SplitWritePage(in, source.c_str(), page, mode), 0) << mode << " " << page;
    // The .jpg mode is tried with page 0 only, since a JPEG page such as page 1 can go to 1.jpg,
    // which is not the source's name.
    EXPECT_EQ(SplitWritePage(in, source.c_str(), 0, SPLIT_JPEG_TO_JPG), 0);
    // With two pages the valid indexes are 0 and 1, so 2 and -1 lie just outside on either side.
    EXPECT_EQ(SplitWritePage(in, source.c_str(), pageCount, SPLIT_JPEG_TO_JPG), 0);
    EXPECT_EQ(SplitWritePage(in, source.c_str(), -1, SPLIT_JPEG_TO_JPG), 0);
    // The input is closed before the comparison, so a change made on closing would show as well.
    in.Close();
    EXPECT_EQ(fixtures::ReadFileBytes(source), before);
}

// A page whose strips cannot be read leaves no file behind; the user finds it in the error log, the
// pages around it are written, and a page file that cannot even be made is logged as such.
TEST_F(SplitTest, PageThatCannotBeWrittenIsRemovedAndLogged) {
    LogInFolder log(m_folder);
    fixtures::RawTiffBuilder builder;
    uint32_t data = builder.AddData(std::vector<uint8_t>(64, 0x40));
    for (int page = 0; page < 3; ++page) {
        // The middle page's strip offset lies far past the end of this small file, so its
        // directory is valid but its data cannot be read.
        int dir = builder.AddGreyDirectory(page == 1 ? 7000000 : data);
        // Chains each directory to the one before it; the first has no predecessor to link from.
        if (dir > 0)
            builder.LinkDirectory(dir - 1, dir);
    }
    std::wstring source = Write(L"source.tif", builder.Build());
    ASSERT_TRUE(CreateDirectoryW(PagePath(3, L".tif").c_str(), nullptr)); // a folder in the way of 3.tif
    std::vector<int> results;
    SplitAll(source, SPLIT_JPEG_SINGLE_IMAGE, &results);
    // The three pages meet three outcomes: written, created but not filled, and not created at
    // all.
    EXPECT_EQ(results, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(TiffReader(PagePath(1, L".tif")).PageCount(), 1);
    EXPECT_FALSE(fixtures::FileExists(PagePath(2, L".tif")));
    // The two failures have different messages: 2.tif failed while writing, 3.tif while being
    // created. A log line is the output path, a tab, the message and CRLF, in page order.
    EXPECT_EQ(log.Text(), PagePath(2, L".tif") + L"\t写入失败\r\n" + PagePath(3, L".tif") + L"\t创建失败\r\n");
    RemoveDirectoryW(PagePath(3, L".tif").c_str());
}

// The source is big-endian, so the byte order of an output tells how it was made: a rebuilt page
// comes out little-endian, while a raw copy keeps the source's order.
TEST_F(SplitTest, SingleImageModeTurnsGreyAndYCbCrPagesIntoOneLittleEndianStrip) {
    std::wstring source = m_folder.Path(L"source.tif");
    ASSERT_TRUE(fixtures::WriteTiff(
        source, {mergesplit::JpegPage(PHOTOMETRIC_MINISBLACK, 8), mergesplit::JpegPage(PHOTOMETRIC_RGB, 16)}, "wb"));
    SplitAll(source, SPLIT_JPEG_SINGLE_IMAGE);

    TiffReader grey(PagePath(1, L".tif")), rgb(PagePath(2, L".tif")), in(source);
    ASSERT_TRUE(grey.Page(0) && rgb.Page(0));
    EXPECT_FALSE(TIFFIsBigEndian(grey.Get()));
    EXPECT_EQ(TIFFNumberOfStrips(grey.Get()), 1u);
    EXPECT_EQ(grey.U16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISBLACK);
    ASSERT_TRUE(in.Page(0));
    // Compares the number of pixels, not their values.
    EXPECT_EQ(fixtures::ReadRgba(grey.Get()).size(), fixtures::ReadRgba(in.Get()).size());

    // The RGB page is copied raw even in this mode: byte order, strips and photometric stay as
    // they were.
    EXPECT_TRUE(TIFFIsBigEndian(rgb.Get()));
    EXPECT_EQ(TIFFNumberOfStrips(rgb.Get()), 4u);
    EXPECT_EQ(rgb.U16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
    ASSERT_TRUE(in.Page(1));
    EXPECT_EQ(fixtures::RawPageBytes(rgb.Get()), fixtures::RawPageBytes(in.Get()));
    uint32_t count = 0;
    void* tables = nullptr;
    // The copied strips rely on the shared tables, so the copy must carry the JPEGTables tag to be
    // decodable.
    EXPECT_TRUE(TIFFGetField(rgb.Get(), TIFFTAG_JPEGTABLES, &count, &tables) && count > 0);
}

// The .jpg must equal the embedded stream byte for byte, also when the page's photometric tag says
// RGB. The LZW page at the end shows the fallback to a .tif.
TEST_F(SplitTest, JpgModeWritesTheStreamUnderTheJpgName) {
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(40, 24, 3);
    JpegLayout rgbLayout;
    rgbLayout.photometric = PHOTOMETRIC_RGB;
    std::wstring oneStrip = Write(L"one.tif", BuildJpegPageFile(stream, JpegLayout()));
    std::wstring rgb = Write(L"rgb.tif", BuildJpegPageFile(stream, rgbLayout));
    for (const std::wstring& source : {oneStrip, rgb}) {
        // Removes the previous source's output; otherwise the second pass could succeed on the
        // first one's file.
        DeleteFileW(PagePath(1, L".jpg").c_str());
        std::vector<int> results;
        SplitAll(source, SPLIT_JPEG_TO_JPG, &results);
        EXPECT_EQ(results, std::vector<int>{TRUE});
        EXPECT_EQ(fixtures::ReadFileBytes(PagePath(1, L".jpg")), stream);
        EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".tif")));
    }
    TiffPage lzw;
    lzw.compression = COMPRESSION_LZW;
    std::wstring plain = m_folder.Path(L"plain.tif");
    ASSERT_TRUE(fixtures::WriteTiff(plain, {lzw}));
    // Without this the .jpg from the loop above would still be there and fail the last check.
    DeleteFileW(PagePath(1, L".jpg").c_str());
    SplitAll(plain, SPLIT_JPEG_TO_JPG);
    EXPECT_EQ(TiffReader(PagePath(1, L".tif")).PageCount(), 1);
    EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".jpg")));
}

// A source whose JPEG tables name a quantisation table that the frame does not use: its stream
// is made, but no decoder takes it.
std::vector<uint8_t> DamagedTablesFile(const TempFolder& folder) {
    std::wstring path = folder.Path(L"good tables.tif");
    fixtures::WriteTiff(path, {mergesplit::JpegPage(PHOTOMETRIC_MINISBLACK, 16)});
    // Works on the file's bytes, since the change must alter the stored tables and nothing else.
    // The tables are read through libtiff, located in these bytes by search, and then patched in
    // one place.
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    std::vector<uint8_t> tables;
    TiffReader in(path);
    uint32_t count = 0;
    uint8_t* data = nullptr;
    // The data pointer belongs to the open TIFF, so the tables are copied out. More than 4 bytes
    // means more than just a start and an end marker.
    if (in.Get() && TIFFGetField(in.Get(), TIFFTAG_JPEGTABLES, &count, &data) && count > 4)
        tables.assign(data, data + count);
    auto at = std::search(bytes.begin(), bytes.end(), tables.begin(), tables.end());
    // The marker that opens a quantisation table segment.
    const uint8_t dqt[] = {0xFF, 0xDB};
    auto table = std::search(at, at + tables.size(), dqt, dqt + 2);
    // An empty result tells the caller that the fixture could not be made.
    if (tables.empty() || table == at + tables.size())
        return {};
    // The segment starts with two marker bytes and two length bytes, so index 4 is the byte with
    // the precision in its high half and the id in its low half. The value 3 means 8-bit entries
    // and id 3. The length is unchanged, so the offsets in the file still hold.
    table[4] = 3; // the table's id
    return bytes;
}

// The stream of the source's first page, as the split takes it.
std::vector<uint8_t> FirstPageStream(const std::wstring& source) {
    TiffInput in;
    if (!in.Open(source.c_str()))
        return {};
    // The page has to be chosen before the next call, which reads its properties into the state
    // that the extraction then uses.
    in.State()->current_page = 0;
    t2p_read_tiff_image(in.State(), in.Tiff());
    BYTE* stream = nullptr;
    int length = 0;
    ExtractJpegStream(in.Tiff(), &stream, &length, in.State());
    in.Close();
    // A null stream gives an empty vector, whatever the length says. The buffer is the caller's
    // and outlives the closed input; it is copied here and then released with free.
    std::vector<uint8_t> bytes(stream, stream + (stream ? length : 0));
    free(stream);
    return bytes;
}

// The page fails instead of leaving a .jpg that no viewer opens.
TEST_F(SplitTest, JpgModeLeavesNoStreamThatDecodersRefuse) {
    LogInFolder log(m_folder);
    std::wstring source = Write(L"tables.tif", DamagedTablesFile(m_folder));
    std::vector<uint8_t> stream = FirstPageStream(source);
    // These two checks keep the test meaningful: with no stream at all, or with one that decodes,
    // the failure below would have another cause.
    ASSERT_FALSE(stream.empty()) << "the fixture must give a stream";
    EXPECT_FALSE(ojpeg::Decode(stream).ok) << "and one that decoders refuse";

    std::vector<int> results;
    SplitAll(source, SPLIT_JPEG_TO_JPG, &results);
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".jpg")));
    EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".tif")));
    // The log names the .jpg that was to be written, not the .tif name that was passed in.
    EXPECT_EQ(log.Text(), PagePath(1, L".jpg") + L"\t写入失败\r\n");
}

// The one-strip TIFF of that stream ends the split with the JPEG library's error, and leaves no
// file that holds a header and no page.
TEST_F(SplitTest, AJpegErrorThatEndsTheSplitLeavesNoEmptyPageFile) {
    LogInFolder log(m_folder);
    std::wstring source = Write(L"tables.tif", DamagedTablesFile(m_folder));
    TiffInput in;
    ASSERT_TRUE(in.Open(source.c_str()));
    bool thrown = false;
    // Calls SplitWritePage directly, since here the page ends in an exception and not in a result
    // of 0.
    try {
        SplitWritePage(in, PagePath(1, L".tif").c_str(), 0, SPLIT_JPEG_SINGLE_IMAGE);
    } catch (CException* e) {
        thrown = true;
        // MFC exceptions are thrown by pointer, and the handler that ends them must call Delete.
        e->Delete();
    }
    in.Close();
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".tif")));
    // The failure is logged even though the call never returned a value.
    EXPECT_EQ(log.Text(), PagePath(1, L".tif") + L"\t写入失败\r\n");
}

// A .jpg of the page's name that another program holds, so that it cannot be written, is that
// program's file: the page fails, and the file stays as it was.
TEST_F(SplitTest, AJpgHeldByAnotherProgramIsKept) {
    LogInFolder log(m_folder);
    std::wstring source = Write(L"one.tif", BuildJpegPageFile(fixtures::MakeJpegStream(40, 24, 3), JpegLayout()));
    const std::wstring jpg = PagePath(1, L".jpg");
    Write(L"1.jpg", {'k', 'e', 'e', 'p'});
    // The share mode lets others read and delete but not write. Opening the file for writing
    // therefore fails while deleting it would work, so the file survives only if the split does
    // not remove it after its failure.
    HANDLE held = CreateFileW(jpg.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<int> results;
    SplitAll(source, SPLIT_JPEG_TO_JPG, &results);
    CloseHandle(held);
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(fixtures::ReadFileBytes(jpg), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    // Logged as a file that could not be created, not as a failed write.
    EXPECT_EQ(log.Text(), jpg + L"\t创建失败\r\n");
}

// The one rewritten case is a striped YCbCr page with an interchange stream and no tables. The
// other cases each break at least one of those conditions and must come out as raw copies.
TEST_F(SplitTest, KeepModeRewritesOnlyTableLessStripedPagesWithAnInterchangeStream) {
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(40, 24, 3);
    struct Case {
        const char* name;
        JpegLayout layout;
        bool rewritten;
    };
    JpegLayout striped;
    striped.oneStrip = false;
    // Each layout starts as a copy of an earlier one, so a change to striped or interchange
    // reaches the ones built from it.
    JpegLayout interchange = striped;
    interchange.interchange = true;
    JpegLayout withTables = interchange;
    withTables.tables = true;
    JpegLayout rgb = interchange;
    rgb.photometric = PHOTOMETRIC_RGB;
    const Case cases[] = {
        {"one strip", JpegLayout(), false},
        {"striped, no interchange stream", striped, false},
        {"striped, interchange stream", interchange, true},
        {"striped, interchange stream, tables", withTables, false},
        {"striped, interchange stream, RGB", rgb, false},
    };
    for (const Case& c : cases) {
        std::wstring source = Write(L"keep.tif", BuildJpegPageFile(stream, c.layout));
        SplitAll(source, SPLIT_JPEG_KEEP);
        TiffReader out(PagePath(1, L".tif")), in(source);
        ASSERT_TRUE(out.Page(0) && in.Page(0)) << c.name;
        if (c.rewritten) {
            // The page goes from three strips to a single one that holds the whole interchange
            // stream, unchanged.
            EXPECT_EQ(TIFFNumberOfStrips(out.Get()), 1u) << c.name;
            EXPECT_EQ(fixtures::RawPageBytes(out.Get()), stream) << c.name;
        } else {
            EXPECT_EQ(TIFFNumberOfStrips(out.Get()), TIFFNumberOfStrips(in.Get())) << c.name;
            EXPECT_EQ(fixtures::RawPageBytes(out.Get()), fixtures::RawPageBytes(in.Get())) << c.name;
        }
        EXPECT_EQ(out.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG) << c.name;
    }
}

// An old-style JPEG page in strips, with JPEGInterchangeFormat and its length pointing at a whole
// stream: a .jpg file in mode 1, and a one-strip JPEG TIFF in the other modes, since a raw copy
// without the page's JPEG tags cannot be decoded.
TEST_F(SplitTest, OldStyleJpegPageByMode) {
    fixtures::RawTiffBuilder builder;
    ojpeg::PageLayout layout;
    layout.jpeg.components = 1;
    layout.rowsPerStrip = 16;
    layout.interchange = ojpeg::Interchange::Whole;
    ojpeg::AddPage(builder, layout);
    std::wstring source = Write(L"ojpeg.tif", builder.Build());
    TiffReader in(source);
    ASSERT_TRUE(in.Page(0));
    // Decoded from the source before any split, as the reference for the TIFF outputs below.
    std::vector<uint32_t> pixels = fixtures::ReadRgba(in.Get());
    ASSERT_FALSE(pixels.empty());

    for (int mode : {SPLIT_JPEG_SINGLE_IMAGE, SPLIT_JPEG_TO_JPG, SPLIT_JPEG_KEEP}) {
        // Both names are cleared because the modes write different ones: the .tif of the first
        // mode would otherwise still be there when the .jpg mode checks that none exists.
        DeleteFileW(PagePath(1, L".tif").c_str());
        DeleteFileW(PagePath(1, L".jpg").c_str());
        std::vector<int> results;
        SplitAll(source, mode, &results);
        EXPECT_EQ(results.size(), 1u) << mode;
        // The size check above does not stop the test, so an empty vector is guarded against
        // before indexing. Any nonzero result counts as success.
        EXPECT_NE(results.empty() ? 0 : results[0], 0) << mode;
        if (mode == SPLIT_JPEG_TO_JPG) {
            EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".tif")));
            ojpeg::Decoded decoded = ojpeg::Decode(fixtures::ReadFileBytes(PagePath(1, L".jpg")));
            EXPECT_TRUE(decoded.ok);
            EXPECT_EQ(decoded.width, 128u);
            continue;
        }
        TiffReader out(PagePath(1, L".tif"));
        ASSERT_TRUE(out.Page(0)) << mode;
        EXPECT_EQ(out.U16(TIFFTAG_COMPRESSION), COMPRESSION_JPEG) << mode;
        EXPECT_EQ(TIFFNumberOfStrips(out.Get()), 1u) << mode;
        // Exact equality leaves no room for a lossy second compression.
        EXPECT_EQ(fixtures::ReadRgba(out.Get()), pixels) << mode;
    }
}

// An old-style JPEG page whose stream cannot be made (its tables are missing) is written in no
// mode: its raw copy would not decode. The page is logged and no file stays behind.
TEST_F(SplitTest, OldStyleJpegPageWithoutAStreamIsNotWritten) {
    LogInFolder log(m_folder);
    std::wstring source = Write(L"ojpeg.tif", ojpeg::TablelessGreyPageFile());
    for (int mode : {SPLIT_JPEG_SINGLE_IMAGE, SPLIT_JPEG_TO_JPG, SPLIT_JPEG_KEEP}) {
        // Empties the log so that the comparison below sees this mode's line alone.
        ResetErrorLog();
        std::vector<int> results;
        SplitAll(source, mode, &results);
        EXPECT_EQ(results, std::vector<int>{0}) << mode;
        EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".tif"))) << mode;
        EXPECT_FALSE(fixtures::FileExists(PagePath(1, L".jpg"))) << mode;
        // With no stream made, the log names the .tif in the .jpg mode too, unlike a stream that
        // is made and then refused, which is logged under the .jpg name.
        EXPECT_EQ(log.Text(), PagePath(1, L".tif") + L"\t写入失败\r\n") << mode;
    }
}

// The page's only strip is already a complete stream, so this mode must store it as it is and not
// encode it again.
TEST_F(SplitTest, SingleImageModeStoresAOneStripStreamUnchanged) {
    std::vector<uint8_t> stream = fixtures::MakeJpegStream(40, 24, 3);
    std::wstring source = Write(L"one.tif", BuildJpegPageFile(stream, JpegLayout()));
    std::vector<int> results;
    SplitAll(source, SPLIT_JPEG_SINGLE_IMAGE, &results);
    EXPECT_EQ(results, std::vector<int>{1});
    TiffReader out(PagePath(1, L".tif"));
    ASSERT_TRUE(out.Page(0));
    EXPECT_EQ(fixtures::RawPageBytes(out.Get()), stream);
    EXPECT_EQ(out.U16(TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_YCBCR);
}

} // namespace

namespace {

// Damaged sources: every page that the page table holds is written or refused, never a crash.
TEST_F(SplitTest, DamagedSourcesNeitherCrashNorHang) {
    // The pages mix LZW strips, tiles and JPEG, so that damage can reach the different ways a page
    // is written.
    TiffPage wide;
    wide.bitsPerSample = 16;
    wide.compression = COMPRESSION_LZW;
    wide.rowsPerStrip = 5;
    TiffPage tiled;
    tiled.samplesPerPixel = 3;
    tiled.photometric = PHOTOMETRIC_RGB;
    tiled.tileWidth = tiled.tileLength = 16;
    std::wstring good = m_folder.Path(L"good.tif");
    ASSERT_TRUE(fixtures::WriteTiff(
        good,
        {wide, mergesplit::JpegPage(PHOTOMETRIC_YCBCR, 16), tiled, mergesplit::JpegPage(PHOTOMETRIC_MINISBLACK, 8)},
        "wb"));
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(good);
    int opened = 0;
    for (const std::vector<uint8_t>& file : mergesplit::DamagedCopies(bytes, 17, 8)) {
        std::wstring source = Write(L"damaged.tif", file);
        // One input serves all modes and pages of a copy, so a page that fails must leave it
        // usable for the next.
        TiffInput in;
        if (!in.Open(source.c_str()))
            continue;
        const int pageCount = in.PageCount();
        // Counts the copies that open; the check at the end fails if none did, as the loop would
        // then have tested nothing.
        ++opened;
        for (int mode : {SPLIT_JPEG_SINGLE_IMAGE, SPLIT_JPEG_TO_JPG, SPLIT_JPEG_KEEP}) {
            for (int page = 0; page < pageCount; ++page) {
                const std::wstring tif = PagePath(page + 1, L".tif"), jpg = PagePath(page + 1, L".jpg");
                // Page names repeat for every mode and copy, so both are cleared to make the
                // existence checks speak of this call only.
                DeleteFileW(tif.c_str());
                DeleteFileW(jpg.c_str());
                int result = 0;
                try {
                    result = SplitWritePage(in, tif.c_str(), page, mode);
                } catch (CException* e) { // a fatal JPEG library error ends the page's action
                    e->Delete();
                    // A page that ends in an exception is only required not to crash; its files
                    // are not checked here.
                    continue;
                }
                // A page written is a file that libtiff reads (or a JPEG file); one that failed
                // leaves nothing behind.
                if (!result) {
                    EXPECT_FALSE(fixtures::FileExists(tif) || fixtures::FileExists(jpg)) << mode << " " << page;
                } else if (!fixtures::FileExists(jpg)) {
                    EXPECT_GT(TiffReader(tif).PageCount(), 0) << mode << " " << page;
                }
            }
        }
    }
    EXPECT_GT(opened, 0);
}

} // namespace
