/*
 * Writes small TIFF files into a temporary folder, opens them through TiffInput and compares the
 * resulting page table with what each file's tags call for. Well-formed files come from PagesWith
 * and WriteTiff; damaged, looping or very long ones are laid out as raw bytes. OpenInput keeps the
 * opened file together with its TIFF handle, its T2P state and its page count, so a test can read
 * the table in its final order. The table has one entry per page, not per directory, so a table
 * index and a directory number may differ. Other tests cover refused files, libtiff's message
 * handlers and the release of files on closing.
 */
#include "engine/SplitPageWriter.h"
#include "engine/TiffHandles.h"
#include "engine/TiffOpenW.h"
#include "engine/TiffPageTable.h"

#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

using fixtures::RawTiffBuilder;
using fixtures::TempFolder;
using fixtures::TiffPage;

namespace {

// Tag choices for one directory of a test file. Absence is marked by -1 because 0 is a value
// either tag can really hold: {0, 0} writes PageNumber (0, 0), while {} writes neither tag.
struct PageTags {
    int pageFirst = -1; // -1: no PageNumber
    int pageSecond = 0;
    int subfileType = -1; // -1: no SubfileType
};

// Makes one 8 by 8 page per entry, in the order given, so the index of an entry is also the
// directory number that the tests expect to find in the table.
std::vector<TiffPage> PagesWith(const std::vector<PageTags>& tags) {
    std::vector<TiffPage> pages;
    for (const PageTags& t : tags) {
        TiffPage page;
        page.width = 8;
        page.length = 8;
        // The entry is captured by value because the callback is stored in the page and runs when
        // the file is written, after the loop variable t has gone.
        page.extraTags = [t](TIFF* tif) {
            if (t.pageFirst >= 0)
                TIFFSetField(tif, TIFFTAG_PAGENUMBER, t.pageFirst, t.pageSecond);
            if (t.subfileType >= 0)
                TIFFSetField(tif, TIFFTAG_SUBFILETYPE, t.subfileType);
        };
        pages.push_back(page);
    }
    return pages;
}

// An input opened as the engine opens one, with its parts at hand.
struct OpenInput {
    TiffInput opened;
    TIFF* tif = nullptr;
    T2P* t2p = nullptr;
    int pageCount = -1;
    explicit OpenInput(const std::wstring& path) {
        // The result of Open is dropped here, so a test has to check tif before it follows t2p:
        // after a refused file both are null and the count is 0.
        opened.Open(path.c_str());
        // Both pointers are borrowed from opened. They must not be closed or freed by a test, nor
        // used once opened has been closed.
        tif = opened.Tiff();
        t2p = opened.State();
        pageCount = opened.PageCount();
    }

    // Directory numbers in table order. With a page count of 0 the loop body never runs, so a null
    // t2p is not followed.
    std::vector<int> Directories() const {
        std::vector<int> dirs;
        for (int i = 0; i < pageCount; ++i)
            dirs.push_back(t2p->tiff_pages[i].directory);
        return dirs;
    }
    // Sort keys in table order, cast to int so that they compare with plain int lists.
    std::vector<int> Numbers() const {
        std::vector<int> numbers;
        for (int i = 0; i < pageCount; ++i)
            numbers.push_back(static_cast<int>(t2p->tiff_pages[i].number));
        return numbers;
    }
};

} // namespace

