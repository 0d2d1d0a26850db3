// The orders in which the merge takes a folder's files, and the name comparisons beneath them.
#pragma once

#include "framework/String.h"

// The sort combo's index and the value of the PARA_MERGE_SORT setting.
enum MergeSortMode {
    SORT_NONE = 0,            // the order in which the folder search found the files
    SORT_ALPHA = 1,           // by name, ignoring case
    SORT_TRAILING_NUMBER = 2, // by the value of the last number in the name without its extension
    SORT_BOOK_ORDER = 3       // by the page category of a scanned book's names, then by name with case
};

// qsort-style callbacks; each receives two pointers to CString elements.
int __cdecl SortCompareAlpha(const void* a, const void* b);
int __cdecl SortCompareNumber(const void* a, const void* b);
int __cdecl SortCompareBookOrder(const void* a, const void* b);

// Puts the names in the mode's order; SORT_NONE and unknown modes leave them as they are. Names
// that compare equal keep no defined order.
void SortFileNames(CString* pNames, int nCount, int nMode);

// Paths compared component by component (backslash-separated); at equal leading components the
// path with fewer components sorts first. Components compare ignoring case in the user's locale.
int ComparePathsNoCase(LPCWSTR a, LPCWSTR b);
// As ComparePathsNoCase, with each pair of components compared by CompareTrailingNumber and the
// last components taken without their extensions.
int ComparePathsByNumber(LPCWSTR a, LPCWSTR b);
// By GetLastNumber, the smaller first; equal numbers by the texts ignoring case.
int CompareTrailingNumber(LPCWSTR a, LPCWSTR b);
// The value of the last run of ASCII digits, 0 when there is none. A run too large for an int
// counts as INT_MAX.
int GetLastNumber(LPCWSTR lpszText);

// The page category of a scanned book's file name, 0 to 9 in the order the pages sort: "cov",
// "bok", "leg", "fow" (ignoring case), a leading "!", a leading "0", "ins", "att", "bac", others.
int GetBookPageCategory(LPCWSTR lpszName);
