// The sort that libtiff's tag tables go through.
#include "engine/TagTableSort.h"

#include "tests/support/TiffFixtures.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Entries of `size` bytes whose first four bytes hold the key; the rest tells entries apart, so
// that a lost or doubled entry shows.
struct Entries {
    size_t size;
    std::vector<unsigned char> bytes;

    Entries(size_t entrySize, const std::vector<uint32_t>& keys) : size(entrySize), bytes(keys.size() * entrySize) {
        for (size_t i = 0; i < keys.size(); ++i) {
            unsigned char* entry = &bytes[i * size];
            const uint32_t key = keys[i];
            memcpy(entry, &key, std::min<size_t>(4, size));
            for (size_t b = 4; b < size; ++b)
                entry[b] = static_cast<unsigned char>(i >> (8 * ((b - 4) % 4)));
        }
    }
    size_t Count() const { return bytes.size() / size; }
    std::vector<std::vector<unsigned char>> Sorted() const {
        std::vector<std::vector<unsigned char>> all;
        for (size_t i = 0; i < Count(); ++i)
            all.emplace_back(bytes.begin() + i * size, bytes.begin() + (i + 1) * size);
        std::sort(all.begin(), all.end());
        return all;
    }
};

size_t g_entrySize = 0;
long g_comparisons = 0;
// The array being sorted, where set: a comparison of anything else (a copy of an entry, a pointer
// between entries) is counted as a stray.
const unsigned char* g_arrayBegin = nullptr;
const unsigned char* g_arrayEnd = nullptr;
long g_strays = 0;

bool IsEntryOfArray(const void* p) {
    const auto* at = static_cast<const unsigned char*>(p);
    return at >= g_arrayBegin && at < g_arrayEnd && (at - g_arrayBegin) % static_cast<long>(g_entrySize) == 0;
}

uint32_t KeyOf(const void* entry) {
    uint32_t key = 0;
    memcpy(&key, entry, std::min<size_t>(4, g_entrySize));
    return key;
}

