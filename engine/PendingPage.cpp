#include "engine/PendingPage.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/TiffOpenW.h"

namespace {

// Offsets of a classic TIFF are 32 bits.
constexpr uint64_t kClassicTiffLimit = 0xFFFFFFFFull;
// Room for a directory's entries and its longest values besides the strip tables: a 16-bit colour
// map takes 384 KB, JPEG tables and texts far less.
constexpr uint64_t kDirectoryRoom = 1ull << 20;

// Cuts the output back to `end`, when the output is a file of its own (TIFFOpenW's).
void CutFile(TIFF* out, uint64_t end) {
    if (end >= 8 && end < OutputFileEnd(out))
        SetTiffFileLength(out, end);
}

void PutValue(std::vector<uint8_t>& out, uint32_t value, int size, bool bigEndian) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * (bigEndian ? size - 1 - i : i))));
}

// A directory of a one-pixel image, in the output's byte order.
std::vector<uint8_t> PlaceholderDirectory(bool bigEndian) {
    const uint16_t entries[][3] = {
        {TIFFTAG_IMAGEWIDTH, TIFF_SHORT, 1},
        {TIFFTAG_IMAGELENGTH, TIFF_SHORT, 1},
        {TIFFTAG_STRIPOFFSETS, TIFF_LONG, 0},
        {TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, 1},
    };
    std::vector<uint8_t> bytes;
    PutValue(bytes, 4, 2, bigEndian);
    for (const auto& entry : entries) {
        PutValue(bytes, entry[0], 2, bigEndian);
        PutValue(bytes, entry[1], 2, bigEndian);
        PutValue(bytes, 1, 4, bigEndian);
        PutValue(bytes, entry[2], entry[1] == TIFF_SHORT ? 2 : 4, bigEndian);
        if (entry[1] == TIFF_SHORT)
            PutValue(bytes, 0, 2, bigEndian);
    }
    PutValue(bytes, 0, 4, bigEndian);
    return bytes;
}

bool WriteOutputBytes(TIFF* out, uint64_t offset, const void* bytes, tmsize_t size) {
    thandle_t file = TIFFClientdata(out);
    return TIFFGetSeekProc(out)(file, offset, SEEK_SET) == offset &&
           TIFFGetWriteProc(out)(file, const_cast<void*>(bytes), size) == size;
}

// libtiff has no call that drops a directory being written: once data went out it refuses to set
// tags and to check the next page's layout until a directory has been written or read. Reading a
// placeholder directory written at `offset` for the purpose resets that state without touching the
// chain; the placeholder's few tags are all that the output's directory then holds.
bool ReadPlaceholderAt(TIFF* out, uint64_t offset) {
    std::vector<uint8_t> placeholder = PlaceholderDirectory(TIFFIsBigEndian(out) != 0);
    return WriteOutputBytes(out, offset, placeholder.data(), static_cast<tmsize_t>(placeholder.size())) &&
           TIFFSetSubDirectory(out, offset);
}

// Reads a placeholder appended to the file; returns where the file ended before it.
uint64_t ResetWriteState(TIFF* out) {
    const toff_t end = TIFFGetSeekProc(out)(TIFFClientdata(out), 0, SEEK_END);
    ReadPlaceholderAt(out, (end + 1) & ~static_cast<toff_t>(1));
    return end;
}

// Whether the file's directory chain, from its header on, links to the directory at `diroff`.
// Each directory of a file being appended to lies past the one before it, which ends the walk.
bool ChainLinksTo(TIFF* out, uint64_t diroff) {
    uint32_t next = 0;
    if (!ReadTiffValue(out, 4, &next))
        return false;
    for (uint32_t previous = 0; next != 0 && next > previous;) {
        if (next == diroff)
            return true;
        previous = next;
        if (!ReadDirectoryLink(out, previous, &next))
            return false;
    }
    return false;
}

