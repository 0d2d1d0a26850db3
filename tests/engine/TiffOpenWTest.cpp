#include "engine/TiffOpenW.h"

#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

using fixtures::TempFolder;

namespace {

// The tests rely on the fixture's default page being 40 pixels wide.
std::vector<fixtures::TiffPage> OnePage() {
    return {fixtures::TiffPage{}};
}

// Doubles as a probe for a handle left open: Windows refuses the deletion while somebody holds the
// file without sharing delete access. It really removes the file, so loops that reuse one path
// start each round without it.
bool CanDelete(const std::wstring& path) {
    return DeleteFileW(path.c_str()) != 0;
}

} // namespace

TEST(TiffOpenW, OpensExistingTiffForReading) {
    TempFolder temp;
    std::wstring path = temp.Path(L"页面.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, OnePage()));
    TIFF* tif = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t width = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width));
    EXPECT_EQ(width, 40u);
    // The handle does not carry the path, so code that needs the name has to keep it elsewhere.
    EXPECT_STREQ(TIFFFileName(tif), "<unknown>");
    TIFFClose(tif);
    EXPECT_TRUE(CanDelete(path)); // closing the handle closed the file
}

TEST(TiffOpenW, MissingFileForReadingGivesNoHandleAndCreatesNothing) {
    TempFolder temp;
    std::wstring path = temp.Path(L"missing.tif");
    EXPECT_EQ(TIFFOpenW(path.c_str(), "r"), nullptr);
    // A further letter after r does not turn the open into one that may create the file.
    EXPECT_EQ(TIFFOpenW(path.c_str(), "rc"), nullptr);
    EXPECT_FALSE(fixtures::FileExists(path));
}

TEST(TiffOpenW, UnknownModeTouchesNothing) {
    TempFolder temp;
    std::wstring missing = temp.Path(L"x.tif");
    std::wstring existing = temp.Path(L"keep.tif");
    ASSERT_TRUE(fixtures::WriteTiff(existing, OnePage()));
    std::vector<uint8_t> before = fixtures::ReadFileBytes(existing);
    // The first character decides, and in lower case: "+r" has the right letters in the wrong
    // order. Comparing the existing file's bytes afterwards would expose an open that truncated
    // first and rejected the mode later.
    for (const char* mode : {"x", "", "+r", "W"}) {
        EXPECT_EQ(TIFFOpenW(missing.c_str(), mode), nullptr) << mode;
        EXPECT_EQ(TIFFOpenW(existing.c_str(), mode), nullptr) << mode;
    }
    EXPECT_FALSE(fixtures::FileExists(missing));
    EXPECT_EQ(fixtures::ReadFileBytes(existing), before);
}

TEST(TiffOpenW, WriteModesCreateOrTruncateWithTheirByteOrder) {
    struct Case {
        const char* mode;
        uint8_t order;
    } cases[] = {{"w", 'I'}, {"wl", 'I'}, {"wb", 'M'}};
    TempFolder temp;
    for (const Case& c : cases) {
        std::wstring path = temp.Path(L"out.tif");
        // A complete TIFF is put there first, so that the 8 bytes found later prove truncation and
        // not just creation.
        ASSERT_TRUE(fixtures::WriteTiff(path, OnePage()));
        TIFF* tif = TIFFOpenW(path.c_str(), c.mode);
        ASSERT_NE(tif, nullptr) << c.mode;
        TIFFClose(tif);
        std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
        ASSERT_EQ(bytes.size(), 8u) << c.mode; // only the header that libtiff writes at once
        // The first two header bytes name the byte order, II for little-endian and MM for
        // big-endian. Plain "w" gives the machine's own order, which the test takes to be
        // little-endian.
        EXPECT_EQ(bytes[0], c.order);
        EXPECT_EQ(bytes[1], c.order);
        EXPECT_TRUE(CanDelete(path));
    }
}

TEST(TiffOpenW, AppendAndUpdateModesCreateMissingFiles) {
    TempFolder temp;
    // Unlike "r+" in the C library's fopen, libtiff's "r+" creates a missing file. The deletion at
    // the end of the round makes the second mode start from a missing file as well.
    for (const char* mode : {"a", "r+"}) {
        std::wstring path = temp.Path(L"new.tif");
        TIFF* tif = TIFFOpenW(path.c_str(), mode);
        ASSERT_NE(tif, nullptr) << mode;
        TIFFClose(tif);
        EXPECT_TRUE(CanDelete(path)) << mode;
    }
}