// The inner braces stand for one PageTags with its defaults, so the file has one directory without
// PageNumber or SubfileType. Its sort key is then its place in the table, 0, and a page in strips
// has a tile count of 0.
TEST(PageTable, SingleDirectoryWithoutPageTagsIsPageZero) {
    TempFolder temp;
    std::wstring path = temp.Path(L"one.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, PagesWith({{}})));
    OpenInput in(path);
    ASSERT_NE(in.tif, nullptr);
    EXPECT_EQ(in.pageCount, 1);
    EXPECT_EQ(in.Directories(), std::vector<int>({0}));
    EXPECT_EQ(in.Numbers(), std::vector<int>({0}));
    EXPECT_EQ(in.t2p->tiff_tiles[0].tile_count, 0u);
    EXPECT_EQ(in.t2p->error_flag, 0);
}

// The expected keys follow one pattern: the second PageNumber value if it isn't 0, else the first,
// else the page's place among the pages found so far. In "totals 0" the keys by directory are 2, 1
// (from its place) and 1, so directories 1 and 2 tie and keep file order ahead of 0. A skipped
// directory uses up no place: directory 2 gets key 1 in "reduced image skipped". A PageNumber
// makes a directory a page even when SubfileType says reduced image.
TEST(PageTable, OrderFollowsPageNumberTags) {
    struct Case {
        const char* name;
        std::vector<PageTags> tags;
        std::vector<int> directories;
        std::vector<int> numbers;
    } cases[] = {
        {"pairs (n, 3)", {{2, 3}, {0, 3}, {1, 3}}, {0, 1, 2}, {3, 3, 3}},
        {"totals 0", {{2, 0}, {0, 0}, {1, 0}}, {1, 2, 0}, {1, 1, 2}},
        {"no tags", {{}, {}, {}}, {0, 1, 2}, {0, 1, 2}},
        {"reduced image skipped", {{}, {-1, 0, FILETYPE_REDUCEDIMAGE}, {}}, {0, 2}, {0, 1}},
        {"PageNumber before SubfileType", {{4, 0, FILETYPE_REDUCEDIMAGE}, {}}, {1, 0}, {1, 4}},
        {"only reduced images", {{-1, 0, 1}, {-1, 0, 1}}, {}, {}},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        std::wstring path = temp.Path(L"pages.tif");
        ASSERT_TRUE(fixtures::WriteTiff(path, PagesWith(c.tags))) << c.name;
        OpenInput in(path);
        ASSERT_NE(in.tif, nullptr) << c.name;
        EXPECT_EQ(in.pageCount, static_cast<int>(c.directories.size())) << c.name;
        EXPECT_EQ(in.Directories(), c.directories) << c.name;
        EXPECT_EQ(in.Numbers(), c.numbers) << c.name;
    }
}

// A directory without PageNumber is a page if SubfileType is 0 or has the FILETYPE_PAGE bit (2)
// set. So 3, a reduced image that is also a page, counts, while 4 and 5 don't. PageNumber has to
// stay absent here, as it would settle the question by itself.
TEST(PageTable, SubfileTypeDecidesWhatIsAPage) {
    struct Case {
        uint32_t subfileType;
        bool page;
    } cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, false}, {5, false}, {6, true}};
    TempFolder temp;
    for (const Case& c : cases) {
        std::wstring path = temp.Path(L"subfile.tif");
        ASSERT_TRUE(fixtures::WriteTiff(path, PagesWith({{-1, 0, static_cast<int>(c.subfileType)}})));
        OpenInput in(path);
        ASSERT_NE(in.tif, nullptr);
        EXPECT_EQ(in.pageCount, c.page ? 1 : 0) << "SubfileType " << c.subfileType;
    }
}

// The older tag is an enumeration, not a set of bits: of these values, 2 (reduced image) is the
// one that keeps a directory out of the table. The value 3 has that bit set too and is still a
// page.
TEST(PageTable, OldSubfileTypeDecidesWhatIsAPage) {
    struct Case {
        uint16_t oldSubfileType;
        bool page;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}};
    TempFolder temp;
    // A SHORT fills just the first two bytes of an entry's four-byte value field, so reading it
    // wrongly would show up in one of the two byte orders.
    for (bool bigEndian : {false, true}) {
        for (const Case& c : cases) {
            RawTiffBuilder b(bigEndian);
            uint32_t data = b.AddData(std::vector<uint8_t>(64, 0x80));
            b.AddGreyDirectory(data);
            b.AddShort(TIFFTAG_OSUBFILETYPE, {c.oldSubfileType});
            std::wstring path = temp.Path(L"osubfile.tif");
            ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
            OpenInput in(path);
            ASSERT_NE(in.tif, nullptr);
            EXPECT_EQ(in.pageCount, c.page ? 1 : 0) << "OSubfileType " << c.oldSubfileType << " big " << bigEndian;
        }
    }
}

