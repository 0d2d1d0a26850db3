#include "engine/TiffPageTable.h"

#include "engine/TiffOpenW.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// A zeroed table of one entry per directory; null, with the shortage reported under the table's
// name, when memory is short.
template <typename T> T* AllocateTable(TIFF* input, tdir_t count, const char* name) {
    // An empty table still gets one entry: _TIFFmalloc(0) gives null in libtiff 4,
    // which must not read as a shortage of memory.
    tmsize_t bytes = static_cast<tmsize_t>(sizeof(T)) * (count > 0 ? count : 1);
    T* table = static_cast<T*>(_TIFFmalloc(bytes));
    if (!table) {
        TIFFError(T2P_MODULE, "Can't allocate %u bytes of memory for %s array, %s",
                  static_cast<unsigned>(count * sizeof(T)), name, TIFFFileName(input));
        return nullptr;
    }
    _TIFFmemset(table, 0, bytes);
    return table;
}

// libtiff 4 skips OldSubfileType (tag 255) entirely, so it is read from the
// current directory's entries: one SHORT, its value in the entry itself.
bool ReadOldSubfileType(TIFF* input, uint16_t* value) {
    const uint64_t offset = TIFFCurrentDirOffset(input);
    uint16_t count = 0;
    if (offset == 0 || !ReadTiffValue(input, offset, &count))
        return false;
    // All entries in one read: tag, type, count (2 shorts), value (2 shorts) each.
    std::vector<uint16_t> entries(6u * count);
    const tmsize_t bytes = static_cast<tmsize_t>(entries.size() * sizeof(uint16_t));
    if (count == 0 || ReadInputFileBytes(input, offset + 2, entries.data(), bytes) != bytes)
        return false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t* entry = &entries[6u * i];
        if (TIFFIsByteSwapped(input)) {
            TIFFSwabShort(&entry[0]);
            TIFFSwabShort(&entry[1]);
            TIFFSwabShort(&entry[4]);
        }
        if (entry[0] == TIFFTAG_OSUBFILETYPE && entry[1] == TIFF_SHORT) {
            *value = entry[4];
            return true;
        }
    }
    return false;
}

// Whether directory d is a page, and the number it sorts by (0: none of its own).
bool ReadPageNumber(TIFF* input, uint32_t* number) {
    uint16_t first = 0, second = 0;
    if (TIFFGetField(input, TIFFTAG_PAGENUMBER, &first, &second)) {
        // The second value (total pages) is taken whenever it is not 0.
        *number = second != 0 ? second : first;
        return true;
    }
    *number = 0;
    uint32_t subfileType = 0;
    if (TIFFGetField(input, TIFFTAG_SUBFILETYPE, &subfileType))
        return (subfileType & FILETYPE_PAGE) != 0 || subfileType == 0;
    uint16_t oldSubfileType = 0;
    if (ReadOldSubfileType(input, &oldSubfileType))
        return oldSubfileType == 0 || oldSubfileType == OFILETYPE_IMAGE || oldSubfileType == OFILETYPE_PAGE;
    return true;
}

} // namespace

int SelectTiffDirectory(TIFF* input, tdir_t d) {
    if (d > 0 && TIFFCurrentDirectory(input) == d - 1 && !TIFFLastDirectory(input))
        return TIFFReadDirectory(input);
    return TIFFSetDirectory(input, d);
}

int SelectPageDirectory(T2P* t2p, TIFF* input, uint32_t page) {
    const T2P_PAGE& entry = t2p->tiff_pages[page];
    // A directory that failed to read leaves libtiff's directory number where it was, but not its
    // offset: both must match.
    if (TIFFCurrentDirectory(input) == entry.directory && TIFFCurrentDirOffset(input) == entry.offset)
        return 1;
    return SelectTiffDirectory(input, entry.directory);
}

