/*
 * Checks the text that DumpTiffFile prints for TIFF files built in a temporary folder. DumpToText
 * runs the dump and returns the raw bytes of the text file; Labels and CountOf then pick out the
 * page labels and count the directories. Files come from Pages where libtiff can write them, and
 * from RawTiffBuilder or plain bytes where the structure has to be damaged.
 */
#include "engine/DumpTiff.h"

#include "tests/support/TiffFixtures.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <windows.h>

using fixtures::RawTiffBuilder;
using fixtures::TempFolder;
using fixtures::TiffPage;

namespace {

// Dumps into a text file opened the way the dump page opens it and returns the file's bytes.
std::string DumpToText(const TempFolder& temp, const std::wstring& tiff, int directoryIndex = -1) {
    std::wstring textPath = temp.Path(L"dump.txt");
    // Text mode turns each "\n" into "\r\n" on writing; the bytes are read back unconverted, so
    // the tests see the line ends as stored.
    FILE* stream = _wfopen(textPath.c_str(), L"wt");
    if (!stream)
        return "<no stream>";
    // Files that cannot be opened go through this helper too, so 0 is expected for them as well.
    EXPECT_EQ(DumpTiffFile(tiff.c_str(), stream, directoryIndex), 0);
    // Closing flushes the stream; reading earlier could miss buffered text.
    fclose(stream);
    std::vector<uint8_t> bytes = fixtures::ReadFileBytes(textPath);
    return std::string(bytes.begin(), bytes.end());
}

// Returns the page numbers in printed order, as text. A directory printed without a label adds
// nothing.
std::vector<std::string> Labels(const std::string& text) {
    std::vector<std::string> labels;
    std::regex label("Page (\\d+) TIFF Directory");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), label); it != std::sregex_iterator(); ++it)
        labels.push_back((*it)[1]);
    return labels;
}

int CountOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Pages with PageNumber (first, second), or without the tag where first is -1.
std::vector<TiffPage> Pages(const std::vector<std::pair<int, int>>& numbers) {
    std::vector<TiffPage> pages;
    for (auto [first, second] : numbers) {
        TiffPage page;
        page.width = 8;
        page.length = 8;
        // The init captures copy the two values, since structured bindings cannot be captured by
        // name in C++17, and the callback outlives this loop pass.
        if (first >= 0)
            page.extraTags = [first = first, second = second](TIFF* tif) {
                TIFFSetField(tif, TIFFTAG_PAGENUMBER, first, second);
            };
        pages.push_back(page);
    }
    return pages;
}

} // namespace

TEST(Dump, SingleDirectoryHasNoLabelAndCrLfLineEnds) {
    TempFolder temp;
    std::wstring path = temp.Path(L"one.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, Pages({{-1, 0}})));
    std::string text = DumpToText(temp, path);
    // rfind with position 0 can match only at the start, so this means "begins with".
    EXPECT_EQ(text.rfind("TIFF Directory at offset ", 0), 0u) << text;
    EXPECT_NE(text.find("Image Width: 8 Image Length: 8"), std::string::npos);
    // Equal counts mean that no line feed stands without its carriage return; the next check rules
    // out an equality of 0 and 0.
    EXPECT_EQ(CountOf(text, "\n"), CountOf(text, "\r\n"));
    EXPECT_GT(CountOf(text, "\r\n"), 3);
    EXPECT_EQ(text.find("StripOffsets"), std::string::npos); // flags 0: no strip table
}

// The label is the second PageNumber value if it is not 0, else the first if that is not 0, else
// the position counted from 1. So {3, 0} gives "3", and {0, 0} in second place gives "2". Labels
// may repeat, as the "mixed" case shows.
TEST(Dump, LabelsFollowPageNumberOrPosition) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> numbers;
        std::vector<std::string> labels;
    } cases[] = {
        {"no PageNumber", {{-1, 0}, {-1, 0}, {-1, 0}}, {"1", "2", "3"}},
        {"second value wins", {{0, 10}, {1, 10}, {2, 10}}, {"10", "10", "10"}},
        {"first value when second is 0", {{3, 0}, {0, 0}}, {"3", "2"}},
        {"mixed", {{-1, 0}, {1, 0}, {-1, 0}, {0, 0}}, {"1", "1", "3", "4"}},
    };
    TempFolder temp;
    for (const Case& c : cases) {
        std::wstring path = temp.Path(L"pages.tif");
        ASSERT_TRUE(fixtures::WriteTiff(path, Pages(c.numbers))) << c.name;
        std::string text = DumpToText(temp, path);
        EXPECT_EQ(text.rfind("Page ", 0), 0u) << c.name;
        EXPECT_EQ(Labels(text), c.labels) << c.name;
        EXPECT_EQ(CountOf(text, "TIFF Directory at offset"), static_cast<int>(c.labels.size())) << c.name;
    }
}

