// The sort of libtiff's tag tables, in place of the C library's qsort for libtiff alone.
//
// libtiff sorts its table of tag descriptions with qsort whenever it sets up a directory (each page
// read or written) and again for each codec that adds its tags: some 150 entries that lie in three
// ordered runs, or in order but for the few just appended. The C library's quicksort compares each
// entry about ten times wherever it stands, and on a merge of small pages those sorts were most of
// the time spent beyond copying the bytes. This sort finds the ordered runs and merges them, about
// three comparisons per entry for that table; input with many runs is merge-sorted from short
// blocks.
//
// It keeps qsort's contract: it compares entries only where they lie in the array, and a
// comparison that answers inconsistently never takes it outside the array. It is stable: entries
// that compare equal keep their order, which libtiff's comparator needs, as it ranks tags that
// differ only in their type as equal and the first of them is the one found.

#include "engine/TagTableSort.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

size_t g_sorts = 0;

using Compare = int (*)(const void*, const void*);

// More ordered runs than this and the input is far from sorted: it is merge-sorted from blocks.
constexpr size_t kMaxRuns = 64;
// A run this short is inserted entry by entry (a binary search and one move each) instead of merged.
constexpr size_t kInsertedRun = 16;
// Merging needs room for the earlier run; up to this much lies on the stack.
constexpr size_t kStackBytes = 4096;

struct Table {
    char* base;
    size_t size;
    Compare compare;

    char* At(size_t index) const { return base + index * size; }
    bool InOrder(const char* a, const char* b) const { return compare(a, b) <= 0; }
};

// Entries are moved one at a time; libtiff's are pointers, whose copy the compiler inlines.
void CopyEntry(char* to, const char* from, size_t size) {
    if (size == sizeof(void*))
        memcpy(to, from, sizeof(void*));
    else
        memcpy(to, from, size);
}

// Sorts with no memory beyond the array, by moving each entry down past the greater ones; slow,
// and only for when no buffer for merging can be had.
void SwapSort(const Table& t, size_t count) {
    for (size_t i = 1; i < count; ++i) {
        for (size_t j = i; j > 0 && !t.InOrder(t.At(j - 1), t.At(j)); --j) {
            for (size_t b = 0; b < t.size; ++b) {
                const char c = t.At(j)[b];
                t.At(j)[b] = t.At(j - 1)[b];
                t.At(j - 1)[b] = c;
            }
        }
    }
}

// The ends of the ordered runs, in `ends`; 0 when there are more than kMaxRuns.
size_t FindRuns(const Table& t, size_t count, size_t ends[kMaxRuns]) {
    size_t runs = 0;
    for (size_t i = 1; i <= count; ++i) {
        if (i == count || !t.InOrder(t.At(i - 1), t.At(i))) {
            if (runs == kMaxRuns)
                return 0;
            ends[runs++] = i;
        }
    }
    return runs;
}

// Inserts the ordered entries [mid, hi) one by one into the ordered [lo, mid); each goes after any
// equal entry. `entry` holds one entry.
void InsertRun(const Table& t, size_t lo, size_t mid, size_t hi, char* entry) {
    for (size_t i = mid; i < hi; ++i) {
        if (t.InOrder(t.At(i - 1), t.At(i)))
            continue; // the rest of the run is in place too
        size_t low = lo, high = i - 1; // entry i - 1 is known to be greater
        while (low < high) {
            const size_t middle = low + (high - low) / 2;
            if (t.InOrder(t.At(middle), t.At(i)))
                low = middle + 1;
            else
                high = middle;
        }
        CopyEntry(entry, t.At(i), t.size);
        memmove(t.At(low + 1), t.At(low), (i - low) * t.size);
        CopyEntry(t.At(low), entry, t.size);
    }
}

// Merges the ordered [lo, mid) and [mid, hi) through `buffer`, which holds hi - lo - 1 entries.
// Both runs are compared where they lie, as qsort's callers may rely on. Ties keep the earlier
// run's entry first.
void MergeRuns(const Table& t, size_t lo, size_t mid, size_t hi, char* buffer) {
    size_t a = lo, b = mid;
    char* out = buffer;
    while (a < mid && b < hi) {
        const bool takeB = !t.InOrder(t.At(a), t.At(b));
        CopyEntry(out, t.At(takeB ? b : a), t.size);
        ++(takeB ? b : a);
        out += t.size;
    }
    // Left of the earlier run: it belongs at the end. Left of the later run: it is in place already.
    if (a < mid)
        memmove(t.At(hi - (mid - a)), t.At(a), (mid - a) * t.size);
    memcpy(t.At(lo), buffer, static_cast<size_t>(out - buffer));
}

// Merges neighbouring runs until one is left; `buffer` holds count - 1 entries.
void MergeAllRuns(const Table& t, size_t ends[kMaxRuns], size_t runs, char* buffer) {
    while (runs > 1) {
        size_t kept = 0;
        for (size_t r = 0; r < runs; r += 2) {
            if (r + 1 < runs) {
                const size_t lo = r == 0 ? 0 : ends[r - 1], mid = ends[r], hi = ends[r + 1];
                if (hi - mid <= kInsertedRun)
                    InsertRun(t, lo, mid, hi, buffer);
                else
                    MergeRuns(t, lo, mid, hi, buffer);
            }
            ends[kept++] = ends[r + 1 < runs ? r + 1 : r];
        }
        runs = kept;
    }
}

// Input far from sorted: blocks of kInsertedRun entries are sorted by insertion, then merged in
// pairs of doubling width. `buffer` holds count - 1 entries.
void MergeSort(const Table& t, size_t count, char* buffer) {
    for (size_t lo = 0; lo < count; lo += kInsertedRun)
        InsertRun(t, lo, lo + 1, lo + kInsertedRun < count ? lo + kInsertedRun : count, buffer);
    for (size_t width = kInsertedRun; width < count; width *= 2) {
        for (size_t lo = 0; lo + width < count; lo += 2 * width)
            MergeRuns(t, lo, lo + width, lo + 2 * width < count ? lo + 2 * width : count, buffer);
    }
}

} // namespace

size_t TagTableSortCount() {
    return g_sorts;
}

extern "C" void SortTagTable(void* base, size_t count, size_t size, Compare compare) {
    ++g_sorts;
    if (count < 2 || size == 0)
        return;
    const Table table{static_cast<char*>(base), size, compare};
    size_t ends[kMaxRuns];
    const size_t runs = FindRuns(table, count, ends);
    if (runs == 1)
        return;
    char stack[kStackBytes];
    // (count - 1) * size cannot wrap: it is less than the caller's array.
    const size_t bufferBytes = (count - 1) * size;
    char* buffer = bufferBytes <= sizeof stack ? stack : static_cast<char*>(malloc(bufferBytes));
    if (!buffer)
        return SwapSort(table, count);
    if (runs == 0)
        MergeSort(table, count, buffer);
    else
        MergeAllRuns(table, ends, runs, buffer);
    if (buffer != stack)
        free(buffer);
}