namespace {

// The tile table of the current directory when it is a page.
T2P_TILE_TABLE ReadTileTable(TIFF* input, uint32_t tileCount) {
    T2P_TILE_TABLE tiles = {};
    tiles.tile_count = tileCount;
    uint16_t planar = 0, samples = 0;
    if (TIFFGetField(input, TIFFTAG_PLANARCONFIG, &planar) && planar == PLANARCONFIG_SEPARATE &&
        TIFFGetField(input, TIFFTAG_SAMPLESPERPIXEL, &samples) && samples != 0)
        tiles.tile_count /= samples;
    if (tiles.tile_count != 0) {
        TIFFGetField(input, TIFFTAG_TILEWIDTH, &tiles.tile_width);
        TIFFGetField(input, TIFFTAG_TILELENGTH, &tiles.tile_length);
    }
    return tiles;
}

// Whether the current directory links on to one that is not among `read` (the offsets of the
// directories read before it): libtiff counted no directory there, so it lies past the end of a
// file cut short, or cannot be read. A link back to a directory read before loses nothing.
bool LinksPastReadableChain(TIFF* input, const std::vector<uint64_t>& read) {
    if (TIFFLastDirectory(input))
        return false;
    uint32_t next = 0;
    if (!ReadDirectoryLink(input, TIFFCurrentDirOffset(input), &next))
        return true;
    return std::find(read.begin(), read.end(), next) == read.end();
}

// Scans the directories in file order, reading each once (the first is the one that opening the
// file read) and taking each page's tile table on the way; false when one cannot be made current.
// A chain that goes on past the last directory read is marked broken.
bool CollectPages(T2P* t2p, TIFF* input, tdir_t directoryCount) {
    std::vector<uint64_t> read;
    for (tdir_t d = 0; d < directoryCount; ++d) {
        const bool current = d == 0 && TIFFCurrentDirectory(input) == 0 && TIFFCurrentDirOffset(input) != 0;
        if (!current && !SelectTiffDirectory(input, d)) {
            TIFFError(T2P_MODULE, "Can't set directory %u of input file %s", d, TIFFFileName(input));
            t2p->chain_broken = 1;
            return false;
        }
        read.push_back(TIFFCurrentDirOffset(input));
        uint32_t number = 0;
        if (!ReadPageNumber(input, &number))
            continue;
        T2P_PAGE& page = t2p->tiff_pages[t2p->page_count];
        page.directory = d;
        page.number = number != 0 ? number : t2p->page_count;
        page.tile_count = TIFFIsTiled(input) ? TIFFNumberOfTiles(input) : 0;
        page.offset = TIFFCurrentDirOffset(input);
        t2p->tiff_tiles[t2p->page_count] = ReadTileTable(input, page.tile_count);
        ++t2p->page_count;
    }
    t2p->chain_broken = directoryCount > 0 && LinksPastReadableChain(input, read);
    return true;
}

// Puts the pages in page order, each tile table going with its page.
void SortPages(T2P* t2p) {
    std::vector<std::pair<T2P_PAGE, T2P_TILE_TABLE>> pages;
    for (uint32_t i = 0; i < t2p->page_count; ++i)
        pages.emplace_back(t2p->tiff_pages[i], t2p->tiff_tiles[i]);
    std::sort(pages.begin(), pages.end(),
              [](const auto& a, const auto& b) { return ComparePages(&a.first, &b.first) < 0; });
    for (uint32_t i = 0; i < t2p->page_count; ++i) {
        t2p->tiff_pages[i] = pages[i].first;
        t2p->tiff_tiles[i] = pages[i].second;
    }
}

} // namespace

T2P* t2p_init() {
    T2P* t2p = static_cast<T2P*>(_TIFFmalloc(sizeof(T2P)));
    if (!t2p) {
        TIFFError(T2P_MODULE, "Can't allocate %u bytes of memory for t2p_init", static_cast<unsigned>(sizeof(T2P)));
        return nullptr;
    }
    _TIFFmemset(t2p, 0, sizeof(T2P));
    return t2p;
}

void t2p_read_tiff_init(T2P* t2p, TIFF* input) {
    // A file whose first directory links to none holds one: no need to walk the chain for that.
    const bool single =
        TIFFCurrentDirectory(input) == 0 && TIFFCurrentDirOffset(input) != 0 && TIFFLastDirectory(input);
    tdir_t directoryCount = single ? 1 : TIFFNumberOfDirectories(input);
    t2p->tiff_pages = AllocateTable<T2P_PAGE>(input, directoryCount, "tiff_pages");
    if (t2p->tiff_pages)
        t2p->tiff_tiles = AllocateTable<T2P_TILE_TABLE>(input, directoryCount, "tiff_tiles");
    if (!t2p->tiff_pages || !t2p->tiff_tiles) {
        t2p->error_flag = 1;
        return;
    }
    // A directory that cannot be read ends the scan: the pages before it stay,
    // in directory order and without tile tables.
    if (!CollectPages(t2p, input, directoryCount)) {
        _TIFFmemset(t2p->tiff_tiles, 0,
                    static_cast<tmsize_t>(sizeof(T2P_TILE_TABLE)) * (directoryCount ? directoryCount : 1));
        return;
    }
    SortPages(t2p);
}

int ComparePages(const void* left, const void* right) {
    const T2P_PAGE* a = static_cast<const T2P_PAGE*>(left);
    const T2P_PAGE* b = static_cast<const T2P_PAGE*>(right);
    if (a->number != b->number)
        return static_cast<int32_t>(a->number) - static_cast<int32_t>(b->number);
    return static_cast<int>(a->directory) - static_cast<int>(b->directory);
}

void FreeT2P(T2P* t2p) {
    if (!t2p)
        return;
    _TIFFfree(t2p->tiff_tiles);
    _TIFFfree(t2p->tiff_pages);
    _TIFFfree(t2p->ojpeg_header);
    _TIFFfree(t2p);
}
