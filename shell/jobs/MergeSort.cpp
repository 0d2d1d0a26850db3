/*
 * Sorts the merge's file names in place by one of three orders. SortFileNames picks a callback for
 * the mode, and the callbacks view their CString elements as counted texts without copying them.
 * The alphabetic and the number order then walk the paths component by component, while the book
 * order ranks the start of the whole name and settles ties with case. The exported text functions
 * run the same comparisons on plain strings, where a null pointer counts as empty.
 */
#include "shell/jobs/MergeSort.h"

#include <climits>
#include <cwctype>

#include <algorithm>
#include <string_view>

namespace {

using Text = std::wstring_view;

// lstrcmpiW and lstrcmpW on counted texts, so components are compared in place, at any length.
int CompareNoCase(Text a, Text b) {
    // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking off CSTR_EQUAL (2)
    // gives the sign that the callers test.
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

int CompareWithCase(Text a, Text b) {
    return CompareStringW(LOCALE_USER_DEFAULT, 0, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) -
           CSTR_EQUAL;
}

bool IsAsciiDigit(wchar_t ch) {
    return ch >= L'0' && ch <= L'9';
}

// Each run of digits overwrites the start of the one before, so the last run counts: vol2_p010b
// gives 10.
int LastNumber(Text text) {
    size_t runStart = Text::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsAsciiDigit(text[i]) && (i == 0 || !IsAsciiDigit(text[i - 1])))
            runStart = i;
    }
    if (runStart == Text::npos)
        return 0;
    long long value = 0;
    // Capping at every digit keeps the next step, at most INT_MAX * 10 + 9, well inside a long
    // long, however long the run is.
    for (size_t i = runStart; i < text.size() && IsAsciiDigit(text[i]); ++i)
        value = std::min<long long>(value * 10 + (text[i] - L'0'), INT_MAX);
    return static_cast<int>(value);
}

// page9 comes before page10, as 9 < 10; a7 and b07 tie at 7 and fall back to their texts.
int TrailingNumberOrder(Text a, Text b) {
    int numberA = LastNumber(a);
    int numberB = LastNumber(b);
    if (numberA != numberB)
        return numberA < numberB ? -1 : 1;
    return CompareNoCase(a, b);
}

// The text before its extension, found as PathFindExtensionW finds it: the last dot that no space
// or backslash follows.
Text WithoutExtension(Text text) {
    // page.12.tif gives page.12; in "vol. 2" the space cancels the dot and the text stays whole.
    size_t dot = Text::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\\' || text[i] == L' ')
            dot = Text::npos;
        else if (text[i] == L'.')
            dot = i;
    }
    return dot == Text::npos ? text : text.substr(0, dot);
}

Text Trimmed(Text text) {
    while (!text.empty() && iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && iswspace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Walks both paths' components; inner pairs go to compareInner, the last pair to compareLast.
template <typename Inner, typename Last> int ComparePaths(Text a, Text b, Inner compareInner, Last compareLast) {
    for (;;) {
        size_t endA = a.find(L'\\');
        size_t endB = b.find(L'\\');
        // Once either path is at its last component, depth alone decides: z.tif sorts before
        // a\b.tif, though a comes before z.
        if (endA == Text::npos)
            return endB == Text::npos ? compareLast(a, b) : -1;
        if (endB == Text::npos)
            return 1;
        int result = compareInner(a.substr(0, endA), b.substr(0, endB));
        if (result != 0)
            return result;
        a.remove_prefix(endA + 1);
        b.remove_prefix(endB + 1);
    }
}

int PathsNoCase(Text a, Text b) {
    return ComparePaths(a, b, CompareNoCase, CompareNoCase);
}

int PathsByNumber(Text a, Text b) {
    // Folder names keep what follows a dot; on the last component a digit in the extension would
    // win, so that scan3.jp2 counted as 2 rather than 3.
    return ComparePaths(a, b, TrailingNumberOrder, [](Text lastA, Text lastB) {
        return TrailingNumberOrder(WithoutExtension(lastA), WithoutExtension(lastB));
    });
}

Text ElementText(const void* element) {
    const CString& text = *static_cast<const CString*>(element);
    return Text(text.GetString(), static_cast<size_t>(text.GetLength()));
}

} // namespace

int ComparePathsNoCase(LPCWSTR a, LPCWSTR b) {
    return PathsNoCase(a ? a : L"", b ? b : L"");
}

int ComparePathsByNumber(LPCWSTR a, LPCWSTR b) {
    return PathsByNumber(a ? a : L"", b ? b : L"");
}

int CompareTrailingNumber(LPCWSTR a, LPCWSTR b) {
    return TrailingNumberOrder(a ? a : L"", b ? b : L"");
}

int GetLastNumber(LPCWSTR lpszText) {
    return LastNumber(lpszText ? lpszText : L"");
}

// The numbers, not the table's order, set the sequence: att is listed before fow, but its 7 sorts
// after 3.
int GetBookPageCategory(LPCWSTR lpszName) {
    static const struct {
        LPCWSTR prefix;
        int category;
    } prefixes[] = {{L"cov", 0}, {L"bok", 1}, {L"leg", 2}, {L"att", 7}, {L"fow", 3}, {L"bac", 8}, {L"ins", 6}};
    if (lpszName == NULL)
        return 9;
    for (const auto& entry : prefixes) {
        if (_wcsnicmp(lpszName, entry.prefix, 3) == 0)
            return entry.category;
    }
    if (lpszName[0] == L'!')
        return 4;
    if (lpszName[0] == L'0')
        return 5;
    return 9;
}

int __cdecl SortCompareAlpha(const void* a, const void* b) {
    return PathsNoCase(ElementText(a), ElementText(b));
}

int __cdecl SortCompareNumber(const void* a, const void* b) {
    // Trimmed first, because a space behind the extension would make WithoutExtension keep the
    // extension.
    return PathsByNumber(Trimmed(ElementText(a)), Trimmed(ElementText(b)));
}

int __cdecl SortCompareBookOrder(const void* a, const void* b) {
    const CString& nameA = *static_cast<const CString*>(a);
    const CString& nameB = *static_cast<const CString*>(b);
    int categoryA = GetBookPageCategory(nameA);
    int categoryB = GetBookPageCategory(nameB);
    if (categoryA != categoryB)
        return categoryA < categoryB ? -1 : 1;
    return CompareWithCase(ElementText(a), ElementText(b));
}

void SortFileNames(CString* pNames, int nCount, int nMode) {
    int(__cdecl * compare)(const void*, const void*) = NULL;
    switch (nMode) {
    case SORT_ALPHA:
        compare = SortCompareAlpha;
        break;
    case SORT_TRAILING_NUMBER:
        compare = SortCompareNumber;
        break;
    case SORT_BOOK_ORDER:
        compare = SortCompareBookOrder;
        break;
    default:
        return;
    }
    // Sorted by moving the strings, not their bytes: qsort's byte swaps would break a string that
    // keeps its text inside itself.
    std::sort(pNames, pNames + nCount, [compare](const CString& a, const CString& b) { return compare(&a, &b) < 0; });
}
