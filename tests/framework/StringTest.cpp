/*
 * Pins down the text and array classes by example: formatting, searching, cutting, comparing,
 * trimming, buffer access and resizing. Much of it concerns the edges, where a position or count
 * outside the text is clamped or answered with -1 or an empty string. Each test builds its own
 * objects, so the tests share no state and can run in any order.
 */
#include "framework/String.h"
#include "framework/StringArray.h"

#include <gtest/gtest.h>

TEST(CStringTest, FormatUsesWideConventions) {
    CString s;
    s.Format(L"%s_%02d.tif", L"part", 7);
    EXPECT_STREQ(L"part_07.tif", s);
    // The doubled percent sign becomes a single one and %d becomes 3, so the result is itself a
    // format string.
    s.Format(L"%%0%dd.tif", 3);
    EXPECT_STREQ(L"%03d.tif", s);
    s.Format(L"Page %d ", -12);
    EXPECT_STREQ(L"Page -12 ", s);
}

TEST(CStringTest, FormatHandlesLongTextAndEmptyResult) {
    std::wstring longText(5000, L'x');
    CString s;
    s.Format(L"[%s]", longText.c_str());
    // 5000 characters and two brackets; the closing one sits at index 5001.
    EXPECT_EQ(5002, s.GetLength());
    EXPECT_EQ(L']', s[5001]);
    s.Format(L"%s", L"");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringTest, FindAndReverseFind) {
    CString s(L"a.b.tif");
    EXPECT_EQ(1, s.Find(L'.'));
    // The search starts at index 2, but the result counts from the start of the text.
    EXPECT_EQ(3, s.Find(L'.', 2));
    EXPECT_EQ(-1, s.Find(L'.', 4));
    EXPECT_EQ(-1, s.Find(L'.', 99));
    EXPECT_EQ(-1, s.Find(L'.', -1));
    EXPECT_EQ(4, s.Find(L"tif"));
    EXPECT_EQ(-1, s.Find(L"tiff"));
    // The cast picks the string overload.
    EXPECT_EQ(-1, s.Find(static_cast<LPCWSTR>(NULL)));
    EXPECT_EQ(3, s.ReverseFind(L'.'));
    EXPECT_EQ(-1, s.ReverseFind(L'\\'));
}

TEST(CStringTest, MidLeftRightClampToTheText) {
    CString s(L"abcdef");
    EXPECT_STREQ(L"cde", s.Mid(2, 3));
    EXPECT_STREQ(L"cdef", s.Mid(2));
    // Two characters are left from index 4, so the count of 100 is cut to 2.
    EXPECT_STREQ(L"ef", s.Mid(4, 100));
    EXPECT_STREQ(L"", s.Mid(10));
    // The negative start becomes 0 and the count stays 2.
    EXPECT_STREQ(L"ab", s.Mid(-3, 2));
    EXPECT_STREQ(L"", s.Mid(1, -1));
    EXPECT_STREQ(L"abc", s.Left(3));
    EXPECT_STREQ(L"abcdef", s.Left(50));
    EXPECT_STREQ(L"def", s.Right(3));
    EXPECT_STREQ(L"abcdef", s.Right(50));
    EXPECT_STREQ(L"", s.Right(-2));
}

TEST(CStringTest, CompareIsOrdinalAndCompareNoCaseIgnoresCase) {
    CString s(L"Scan10");
    EXPECT_EQ(0, s.Compare(L"Scan10"));
    EXPECT_GT(s.Compare(L"SCAN10"), 0); // 'c' > 'C'
    // Decided at '1' against '2': digits compare as characters, not as the number 10 against 2.
    EXPECT_LT(s.Compare(L"Scan2"), 0);
    EXPECT_EQ(0, s.CompareNoCase(L"sCAN10"));
    EXPECT_LT(s.CompareNoCase(L"scan2"), 0);
    EXPECT_TRUE(s == L"Scan10");
    EXPECT_TRUE(s != CString(L"scan10"));
    // A null pointer counts as less than any text that is not empty.
    EXPECT_GT(s.Compare(NULL), 0);
}

TEST(CStringTest, ConstructsFromAnsiAndCounts) {
    EXPECT_STREQ(L"Empty input file", CString("Empty input file"));
    EXPECT_STREQ(L"", CString(static_cast<LPCSTR>(NULL)));
    EXPECT_STREQ(L"abc", CString(L"abcdef", 3));
    EXPECT_STREQ(L"---", CString(L'-', 3));
}

TEST(CStringTest, ConcatenatesAndCaseMaps) {
    CString s = CString(L"D:\\in") + L'\\' + L"A.TIF";
    EXPECT_STREQ(L"D:\\in\\A.TIF", s);
    s.MakeLower();
    EXPECT_STREQ(L"d:\\in\\a.tif", s);
    s.MakeUpper();
    EXPECT_STREQ(L"D:\\IN\\A.TIF", s);
}

TEST(CStringTest, TrimsWhiteSpace) {
    CString s(L" \t page 12 \r\n");
    s.TrimRight();
    EXPECT_STREQ(L" \t page 12", s);
    s.TrimLeft();
    EXPECT_STREQ(L"page 12", s);
    CString blank(L"   ");
    EXPECT_TRUE(blank.Trim().IsEmpty());
}

TEST(CStringTest, GetBufferReleaseBuffer) {
    CString s(L"ab");
    LPWSTR p = s.GetBuffer(10);
    lstrcpyW(p, L"hello");
    // Writing through the pointer does not update the length. ReleaseBuffer without a count
    // measures up to the terminator.
    s.ReleaseBuffer();
    EXPECT_EQ(5, s.GetLength());
    EXPECT_STREQ(L"hello", s);
    s.GetBuffer(10);
    // A given count sets the length directly, so "hello" is cut to "he".
    s.ReleaseBuffer(2);
    EXPECT_STREQ(L"he", s);
}

TEST(CStringTest, LoadStringOfMissingIdKeepsText) {
    CString s(L"keep");
    EXPECT_FALSE(s.LoadString(65000));
    EXPECT_STREQ(L"keep", s);
}

TEST(CStringArrayTest, AddInsertRemoveAndResize) {
    CStringArray a;
    EXPECT_EQ(0, a.Add(L".tif"));
    EXPECT_EQ(1, a.Add(L".tiff"));
    // Inserts two copies, giving .tif, .jpg, .jpg, .tiff.
    a.InsertAt(1, L".jpg", 2);
    ASSERT_EQ(4, a.GetSize());
    EXPECT_STREQ(L".jpg", a[1]);
    EXPECT_STREQ(L".tiff", a.GetAt(3));
    a.RemoveAt(1, 2);
    ASSERT_EQ(2, a.GetCount());
    a.SetAt(0, L".png");
    EXPECT_STREQ(L".png", a[0]);
    a.SetSize(4);
    EXPECT_EQ(4, a.GetSize());
    EXPECT_TRUE(a[3].IsEmpty());
    // Only index 3 exists from there on, so the count of 10 removes one element.
    a.RemoveAt(3, 10);
    EXPECT_EQ(3, a.GetSize());
    a.RemoveAll();
    EXPECT_EQ(0, a.GetSize());
    EXPECT_TRUE(a.IsKindOf(RUNTIME_CLASS(CObject)));
}
