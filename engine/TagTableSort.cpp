// The sort of libtiff's tag tables, in place of the C library's qsort for libtiff alone.
//
// libtiff sorts its table of tag descriptions with qsort whenever it sets up a directory (each page
// read or written) and again for each codec that adds its tags: some 150 entries that lie in three
// ordered runs, or in order but for the few just appended. The C library's quicksort compares each
// entry about ten times wherever it stands, and on a merge of small pages those sorts were most of
// the time spent beyond copying the bytes. This sort finds the ordered runs and merges them, about
// three comparisons per entry for that table; input with many runs is heap-sorted.
//
// It keeps qsort's contract: it compares entries only where they lie in the array, and a
// comparison that answers inconsistently never takes it outside the array.

#include "engine/TagTableSort.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

size_t g_sorts = 0;

using Compare = int (*)(const void*, const void*);

// More ordered runs than this and the input is far from sorted: it is heap-sorted instead.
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

void Swap(char* a, char* b, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

void SiftDown(const Table& t, size_t root, size_t count) {
    for (;;) {
        size_t child = 2 * root + 1;
        if (child >= count)
            return;
        if (child + 1 < count && t.compare(t.At(child), t.At(child + 1)) < 0)
            ++child;
        if (t.compare(t.At(root), t.At(child)) >= 0)
            return;
        Swap(t.At(root), t.At(child), t.size);
        root = child;
    }
}

void HeapSort(const Table& t, size_t count) {
    for (size_t i = count / 2; i-- > 0;)
        SiftDown(t, i, count);
    for (size_t end = count; end-- > 1;) {
        Swap(t.At(0), t.At(end), t.size);
        SiftDown(t, 0, end);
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
    if (runs == 0)
        return HeapSort(table, count);
    char stack[kStackBytes];
    // (count - 1) * size cannot wrap: it is less than the caller's array.
    const size_t bufferBytes = (count - 1) * size;
    char* buffer = bufferBytes <= sizeof stack ? stack : static_cast<char*>(malloc(bufferBytes));
    if (!buffer)
        return HeapSort(table, count);
    MergeAllRuns(table, ends, runs, buffer);
    if (buffer != stack)
        free(buffer);
}