// libtiff links a directory into the chain before it writes the directory's values; when one of
// them, or the directory itself, then fails to go out, the link to `diroff` stays, in the file and in
// libtiff's record of where the chain ends, and the next page would be linked behind a directory
// that is not there. TIFFRewriteDirectory takes such a link back, in both, before it writes the
// directory anew. It is handed a placeholder read at `diroff` and then emptied: a directory without
// tags has nothing to write, so the rewrite ends once the link is gone.
void UnlinkFailedDirectory(TIFF* out, uint64_t diroff) {
    uint32_t first = 0;
    if (diroff == 0 || !ReadTiffValue(out, 4, &first))
        return;
    // With no directory in the file yet, libtiff took this one for the first. Otherwise the chain
    // must hold the link (its write may be what failed): the rewrite walks the chain until it finds it.
    if (first != 0 && !ChainLinksTo(out, diroff))
        return;
    if (!ReadPlaceholderAt(out, diroff))
        return;
    TIFFFreeDirectory(out);
    TIFFRewriteDirectory(out);
}

// Leaves the output on a new, empty directory, whatever libtiff's write state was (`started`: tags
// or data of a page went in), and cuts the file back to `cut`, or, when that is 0, to where it
// ended before.
void StartNewDirectory(TIFF* out, bool started, uint64_t cut) {
    if (started) {
        const uint64_t end = ResetWriteState(out);
        cut = cut != 0 ? cut : end;
    }
    // Changing the compression has the codec release its state.
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFFreeDirectory(out);
    TIFFCreateDirectory(out);
    if (cut != 0)
        CutFile(out, cut);
}

// libtiff writes the byte counts of a page of several strips or tiles as 16-bit values when it
// reckons from the decoded size of one that they fit: up to 65,535 bytes of uncompressed data, under
// a tenth of that for the codecs that it expects to grow data at most tenfold.
bool ByteCountsGoOutShort(TIFF* out, uint32_t units) {
    if (units < 2)
        return false;
    const uint64_t unitSize = TIFFIsTiled(out) ? TIFFTileSize64(out) : TIFFStripSize64(out);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(out, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE:
        return unitSize <= 0xFFFF;
    case COMPRESSION_JPEG:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_LZMA:
    case COMPRESSION_LERC:
    case COMPRESSION_ZSTD:
    case COMPRESSION_WEBP:
    case COMPRESSION_JXL:
        return unitSize < 0xFFFF / 10;
    default:
        return false;
    }
}

// A stored strip may hold more bytes than its rows need (padding after its data, which readers
// never look at); at 65,536 bytes or more libtiff's 16-bit byte counts cannot hold it, and libtiff
// refuses the directory after linking it.
bool HasUnitPast16Bits(TIFF* out, uint32_t units) {
    for (uint32_t i = 0; i < units; ++i) {
        if (TIFFGetStrileByteCount(out, i) > 0xFFFF)
            return true;
    }
    return false;
}

// The value of a classic TIFF entry's count or offset, in the file's byte order.
void PutEntryValue(TIFF* out, uint8_t* at, uint32_t value) {
    if (TIFFIsByteSwapped(out))
        TIFFSwabLong(&value);
    memcpy(at, &value, 4);
}

// Fills the two entries that libtiff left empty in the directory at `diroff` (type, count and
// offset all 0) with the tables written after the directory, as arrays of 32-bit values.
bool FillStrileEntries(TIFF* out, uint64_t diroff, std::vector<uint32_t> offsets, std::vector<uint32_t> counts) {
    uint16_t entryCount = 0;
    if (diroff == 0 || !ReadTiffValue(out, diroff, &entryCount))
        return false;
    std::vector<uint8_t> entries(12u * entryCount);
    const tmsize_t entryBytes = static_cast<tmsize_t>(entries.size());
    if (ReadInputFileBytes(out, diroff + 2, entries.data(), entryBytes) != entryBytes)
        return false;
    if (TIFFIsByteSwapped(out)) {
        TIFFSwabArrayOfLong(offsets.data(), static_cast<tmsize_t>(offsets.size()));
        TIFFSwabArrayOfLong(counts.data(), static_cast<tmsize_t>(counts.size()));
    }
    const uint64_t tables = (OutputFileEnd(out) + 1) & ~1ull;
    const tmsize_t tableBytes = static_cast<tmsize_t>(4 * offsets.size());
    const bool tiled = TIFFIsTiled(out) != 0;
    const uint16_t tags[2] = {static_cast<uint16_t>(tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS),
                              static_cast<uint16_t>(tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS)};
    int filled = 0;
    for (uint16_t e = 0; e < entryCount; ++e) {
        uint8_t* entry = &entries[12u * e];
        uint16_t tag = 0, type = 0;
        memcpy(&tag, entry, 2);
        memcpy(&type, entry + 2, 2);
        if (TIFFIsByteSwapped(out))
            TIFFSwabShort(&tag);
        const int which = tag == tags[0] ? 0 : tag == tags[1] ? 1 : -1;
        if (which < 0 || type != 0)
            continue;
        uint16_t longType = TIFF_LONG;
        if (TIFFIsByteSwapped(out))
            TIFFSwabShort(&longType);
        memcpy(entry + 2, &longType, 2);
        PutEntryValue(out, entry + 4, static_cast<uint32_t>(offsets.size()));
        PutEntryValue(out, entry + 8, static_cast<uint32_t>(tables + which * static_cast<uint64_t>(tableBytes)));
        ++filled;
    }
    return filled == 2 && WriteOutputBytes(out, tables, offsets.data(), tableBytes) &&
           WriteOutputBytes(out, tables + tableBytes, counts.data(), tableBytes) &&
           WriteOutputBytes(out, diroff + 2, entries.data(), entryBytes);
}

