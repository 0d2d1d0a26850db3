// The sort of libtiff's tag tables. libtiff's library is linked with its calls of qsort renamed to
// SortTagTable (see the top-level CMakeLists.txt); every other caller keeps the C library's qsort.
#pragma once

#include <cstddef>

extern "C" void SortTagTable(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

// How many sorts have run, for the tests to see that libtiff's calls arrive here.
size_t TagTableSortCount();