int CompareKeys(const void* a, const void* b) {
    ++g_comparisons;
    if (g_arrayBegin && (!IsEntryOfArray(a) || !IsEntryOfArray(b)))
        ++g_strays;
    const uint32_t x = KeyOf(a), y = KeyOf(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Keys that a one-byte entry can hold are below 256.
std::vector<uint32_t> Keys(const char* pattern, size_t count, uint32_t limit, std::mt19937& random) {
    std::vector<uint32_t> keys(count);
    for (uint32_t& key : keys)
        key = random() % limit;
    const std::string kind = pattern;
    if (kind == "sorted") {
        std::sort(keys.begin(), keys.end());
    } else if (kind == "reversed") {
        std::sort(keys.rbegin(), keys.rend());
    } else if (kind == "equal") {
        std::fill(keys.begin(), keys.end(), limit / 2);
    } else if (kind.rfind("appended", 0) == 0) { // sorted, then a few in no order
        const size_t extra = std::min<size_t>(count, std::strtoul(kind.c_str() + 8, nullptr, 10));
        std::sort(keys.begin(), keys.end() - static_cast<long>(extra));
    } else if (kind.rfind("runs", 0) == 0) { // several ordered runs
        const size_t runs = std::strtoul(kind.c_str() + 4, nullptr, 10);
        for (size_t r = 0; r < runs; ++r)
            std::sort(keys.begin() + static_cast<long>(count * r / runs),
                      keys.begin() + static_cast<long>(count * (r + 1) / runs));
    }
    return keys;
}

bool IsOrdered(const Entries& entries) {
    for (size_t i = 1; i < entries.Count(); ++i) {
        if (KeyOf(&entries.bytes[(i - 1) * entries.size]) > KeyOf(&entries.bytes[i * entries.size]))
            return false;
    }
    return true;
}

// Entries of equal key keep their input order; entries of 8 bytes or more carry it in bytes 4 to 7.
bool KeepsOrderOfTies(const Entries& entries) {
    if (entries.size < 8)
        return true;
    for (size_t i = 1; i < entries.Count(); ++i) {
        const unsigned char* a = &entries.bytes[(i - 1) * entries.size];
        const unsigned char* b = &entries.bytes[i * entries.size];
        uint32_t first = 0, second = 0;
        memcpy(&first, a + 4, 4);
        memcpy(&second, b + 4, 4);
        if (KeyOf(a) == KeyOf(b) && first > second)
            return false;
    }
    return true;
}

} // namespace

// Every shape of input, in every entry size, comes out ordered and holding the same entries: the
// tables libtiff sorts (pointers in ordered runs, a few appended), and what any other caller could
// pass, down the merging path, the insertion path and the block merge sort. Every comparison is of
// two entries where they lie in the array, and entries that compare equal keep their order.
TEST(TagTableSort, SortsEveryShapeAndEntrySize) {
    std::mt19937 random(12345);
    const char* patterns[] = {"random", "sorted", "reversed", "equal", "appended1", "appended5", "appended16",
                              "appended17", "appended40", "runs2", "runs3", "runs64", "runs65"};
    for (size_t size : {1u, 4u, 8u, 12u, 300u}) {
        for (size_t count : {0u, 1u, 2u, 3u, 17u, 153u, 1000u, 4000u}) {
            for (const char* pattern : patterns) {
                const uint32_t limit = size == 1 ? 256 : (std::string(pattern) == "random" ? 50 : 100000);
                Entries entries(size, Keys(pattern, count, limit, random));
                const auto expected = entries.Sorted();
                g_entrySize = size;
                g_arrayBegin = entries.bytes.data();
                g_arrayEnd = g_arrayBegin + entries.bytes.size();
                g_strays = 0;
                SortTagTable(entries.bytes.data(), count, size, CompareKeys);
                g_arrayBegin = g_arrayEnd = nullptr;
                EXPECT_EQ(g_strays, 0) << pattern << " " << count << " x " << size;
                EXPECT_TRUE(IsOrdered(entries)) << pattern << " " << count << " x " << size;
                EXPECT_TRUE(KeepsOrderOfTies(entries)) << pattern << " " << count << " x " << size;
                EXPECT_EQ(entries.Sorted(), expected) << pattern << " " << count << " x " << size;
            }
        }
    }
}

// The property libtiff's many sorts rely on for speed: an ordered table costs one comparison per
// entry, one in three runs with a few appended about three.
TEST(TagTableSort, OrderedTablesCostFewComparisons) {
    std::mt19937 random(7);
    struct Case {
        const char* pattern;
        size_t count;
        long most;
    } cases[] = {{"sorted", 1000, 999}, {"runs3", 153, 3 * 153}, {"appended5", 158, 2 * 158}};
    for (const Case& c : cases) {
        std::vector<uint32_t> keys = Keys(c.pattern, c.count, 1000000, random);
        Entries entries(8, keys);
        g_entrySize = 8;
        g_comparisons = 0;
        SortTagTable(entries.bytes.data(), c.count, 8, CompareKeys);
        EXPECT_TRUE(IsOrdered(entries)) << c.pattern;
        EXPECT_LE(g_comparisons, c.most) << c.pattern;
    }
}

// libtiff's sorts reach the tag-table sort, as every directory it sets up shows; the C library's
// qsort stays the C library's for every other caller.
TEST(TagTableSort, LibtiffAloneSortsThroughIt) {
    fixtures::TempFolder temp;
    const size_t before = TagTableSortCount();
    ASSERT_TRUE(fixtures::WriteTiff(temp.Path(L"page.tif"), {fixtures::TiffPage{}}));
    EXPECT_GT(TagTableSortCount(), before);

    uint32_t keys[] = {3, 1, 2};
    g_entrySize = sizeof(uint32_t);
    const size_t beforeQsort = TagTableSortCount();
    qsort(keys, 3, sizeof(uint32_t), CompareKeys);
    EXPECT_EQ(TagTableSortCount(), beforeQsort);
    EXPECT_EQ(keys[0], 1u);
    EXPECT_EQ(keys[2], 3u);
}

// A comparison that answers at random (a broken caller's) never makes the sort touch memory outside
// the array, and the array keeps its entries.
TEST(TagTableSort, InconsistentComparisonStaysInsideTheArray) {
    static std::mt19937 coin(99);
    auto anyAnswer = [](const void*, const void*) { return static_cast<int>(coin() % 3) - 1; };
    for (size_t count : {5u, 40u, 153u, 3000u}) {
        std::vector<uint32_t> keys(count);
        for (size_t i = 0; i < count; ++i)
            keys[i] = static_cast<uint32_t>(i);
        std::vector<uint32_t> guarded(count + 2, 0xDEADBEEF);
        std::copy(keys.begin(), keys.end(), guarded.begin() + 1);
        SortTagTable(guarded.data() + 1, count, sizeof(uint32_t), anyAnswer);
        EXPECT_EQ(guarded.front(), 0xDEADBEEF);
        EXPECT_EQ(guarded.back(), 0xDEADBEEF);
        std::sort(guarded.begin() + 1, guarded.end() - 1);
        EXPECT_TRUE(std::equal(keys.begin(), keys.end(), guarded.begin() + 1)) << count;
    }
}