// A 40 by 20 image in tiles of 16 by 32 needs 3 tiles across (40 / 16 rounded up) and 1 down, so 3
// in all. None of the pages sets a PageNumber, so table index and directory number agree.
TEST(PageTable, TiledPagesGetTileTables) {
    TempFolder temp;
    std::wstring path = temp.Path(L"tiled.tif");
    TiffPage contig;
    contig.width = 40;
    contig.length = 20;
    contig.tileWidth = 16;
    contig.tileLength = 32;
    TiffPage separate = contig;
    separate.samplesPerPixel = 3;
    separate.photometric = PHOTOMETRIC_RGB;
    separate.planar = PLANARCONFIG_SEPARATE;
    TiffPage stripped;
    ASSERT_TRUE(fixtures::WriteTiff(path, {contig, separate, stripped}));
    OpenInput in(path);
    ASSERT_NE(in.tif, nullptr);
    ASSERT_EQ(in.pageCount, 3);
    EXPECT_EQ(in.t2p->tiff_pages[0].tile_count, 3u);
    EXPECT_EQ(in.t2p->tiff_tiles[0].tile_count, 3u);
    EXPECT_EQ(in.t2p->tiff_tiles[0].tile_width, 16u);
    EXPECT_EQ(in.t2p->tiff_tiles[0].tile_length, 32u);
    // With separate planes the page entry counts the tiles of all three planes, 3 * 3 = 9, while
    // the tile table counts those of one plane.
    EXPECT_EQ(in.t2p->tiff_pages[1].tile_count, 9u);
    EXPECT_EQ(in.t2p->tiff_tiles[1].tile_count, 3u); // tiles of one of the three planes
    EXPECT_EQ(in.t2p->tiff_tiles[1].tile_width, 16u);
    EXPECT_EQ(in.t2p->tiff_pages[2].tile_count, 0u);
    EXPECT_EQ(in.t2p->tiff_tiles[2].tile_count, 0u);
    EXPECT_EQ(in.t2p->tiff_tiles[2].tile_width, 0u);
}