TEST(Dump, StopsAtADamagedDirectory) {
    RawTiffBuilder b;
    uint32_t data = b.AddData(std::vector<uint8_t>(64, 1));
    b.AddGreyDirectory(data);
    b.AddGreyDirectory(data);
    // This directory lacks its image length. The dump ends here, so the intact fourth directory is
    // not printed either.
    b.AddGreyDirectory(data, false, /*withLength=*/false);
    b.AddGreyDirectory(data);
    TempFolder temp;
    std::wstring path = temp.Path(L"damaged.tif");
    ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
    std::string text = DumpToText(temp, path);
    EXPECT_EQ(CountOf(text, "TIFF Directory at offset"), 2);
    EXPECT_EQ(Labels(text), std::vector<std::string>({"1", "2"}));
    EXPECT_TRUE(DeleteFileW(path.c_str())); // the file was closed
}

TEST(Dump, LoopingChainEndsAfterTheLastNewDirectory) {
    for (int back : {0, 1, 2}) {
        RawTiffBuilder b;
        uint32_t data = b.AddData(std::vector<uint8_t>(64, 1));
        b.AddGreyDirectory(data);
        b.AddGreyDirectory(data);
        b.AddGreyDirectory(data);
        // The third directory's link goes back to the first, the second or itself; each directory
        // must still be printed just once.
        b.LinkDirectory(2, back);
        TempFolder temp;
        std::wstring path = temp.Path(L"loop.tif");
        ASSERT_TRUE(fixtures::WriteFileBytes(path, b.Build()));
        std::string text = DumpToText(temp, path);
        EXPECT_EQ(CountOf(text, "TIFF Directory at offset"), 3) << back;
        EXPECT_EQ(Labels(text), std::vector<std::string>({"1", "2", "3"})) << back;
    }
}

TEST(Dump, FilesThatCannotBeOpenedLeaveTheStreamEmpty) {
    TempFolder temp;
    std::wstring text = temp.Path(L"plain.tif");
    std::string content = "not a tiff";
    ASSERT_TRUE(fixtures::WriteFileBytes(text, std::vector<uint8_t>(content.begin(), content.end())));
    std::wstring big = temp.Path(L"big.tif");
    // Mode "w8" makes libtiff write a BigTIFF file, which the dump is expected to leave unprinted.
    ASSERT_TRUE(fixtures::WriteTiff(big, Pages({{-1, 0}}), "w8"));
    for (const std::wstring& path : {text, big, temp.Path(L"missing.tif")})
        EXPECT_EQ(DumpToText(temp, path), "");
}

TEST(Dump, OneDirectoryModePrintsOnlyThatDirectory) {
    TempFolder temp;
    std::wstring path = temp.Path(L"three.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, Pages({{0, 7}, {1, 8}, {2, 9}})));
    // The index counts from 0, so 1 picks the page numbered (1, 8), which keeps its label "8".
    // Index 5 lies past the three pages and prints nothing.
    std::string text = DumpToText(temp, path, 1);
    EXPECT_EQ(CountOf(text, "TIFF Directory at offset"), 1);
    EXPECT_EQ(Labels(text), std::vector<std::string>({"8"}));
    EXPECT_EQ(DumpToText(temp, path, 5), "");
}

TEST(Dump, CompressionSchemesAddTheirOwnLines) {
    TempFolder temp;
    std::wstring path = temp.Path(L"fax.tif");
    TiffPage page;
    page.width = 64;
    page.bitsPerSample = 1;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX3;
    page.extraTags = [](TIFF* tif) { TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING); };
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    std::string text = DumpToText(temp, path);
    EXPECT_NE(text.find("Group 3 Options: 2-d encoding"), std::string::npos) << text;
}

// libtiff would show a large uncompressed strip as several smaller ones if it chopped strips.
TEST(Dump, StripsAreShownAsTheFileStoresThem) {
    TempFolder temp;
    std::wstring path = temp.Path(L"wide.tif");
    TiffPage page;
    page.width = 4096;
    page.length = 16;
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    std::string text = DumpToText(temp, path);
    // Chopped strips would each have fewer rows than the 16 stored here.
    EXPECT_NE(text.find("Rows/Strip: 16"), std::string::npos) << text;
}

TEST(Dump, LibraryMessagesStayOff) {
    auto handler = [](const char*, const char*, va_list) { ADD_FAILURE() << "libtiff message shown"; };
    TIFFSetErrorHandler(handler);
    TIFFSetWarningHandler(handler);
    TempFolder temp;
    std::wstring path = temp.Path(L"junk.tif");
    // A big-endian header whose first directory lies at 0x7FFFFFF0, far beyond these 8 bytes: the
    // signature passes and reading the directory fails, which libtiff would normally report.
    ASSERT_TRUE(fixtures::WriteFileBytes(path, {'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(DumpToText(temp, path), "");
    // The setter returns the previous handler. Null shows that the dump removed the test's handler
    // and did not put it back.
    EXPECT_EQ(TIFFSetErrorHandler(nullptr), nullptr);
    EXPECT_EQ(TIFFSetWarningHandler(nullptr), nullptr);
}
