/*
 * Checks the orders in which a merge can take its files, from the smallest step upwards. Reading
 * the last number in a name and finding a book category come first, then comparisons of pairs,
 * then sorting whole lists through SortFileNames. Comparison results are reduced to their sign
 * before they are judged, so the tests do not depend on how large a value a comparison returns.
 */
#include "shell/jobs/MergeSort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Maps any result to -1, 0 or 1: for 5 it is 1 - 0, for -5 it is 0 - 1.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names, int mode) {
    std::vector<CString> list;
    for (const std::wstring& name : names)
        list.emplace_back(name.c_str());
    // The sort works in place on a plain array of CString, which the vector's contiguous storage
    // supplies. The names are copied into it, so the caller's list keeps its order.
    SortFileNames(list.data(), static_cast<int>(list.size()), mode);
    std::vector<std::wstring> result;
    for (const CString& name : list)
        result.push_back(name.GetString());
    return result;
}

// The comparisons have the signature qsort expects and receive pointers to the array's elements.
// An element is a CString, so the address of the object is passed, not its text.
int CompareElements(int(__cdecl* compare)(const void*, const void*), LPCWSTR a, LPCWSTR b) {
    CString first(a), second(b);
    return Sign(compare(&first, &second));
}

} // namespace

TEST(GetLastNumberTest, ReadsTheLastRunOfAsciiDigits) {
    // The run need not end the text: "a12b" gives 12, and of "v2_p3" only the 3 counts. No digits
    // give 0, and a number too large for an int stops at INT_MAX instead of wrapping.
    struct Case {
        LPCWSTR text;
        int value;
    } cases[] = {
        {L"page", 0},
        {L"", 0},
        {L"p1", 1},
        {L"page10", 10},
        {L"v2_p3", 3},
        {L"2010scan", 2010},
        {L"scan_007", 7},
        {L"a12b", 12},
        {L"x\x0663\x0664", 0}, // Arabic-Indic digits do not count
        {L"p99999999999", INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, GetLastNumber(c.text)) << c.text;
}

TEST(MergeSortTest, ComparisonsOfPairs) {
    // A sign of -1 puts a before b. By number, "2.tif" and "02.jpg" tie at 2 and are settled by
    // name without extension, where '2' follows '0', hence 1. In "p.5.tif" just the last dot
    // starts the extension, so 5 is compared with 10.
    struct Case {
        int(__cdecl* compare)(const void*, const void*);
        LPCWSTR a, b;
        int sign;
    } cases[] = {
        {SortCompareAlpha, L"B.tif", L"a.tif", 1},   // case ignored
        {SortCompareAlpha, L"x.tif", L"x.tiff", -1}, // extensions compared too
        {SortCompareAlpha, L"page10.tif", L"page2.tif", -1},
        {SortCompareAlpha, L"ABC.TIF", L"abc.tif", 0},
        {SortCompareNumber, L"page2.tif", L"page10.tif", -1},
        {SortCompareNumber, L"scan_9.tif", L"scan_10.tif", -1},
        {SortCompareNumber, L"cover.tif", L"p1.tif", -1}, // no digit counts as 0
        {SortCompareNumber, L"a7.tif", L"b7.tif", -1},    // same number: by name
        {SortCompareNumber, L"2.tif", L"02.jpg", 1},      // "2" against "02"
        {SortCompareNumber, L"a10.tif", L"A10.jpg", 0},   // equal without extensions
        {SortCompareNumber, L"v2_p3.tif", L"p2.tif", 1},  // 3 against 2
        {SortCompareNumber, L"2010scan.tif", L"scan999.tif", 1},
        {SortCompareNumber, L"  p5.tif ", L"p10.tif", -1}, // trimmed first
        {SortCompareNumber, L"p.5.tif", L"p.10.tif", -1},
        {SortCompareBookOrder, L"COV001.tif", L"bok001.tif", -1},
        {SortCompareBookOrder, L"cov001.tif", L"Cov002.tif", -1},
        {SortCompareBookOrder, L"cov001.tif", L"COV001.tif", -1}, // a tie but for case: with case
        {SortCompareBookOrder, L"Note.tif", L"note.tif", 1},
        {SortCompareBookOrder, L"bac001.tif", L"1.tif", -1}, // "1" is outside the scheme
        {SortCompareBookOrder, L"!00001.tif", L"000001.tif", -1},
        {SortCompareBookOrder, L"000002.tif", L"000010.tif", -1},
        {SortCompareBookOrder, L"000999.tif", L"ins001.tif", -1},
        {SortCompareBookOrder, L"fow001.tif", L"leg001.tif", 1},
        {SortCompareBookOrder, L"att001.tif", L"bac001.tif", -1},
        {SortCompareBookOrder, L"ab", L"ins", 1}, // shorter than a prefix: category 9
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sign, CompareElements(c.compare, c.a, c.b)) << c.a << L" / " << c.b;
}

TEST(MergeSortTest, BookCategories) {
    // Lower categories come first and case is ignored. Digits count as book pages only with a
    // leading 0, so 100001.tif falls to 9, as do names too short to hold a prefix.
    struct Case {
        LPCWSTR name;
        int category;
    } cases[] = {{L"cov001.tif", 0}, {L"BOK001.tif", 1}, {L"Leg001.tif", 2}, {L"fow001.tif", 3},
                 {L"!00001.tif", 4}, {L"000001.tif", 5}, {L"ins001.tif", 6}, {L"att001.tif", 7},
                 {L"bac001.tif", 8}, {L"100001.tif", 9}, {L"co", 9},         {L"", 9}};
    for (const Case& c : cases)
        EXPECT_EQ(c.category, GetBookPageCategory(c.name)) << c.name;
}

TEST(MergeSortTest, PathsCompareComponentByComponent) {
    // The folders decide first, a before B, and the file names z and a are never weighed.
    EXPECT_EQ(-1, Sign(ComparePathsNoCase(L"a\\z.tif", L"B\\a.tif")));
    // At the second component one path has a folder and the other its file. The file goes first
    // although b precedes c in the alphabet.
    EXPECT_EQ(1, Sign(ComparePathsNoCase(L"a\\b\\c.tif", L"a\\c.tif"))); // more components after
    EXPECT_EQ(-1, Sign(ComparePathsNoCase(L"a\\c.tif", L"a\\b\\c.tif")));
    EXPECT_EQ(0, Sign(ComparePathsNoCase(L"A\\X.TIF", L"a\\x.tif")));
    // 2 against 10 settles it at the folder, before p9 and p1 could give the opposite answer.
    EXPECT_EQ(-1, Sign(ComparePathsByNumber(L"d2\\p9.tif", L"d10\\p1.tif"))); // folders by number
    EXPECT_EQ(-1, Sign(ComparePathsByNumber(L"d\\p9.tif", L"d\\p10.tif")));
    EXPECT_EQ(1, Sign(ComparePathsByNumber(L"d\\e\\p1.tif", L"d\\p1.tif")));
    EXPECT_EQ(-1, Sign(CompareTrailingNumber(L"p9", L"p10")));
    EXPECT_EQ(0, Sign(CompareTrailingNumber(L"P7", L"p7")));
}

TEST(MergeSortTest, SortsWholeListsInEachMode) {
    std::vector<std::wstring> names = {L"page10.tif", L"Page2.tif", L"cover.tif", L"page1.tif"};
    EXPECT_EQ(names, Sorted(names, SORT_NONE));
    EXPECT_EQ((std::vector<std::wstring>{L"cover.tif", L"page1.tif", L"page10.tif", L"Page2.tif"}),
              Sorted(names, SORT_ALPHA));
    // The numbers are 0 for cover, then 1, 2 and 10; the alphabetical order above puts page10
    // before Page2.
    EXPECT_EQ((std::vector<std::wstring>{L"cover.tif", L"page1.tif", L"Page2.tif", L"page10.tif"}),
              Sorted(names, SORT_TRAILING_NUMBER));

    std::vector<std::wstring> book = {L"000002.tif", L"bac001.tif", L"ins001.tif", L"!00001.tif",
                                      L"leg001.tif", L"note.tif",   L"att001.tif", L"000001.tif",
                                      L"fow001.tif", L"bok001.tif", L"Cov002.tif", L"cov001.tif"};
    // Sorted by category, then by name within one: cov001 before Cov002 whatever the case, and
    // 000001 before 000002. note.tif has no known prefix and goes last.
    EXPECT_EQ((std::vector<std::wstring>{L"cov001.tif", L"Cov002.tif", L"bok001.tif", L"leg001.tif", L"fow001.tif",
                                         L"!00001.tif", L"000001.tif", L"000002.tif", L"ins001.tif", L"att001.tif",
                                         L"bac001.tif", L"note.tif"}),
              Sorted(book, SORT_BOOK_ORDER));
}

TEST(MergeSortTest, LongNamesAreComparedWhole) {
    // Names beyond a path buffer's 260 characters still differ where they differ.
    std::wstring stem(300, L'x');
    // The names differ at character 301 only, so a copy cut to 260 would make them equal and
    // return 0.
    EXPECT_EQ(-1, Sign(ComparePathsNoCase((stem + L"a").c_str(), (stem + L"b").c_str())));
    // The digits too lie past the cut. As plain text "10" would precede "2", so -1 needs both
    // numbers read in full.
    EXPECT_EQ(-1, Sign(ComparePathsByNumber((stem + L"2.tif").c_str(), (stem + L"10.tif").c_str())));
}