// The fourth directory can't be read, so the scan stops there and the good fifth one never reaches
// the table. The keys 5, 1, 3 would sort to directories 1, 2, 0; finding 0, 1, 2 shows that no
// sort took place. The tile tables stay at 0 as well, although the page entries already hold their
// tile count of 1.
TEST(PageTable, UnreadableDirectoryEndsTheScanKeepingEarlierPagesUnsorted) {
    RawTiffBuilder b;
    uint32_t data = b.AddData(std::vector<uint8_t>(256, 0x40));
    for (uint16_t total : {5, 1, 3}) {
        b.AddGreyDirectory(data, /*tiled=*/true);
        b.AddShort(TIFFTAG_PAGENUMBER, {0, total});
    }
    b.AddGreyDirectory(data, false, /*withLength=*/false); // ImageLength is required
    b.AddGreyDirectory(data);
    TempFolder temp;
    std::wstring path = temp.Path(L"damaged4.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
    OpenInput in(path);
    ASSERT_NE(in.tif, nullptr);
    ASSERT_EQ(in.pageCount, 3);
    EXPECT_EQ(in.Directories(), std::vector<int>({0, 1, 2}));
    EXPECT_EQ(in.Numbers(), std::vector<int>({5, 1, 3}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(in.t2p->tiff_pages[i].tile_count, 1u);
        EXPECT_EQ(in.t2p->tiff_tiles[i].tile_count, 0u);
    }
}

// The last directory links back to the first. Each directory must be listed once, and opening must
// come to an end.
TEST(PageTable, LoopingDirectoryChainEnds) {
    RawTiffBuilder b;
    uint32_t data = b.AddData(std::vector<uint8_t>(64, 0x10));
    b.AddGreyDirectory(data);
    b.AddGreyDirectory(data);
    b.AddGreyDirectory(data);
    b.LinkDirectory(2, 0);
    TempFolder temp;
    std::wstring path = temp.Path(L"loop.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
    OpenInput in(path);
    ASSERT_NE(in.tif, nullptr);
    EXPECT_EQ(in.Directories(), std::vector<int>({0, 1, 2}));
}

// The shortest possible loop: the link of directory 0 leads to directory 0 itself.
TEST(PageTable, SelfLinkedDirectoryEnds) {
    RawTiffBuilder b;
    uint32_t data = b.AddData(std::vector<uint8_t>(64, 0x10));
    b.AddGreyDirectory(data);
    b.LinkDirectory(0, 0);
    TempFolder temp;
    std::wstring path = temp.Path(L"self.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
    OpenInput in(path);
    ASSERT_NE(in.tif, nullptr);
    EXPECT_EQ(in.pageCount, 1);
}

// For input that can't be opened, Open returns false and leaves no handle, no state and a page
// count of 0. The damaged variants are made from one good file, changing one thing in each.
TEST(PageTable, BadFilesGiveNullAndZero) {
    TempFolder temp;
    std::wstring good = temp.Path(L"good.tif");
    ASSERT_TRUE(fixtures::WriteTiff(good, PagesWith({{}, {}})));
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(good);

    // Bytes 2 and 3 of a TIFF header hold the version, 42 in a classic file; the changed byte
    // makes it neither 42 nor BigTIFF's 43.
    std::vector<uint8_t> badMagic = bytes;
    badMagic[2] = 0x99;
    std::vector<uint8_t> firstIfdPastEnd = bytes;
    // Bytes 4 to 7 hold the offset of the first directory, low byte first, so these four give
    // 0x7FFFFFF0, far beyond the end of the file.
    firstIfdPastEnd[4] = 0xF0;
    firstIfdPastEnd[5] = 0xFF;
    firstIfdPastEnd[6] = 0xFF;
    firstIfdPastEnd[7] = 0x7F;
    std::vector<uint8_t> headerOnly(bytes.begin(), bytes.begin() + 8);
    uint32_t firstIfd = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
    // A directory starts with a 2-byte entry count followed by 12-byte entries, so 20 bytes keep
    // the count, one whole entry and half of the next.
    std::vector<uint8_t> cutInFirstIfd(bytes.begin(), bytes.begin() + firstIfd + 20);
    std::string text = "plain text, not an image";
    struct Case {
        const char* name;
        std::vector<uint8_t> content;
    } cases[] = {
        {"empty", {}},
        {"text", std::vector<uint8_t>(text.begin(), text.end())},
        {"bad magic", badMagic},
        {"first IFD past the end", firstIfdPastEnd},
        {"header only", headerOnly},
        {"truncated in the first directory", cutInFirstIfd},
    };
    for (const Case& c : cases) {
        std::wstring path = temp.Path(L"bad.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, c.content));
        TiffInput input;
        EXPECT_FALSE(input.Open(path.c_str())) << c.name;
        EXPECT_EQ(input.Tiff(), nullptr) << c.name;
        EXPECT_EQ(input.PageCount(), 0) << c.name;
        EXPECT_EQ(input.State(), nullptr) << c.name;
        // Windows refuses to delete a file while a handle without delete sharing is open on it, so
        // this also checks that a failed Open holds on to nothing.
        EXPECT_TRUE(DeleteFileW(path.c_str())) << c.name;
    }
    TiffInput input;
    EXPECT_FALSE(input.Open(temp.Path(L"missing.tif").c_str()));
    EXPECT_EQ(input.PageCount(), 0);
}

// The cut damages the second directory and leaves the first page whole. The file must still open,
// with the scan ending after one page.
TEST(PageTable, FileCutInItsSecondDirectoryKeepsTheFirstPage) {
    TempFolder temp;
    std::wstring path = temp.Path(L"cut.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, PagesWith({{}, {}})));
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    bytes.resize(bytes.size() - 40); // libtiff writes each directory after its data
    ASSERT_TRUE(fixtures::WriteFileBytes(path, bytes));
    OpenInput in(path);
    ASSERT_NE(in.tif, nullptr);
    EXPECT_EQ(in.pageCount, 1);
}

// Whether libtiff accepts such a file is left open. What is checked holds either way: handle and
// state exist together or not at all, and the single directory gives at most one page.
TEST(PageTable, AbsurdTagValuesDoNotCrash) {
    struct Case {
        const char* name;
        uint32_t width, length, rowsPerStrip, offset, byteCount;
    } cases[] = {
        {"huge size", 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 8, 64},
        {"zero size", 0, 0, 0, 8, 64},
        {"offset past the end", 8, 8, 8, 0x7FFFFFF0u, 64},
        {"byte count past the end", 8, 8, 8, 8, 0xFFFFFFF0u},
        {"rows per strip 0", 8, 8, 0, 8, 64},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        RawTiffBuilder b;
        b.AddData(std::vector<uint8_t>(64, 0x22));
        b.AddDirectory();
        b.AddLong(TIFFTAG_IMAGEWIDTH, {c.width});
        b.AddLong(TIFFTAG_IMAGELENGTH, {c.length});
        b.AddShort(TIFFTAG_BITSPERSAMPLE, {8});
        b.AddShort(TIFFTAG_PHOTOMETRIC, {PHOTOMETRIC_MINISBLACK});
        b.AddLong(TIFFTAG_STRIPOFFSETS, {c.offset});
        b.AddLong(TIFFTAG_ROWSPERSTRIP, {c.rowsPerStrip});
        b.AddLong(TIFFTAG_STRIPBYTECOUNTS, {c.byteCount});
        // Both values are the largest a SHORT can hold, which puts the sort key at its upper
        // limit.
        b.AddShort(TIFFTAG_PAGENUMBER, {0xFFFF, 0xFFFF});
        std::wstring path = temp.Path(L"absurd.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
        TiffInput input;
        input.Open(path.c_str());
        EXPECT_EQ(input.Tiff() == nullptr, input.State() == nullptr) << c.name;
        EXPECT_LE(input.PageCount(), 1) << c.name;
    }
}

// The 8 in the mode makes libtiff write a BigTIFF file. libtiff can read those itself, so the
// refusal tested here is that of TiffInput.
TEST(PageTable, BigTiffInputIsRefused) {
    TempFolder temp;
    std::wstring path = temp.Path(L"big.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, PagesWith({{}}), "w8"));
    TiffInput input;
    EXPECT_FALSE(input.Open(path.c_str()));
    EXPECT_EQ(input.State(), nullptr);
}

// The handlers are global to libtiff. Open has to clear them before libtiff looks at the file,
// since the bad directory offset would otherwise be reported through the handlers set here.
TEST(PageTable, OpeningSwitchesLibraryMessagesOff) {
    auto handler = [](const char*, const char*, va_list) { ADD_FAILURE() << "libtiff message shown"; };
    TIFFSetErrorHandler(handler);
    TIFFSetWarningHandler(handler);
    TempFolder temp;
    std::wstring path = temp.Path(L"junk.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}));
    TiffInput input;
    EXPECT_FALSE(input.Open(path.c_str()));
    // The setter returns the handler that was in place until now, so null shows that Open took out
    // the one installed above.
    EXPECT_EQ(TIFFSetErrorHandler(nullptr), nullptr);
    EXPECT_EQ(TIFFSetWarningHandler(nullptr), nullptr);
}

// The first T2P_PAGE value is the directory, the second the sort key. Pages a and b tie on key 3,
// so their directories decide; c has key 1 and comes before both.
TEST(PageTable, ComparePagesOrdersByNumberThenDirectory) {
    T2P_PAGE a{0, 3, 0}, b{1, 3, 0}, c{2, 1, 0};
    EXPECT_LT(ComparePages(&a, &b), 0);
    EXPECT_GT(ComparePages(&b, &a), 0);
    EXPECT_GT(ComparePages(&a, &c), 0);
    EXPECT_EQ(ComparePages(&a, &a), 0);
    // A difference cut to 16 bits would turn 65535 - 0 into -1 and reverse this pair.
    T2P_PAGE high{0, 65535, 0}, low{1, 0, 0};
    EXPECT_GT(ComparePages(&high, &low), 0);
}

// A file of `count` 8 by 8 grey pages laid out byte by byte (libtiff would take a while to write so
// many): every page shows the same strip but the last, which shows a strip of its own.
std::vector<uint8_t> ManyPageFile(uint32_t count) {
    // The header names offset 136 as the first directory: 8 header bytes and two strips of 64. The
    // strip shared by the pages is at 8, the last page's own at 72.
    std::vector<uint8_t> file = {'I', 'I', 42, 0, 8 + 128, 0, 0, 0};
    file.insert(file.end(), 64, 0x11);
    file.insert(file.end(), 64, 0xEE);
    auto put = [&file](uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            file.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    // Tag, type and value of each entry, in ascending tag order as TIFF requires. The count is 1
    // for all of them and is written in the loop below.
    const uint16_t entries[][3] = {{TIFFTAG_IMAGEWIDTH, TIFF_SHORT, 8},     {TIFFTAG_IMAGELENGTH, TIFF_SHORT, 8},
                                   {TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 8},  {TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1},
                                   {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 8},    {TIFFTAG_ROWSPERSTRIP, TIFF_SHORT, 8},
                                   {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 64}};
    const uint32_t directorySize = 2 + 12 * 7 + 4;
    for (uint32_t page = 0; page < count; ++page) {
        put(7, 2);
        for (const auto& entry : entries) {
            put(entry[0], 2);
            put(entry[1], 2);
            put(1, 4);
            uint32_t value = entry[2];
            if (entry[0] == TIFFTAG_STRIPOFFSETS && page + 1 == count)
                value += 64;
            // Written low byte first, a SHORT lands in the first two bytes of the field, where a
            // little-endian reader looks for it, so one call serves both types.
            put(value, 4);
        }
        // The link takes up 4 bytes itself, so the next directory starts 4 past the current size:
        // on page 0 that is 222 + 4 = 226, which is 136 plus one directory of 90 bytes. A link of
        // 0 ends the chain.
        put(page + 1 == count ? 0 : static_cast<uint32_t>(file.size()) + 4, 4);
    }
    EXPECT_EQ(file.size(), 8 + 128 + static_cast<size_t>(count) * directorySize);
    return file;
}

// Page counts and directory numbers do not wrap at 16 bits (65,537 pages made one page, and 65,536
// none): the last page of 65,537 is the file's own last page.
TEST(PageTable, MoreThanSixtyFiveThousandPages) {
    TempFolder temp;
    for (uint32_t count : {65537u}) {
        std::wstring path = temp.Path(L"many.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, ManyPageFile(count)));
        OpenInput input(path);
        ASSERT_NE(input.tif, nullptr);
        ASSERT_EQ(input.pageCount, static_cast<int>(count));
        EXPECT_EQ(input.t2p->tiff_pages[count - 1].directory, count - 1);

        std::wstring page = temp.Path(L"last.tif");
        // Cut to 16 bits, index 65536 would become 0 and the output would hold the shared 0x11
        // strip. The 0xEE bytes belong to the last page alone.
        ASSERT_EQ(SplitWritePage(input.opened, page.c_str(), static_cast<int>(count - 1), 0), 1);
        TIFF* last = fixtures::OpenWithLibtiff(page, "r");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(fixtures::RawPageBytes(last), std::vector<uint8_t>(64, 0xEE));
        TIFFClose(last);
    }
}

// Close on an input that was never opened, a second Close and FreeT2P with null must all do
// nothing.
TEST(PageTable, ClosingLetsTheFileGoAndAcceptsNothingToClose) {
    TiffInput unopened;
    unopened.Close();
    FreeT2P(nullptr);
    TempFolder temp;
    std::wstring first = temp.Path(L"c.tif"), second = temp.Path(L"d.tif");
    ASSERT_TRUE(fixtures::WriteTiff(first, PagesWith({{}})));
    ASSERT_TRUE(fixtures::WriteTiff(second, PagesWith({{}})));
    TiffInput input;
    ASSERT_TRUE(input.Open(first.c_str()));
    ASSERT_TRUE(input.Open(second.c_str())); // closes the first
    // The first file can be deleted while the second is still open, so reopening has let go of its
    // handle.
    EXPECT_TRUE(DeleteFileW(first.c_str()));
    input.Close();
    EXPECT_FALSE(input.IsOpen());
    input.Close();
    EXPECT_TRUE(DeleteFileW(second.c_str()));
}