// The directory of such a page, with its offsets and byte counts as 32-bit values. libtiff leaves
// their entries empty when told to defer them, and its checkpoint of a directory keeps the
// directory's offset, where the entries are then filled; the output is then left on a new
// directory, as a written directory leaves it. 1 when written; on 0 the directory may be linked.
int WriteDirectoryWithLongStrileTables(TIFF* out, uint32_t units) {
    std::vector<uint32_t> offsets(units), counts(units);
    for (uint32_t i = 0; i < units; ++i) {
        offsets[i] = static_cast<uint32_t>(TIFFGetStrileOffset(out, i));
        counts[i] = static_cast<uint32_t>(TIFFGetStrileByteCount(out, i));
    }
    TIFFFlushData(out);
    if (!TIFFDeferStrileArrayWriting(out) || !TIFFCheckpointDirectory(out) ||
        !FillStrileEntries(out, TIFFCurrentDirOffset(out), std::move(offsets), std::move(counts)))
        return 0;
    StartNewDirectory(out, true, 0);
    return 1;
}

} // namespace

uint64_t OutputFileEnd(TIFF* out) {
    TIFFSizeProc size = TIFFGetSizeProc(out);
    return size ? size(TIFFClientdata(out)) : 0;
}

void PageDataExtent(TIFF* out, uint64_t* begin, uint64_t* end) {
    *begin = 0;
    *end = 0;
    const uint32_t units = TIFFIsTiled(out) ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    for (uint32_t i = 0; i < units; ++i) {
        const uint64_t offset = TIFFGetStrileOffset(out, i), count = TIFFGetStrileByteCount(out, i);
        if (offset == 0 || count == 0)
            continue;
        *begin = *begin == 0 || offset < *begin ? offset : *begin;
        *end = offset + count > *end ? offset + count : *end;
    }
}

int WritePageDirectory(TIFF* out) {
    // The directory goes after the page's data, which is written last of all.
    uint64_t begin = 0, end = 0;
    PageDataExtent(out, &begin, &end);
    const uint32_t units = TIFFIsTiled(out) ? TIFFNumberOfTiles(out) : TIFFNumberOfStrips(out);
    if (end + kDirectoryRoom + 16ull * units > kClassicTiffLimit)
        return 0;
    if (ByteCountsGoOutShort(out, units) && HasUnitPast16Bits(out, units))
        return WriteDirectoryWithLongStrileTables(out, units);
    return TIFFWriteDirectory(out);
}

void DiscardPageInProgress(TIFF* out) {
    // Encoded bytes still held in libtiff's buffer go out as the failed page's, before the cut.
    TIFFFlushData(out);
    uint64_t begin = 0, end = 0;
    PageDataExtent(out, &begin, &end);
    uint32_t width = 0;
    const bool started = begin != 0 || TIFFGetField(out, TIFFTAG_IMAGEWIDTH, &width);
    // A directory that failed after libtiff linked it was to start where the file ended then.
    const uint64_t linked = TIFFCurrentDirOffset(out);
    const uint64_t cut = begin != 0 ? begin : linked;
    UnlinkFailedDirectory(out, linked);
    StartNewDirectory(out, started, cut);
}

int PendingPage::Keep(int written) {
    if (!written)
        Discard();
    m_settled = true;
    return written;
}