TEST(TiffOpenW, FileThatIsNoTiffGivesNoHandleAndIsNotLeftOpen) {
    TempFolder temp;
    std::wstring path = temp.Path(L"notes.txt");
    std::string text = "this is not a TIFF file at all\r\n";
    ASSERT_TRUE(fixtures::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
    // Here the system opens the file without trouble and only the header check fails, so the
    // failure path has to close a file that is already open.
    EXPECT_EQ(TIFFOpenW(path.c_str(), "r"), nullptr);
    EXPECT_TRUE(CanDelete(path));
}

TEST(TiffOpenW, BigTiffIsRefusedAndNotLeftOpen) {
    TempFolder temp;
    std::wstring path = temp.Path(L"big.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, OnePage(), "w8"));
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    ASSERT_GE(bytes.size(), 4u);
    // Confirms that the fixture really wrote a BigTIFF, as a classic file has 42 here. Without
    // this check the refusal below could come from some other defect in the file.
    ASSERT_EQ(bytes[2], 43); // BigTIFF version number
    EXPECT_EQ(TIFFOpenW(path.c_str(), "r"), nullptr);
    EXPECT_TRUE(CanDelete(path));
}

TEST(TiffOpenW, ReaderBlocksWritersAndKeepsTheFileIntact) {
    TempFolder temp;
    std::wstring path = temp.Path(L"source.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, OnePage()));
    std::vector<uint8_t> before = fixtures::ReadFileBytes(path);

    TIFF* reader = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    // The sharing conflict has to stop the open before anything is truncated; the byte comparison
    // at the end checks that these attempts left no trace.
    EXPECT_EQ(TIFFOpenW(path.c_str(), "w"), nullptr);
    EXPECT_EQ(TIFFOpenW(path.c_str(), "wb"), nullptr);
    EXPECT_EQ(TIFFOpenW(path.c_str(), "r+"), nullptr);
    // The reader does not share delete access either, so the source cannot vanish while it is
    // being read.
    EXPECT_FALSE(CanDelete(path));
    TIFF* second = TIFFOpenW(path.c_str(), "r"); // readers coexist
    EXPECT_NE(second, nullptr);
    if (second)
        TIFFClose(second);
    TIFFClose(reader);
    EXPECT_EQ(fixtures::ReadFileBytes(path), before);
}

TEST(TiffOpenW, WriterBlocksReaders) {
    TempFolder temp;
    std::wstring path = temp.Path(L"being-written.tif");
    TIFF* writer = TIFFOpenW(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(TIFFOpenW(path.c_str(), "r"), nullptr);
    // Writing is exclusive against other writers too, even within one process.
    EXPECT_EQ(TIFFOpenW(path.c_str(), "w"), nullptr);
    TIFFClose(writer);
}

TEST(TiffOpenW, DisableTiffMessagesRemovesBothHandlers) {
    auto handler = [](const char*, const char*, va_list) {};
    // Real handlers go in first, so that a null found later is the work of DisableTiffMessages and
    // not the state the test began with.
    TIFFSetErrorHandler(handler);
    TIFFSetWarningHandler(handler);
    DisableTiffMessages();
    // libtiff offers no getter, but setting a handler returns the previous one, which is how the
    // test reads what was left installed.
    EXPECT_EQ(TIFFSetErrorHandler(nullptr), nullptr);
    EXPECT_EQ(TIFFSetWarningHandler(nullptr), nullptr);
}

// The handle knows its file's length without asking the system, so the length is set through it:
// after a cut or an extension the next page goes at the new end, and the file on disk has it.
TEST(TiffOpenW, SetTiffFileLengthMovesWhereTheNextPageGoes) {
    TempFolder temp;
    std::wstring path = temp.Path(L"out.tif");
    TIFF* tif = TIFFOpenW(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // Extends the file from its 8-byte header to 5000 bytes, then cuts it to 1000. The size and
    // the seek from the end are asked separately because both must follow the new length.
    EXPECT_TRUE(SetTiffFileLength(tif, 5000));
    EXPECT_EQ(TIFFGetSizeProc(tif)(TIFFClientdata(tif)), 5000u);
    EXPECT_TRUE(SetTiffFileLength(tif, 1000));
    EXPECT_EQ(TIFFGetSeekProc(tif)(TIFFClientdata(tif), 0, SEEK_END), 1000u);
    const uint8_t row[5] = {1, 2, 3, 4, 5};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 5);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // libtiff appends a new strip at the end of the file, so these 5 bytes take offsets 1000 to
    // 1004 and the directory follows. A stale length of 5000 would put them at 5000 instead.
    ASSERT_EQ(TIFFWriteEncodedStrip(tif, 0, const_cast<uint8_t*>(row), sizeof row), 5);
    ASSERT_TRUE(TIFFWriteDirectory(tif));
    TIFFClose(tif);

    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 1005u);
    EXPECT_TRUE(std::equal(row, row + 5, bytes.begin() + 1000));
    TIFF* reader = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    // The directory must record the same offset at which the bytes were found on disk, or readers
    // would decode the wrong place.
    EXPECT_EQ(TIFFGetStrileOffset(reader, 0), 1000u);
    EXPECT_EQ(fixtures::DecodePage(reader), std::vector<uint8_t>(row, row + 5));
    TIFFClose(reader);
}

TEST(TiffOpenW, SetTiffFileLengthRefusesHandlesOnOtherProcedures) {
    auto read = [](thandle_t, void*, tmsize_t) -> tmsize_t { return 0; };
    // Claims to have written everything, which is enough for libtiff to accept the header and
    // return a handle.
    auto write = [](thandle_t, void*, tmsize_t size) { return size; };
    auto seek = [](thandle_t, toff_t, int) -> toff_t { return 0; };
    auto close = [](thandle_t) { return 0; };
    auto size = [](thandle_t) -> toff_t { return 0; };
    TIFF* tif = TIFFClientOpen("memory", "w", nullptr, read, write, seek, close, size, nullptr, nullptr);
    ASSERT_NE(tif, nullptr);
    // This handle's client data is not what TIFFOpenW sets up, here even null, so it must be
    // refused before that data is used.
    EXPECT_FALSE(SetTiffFileLength(tif, 100));
    TIFFClose(tif);
}

namespace {

// Reads `size` bytes at `at` through the handle's own procedures, as libtiff does.
std::vector<uint8_t> ReadThrough(TIFF* tif, uint64_t at, size_t size) {
    std::vector<uint8_t> bytes(size);
    // A seek that lands elsewhere gives an empty result, which callers notice by its size.
    if (TIFFGetSeekProc(tif)(TIFFClientdata(tif), at, SEEK_SET) != at)
        return {};
    // The procedure may deliver less than was asked for near the end of the file; shrinking to its
    // count lets callers check the length as well as the contents.
    bytes.resize(static_cast<size_t>(TIFFGetReadProc(tif)(TIFFClientdata(tif), bytes.data(), size)));
    return bytes;
}

// True only if the seek lands exactly at the offset and the whole buffer is accepted, so a partial
// write counts as failure.
bool WriteThrough(TIFF* tif, uint64_t at, const std::vector<uint8_t>& bytes) {
    return TIFFGetSeekProc(tif)(TIFFClientdata(tif), at, SEEK_SET) == at &&
           TIFFGetWriteProc(tif)(TIFFClientdata(tif), const_cast<uint8_t*>(bytes.data()),
                                 static_cast<tmsize_t>(bytes.size())) == static_cast<tmsize_t>(bytes.size());
}

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

} // namespace

// The handle keeps a block of the file to spare the system small reads; whatever the offsets and
// sizes, and however reads and writes interleave, a read returns what the file holds.
TEST(TiffOpenW, ReadsReturnTheFilesBytesAtAnyOffsetAndSize) {
    TempFolder temp;
    std::wstring path = temp.Path(L"random.tif");
    fixtures::TiffPage page;
    page.width = 300;
    page.length = 300;
    page.randomData = true; // 90 KB of strip, then the directory
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    const std::vector<uint8_t> file = fixtures::ReadFileBytes(path);
    std::mt19937 random(5);
    const size_t sizes[] = {1, 2, 4, 12, 200, 16383, 16384, 16385, 40000};

    TIFF* reader = TIFFOpenW(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    for (int i = 0; i < 400; ++i) {
        const size_t size = sizes[random() % std::size(sizes)];
        const uint64_t at = random() % (file.size() + 10); // past the end too
        const size_t expected = at < file.size() ? std::min(size, file.size() - static_cast<size_t>(at)) : 0;
        std::vector<uint8_t> got = ReadThrough(reader, at, size);
        ASSERT_EQ(got.size(), expected) << at << " " << size;
        ASSERT_TRUE(std::equal(got.begin(), got.end(), file.begin() + static_cast<long>(std::min<uint64_t>(at, file.size()))))
            << at << " " << size;
    }
    TIFFClose(reader);

    // Written and read in turn, a file matches a copy kept beside it.
    std::wstring outPath = temp.Path(L"written.tif");
    TIFF* writer = TIFFOpenW(outPath.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    std::vector<uint8_t> model = ReadThrough(writer, 0, 8); // the header libtiff wrote
    ASSERT_EQ(model.size(), 8u);
    for (int i = 0; i < 400; ++i) {
        const size_t size = sizes[random() % std::size(sizes)];
        const uint64_t at = random() % (model.size() + 100);
        if (random() % 2) {
            const std::vector<uint8_t> bytes = RandomBytes(random, size);
            ASSERT_TRUE(WriteThrough(writer, at, bytes));
            if (model.size() < at + size)
                model.resize(static_cast<size_t>(at + size), 0);
            std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<long>(at));
        } else {
            const size_t expected = at < model.size() ? std::min(size, model.size() - static_cast<size_t>(at)) : 0;
            std::vector<uint8_t> got = ReadThrough(writer, at, size);
            ASSERT_EQ(got.size(), expected) << at << " " << size;
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + static_cast<long>(std::min<uint64_t>(at, model.size()))));
        }
        if (i % 100 == 99) { // a cut drops what lay past it
            const uint64_t cut = model.size() / 2;
            ASSERT_TRUE(SetTiffFileLength(writer, cut));
            model.resize(static_cast<size_t>(cut));
        }
    }
    TIFFClose(writer);
    EXPECT_EQ(fixtures::ReadFileBytes(outPath), model);
}

// An output keeps its last small write as its block; a later write that overlaps that block, from
// before it, from inside it, or over all of it and more, leaves reads of the block's bytes returning
// what was written last.
TEST(TiffOpenW, AWriteOverTheBlockIsWhatReadsOfItReturn) {
    struct Case {
        const char* name;
        uint64_t at;
        size_t size;
    } cases[] = {
        {"large, from before, over all of it", 19000, 40000},
        {"large, from before, to its end", 4000, 17000},
        {"small, from before, into it", 19500, 1000},
        {"large, from inside, past it", 20500, 30000},
        {"small, inside it", 20200, 300},
    };
    const uint64_t blockAt = 20000;
    const size_t blockSize = 1000;
    TempFolder temp;
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::wstring path = temp.Path(L"out.tif");
        TIFF* writer = TIFFOpenW(path.c_str(), "w");
        ASSERT_NE(writer, nullptr);
        std::vector<uint8_t> model(60000, 0);
        ASSERT_TRUE(WriteThrough(writer, 0, model));
        const std::vector<uint8_t> block = RandomBytes(random, blockSize), over = RandomBytes(random, c.size);
        ASSERT_TRUE(WriteThrough(writer, blockAt, block)) << c.name;
        ASSERT_TRUE(WriteThrough(writer, c.at, over)) << c.name;
        std::copy(block.begin(), block.end(), model.begin() + static_cast<long>(blockAt));
        std::copy(over.begin(), over.end(), model.begin() + static_cast<long>(c.at));
        const std::vector<uint8_t> want(model.begin() + static_cast<long>(blockAt),
                                        model.begin() + static_cast<long>(blockAt + blockSize));
        EXPECT_EQ(ReadThrough(writer, blockAt, blockSize), want) << c.name;
        EXPECT_EQ(ReadThrough(writer, blockAt + 100, 10),
                  std::vector<uint8_t>(want.begin() + 100, want.begin() + 110)) << c.name;
        TIFFClose(writer);
        EXPECT_EQ(fixtures::ReadFileBytes(path), model) << c.name;
    }
}
